/*
 * Runs a UDP socket and one worker thread that feed datagrams into a `HeadTrackerInput` and
 * publish its orientation to an `Output`. `apply`, `recentre` and `status` may be called from
 * other threads. They only touch the lock-protected settings, recentre count, `quit` flag and
 * status, then write a byte into a pipe so the worker's poll returns. The worker rebinds when the
 * socket choice changes or a failed bind is due a retry. It then applies inverts and pending
 * recentres, publishes the orientation if it changed, polls, reads packets and refreshes the
 * status counters and rate. Only the worker touches the socket and input, except the destructor
 * after it has joined the thread.
 */
#include "tracker/HeadTrackerReceiver.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace
{
    constexpr size_t largestDatagram = 65536;
    // While on, a finite timeout lets retries and the rate update run even with no traffic; while
    // off, the poll waits for a wake only.
    constexpr int pollMilliseconds = 250;        // status refresh and bind retries while on
    constexpr int retryMilliseconds = 1000;
    constexpr int packetsPerWake = 1024;         // a flood cannot keep the thread from its settings

    void makeNonBlockingAndPrivate (int fd) noexcept
    {
        // Non-blocking lets the `recv` loop and the pipe drain stop at EAGAIN instead of hanging.
        // `FD_CLOEXEC` keeps the descriptors out of child processes.
        fcntl (fd, F_SETFL, fcntl (fd, F_GETFL) | O_NONBLOCK);
        fcntl (fd, F_SETFD, FD_CLOEXEC);
    }

    using Clock = std::chrono::steady_clock;
}

HeadTrackerReceiver::HeadTrackerReceiver (Output& outputToUse) : output (outputToUse), packet (largestDatagram)
{
    // `apply` only starts the worker when the read end is valid, so a failed pipe leaves the
    // receiver permanently off.
    if (pipe (wakePipe) == 0)
    {
        makeNonBlockingAndPrivate (wakePipe[0]);
        makeNonBlockingAndPrivate (wakePipe[1]);
    }
}

HeadTrackerReceiver::~HeadTrackerReceiver()
{
    {
        // `quit` is set under the lock because the worker checks it there. The wake is needed
        // because a poll with no timeout would otherwise never return. The join comes before
        // `closeSocket` because the worker uses the socket.
        std::lock_guard<std::mutex> guard (lock);
        quit = true;
    }
    wake();
    if (thread.joinable())
        thread.join();
    closeSocket();
    for (const int fd : wakePipe)
        if (fd >= 0)
            close (fd);
}

void HeadTrackerReceiver::apply (const HeadTrackerSettings& settings)
{
    {
        std::lock_guard<std::mutex> guard (lock);
        wanted = settings;
        // Resetting here shows Off at once, without waiting for the worker. The thread, once
        // started, keeps running until destruction; turning off only closes the socket.
        if (! settings.on)
            current = Status {};
        if (! thread.joinable() && settings.on && wakePipe[0] >= 0)
            thread = std::thread ([this] { run(); });
    }
    wake();
}

void HeadTrackerReceiver::recentre()
{
    {
        std::lock_guard<std::mutex> guard (lock);
        // A counter rather than a flag: the worker calls `input.recentre` once per increment it
        // has not yet seen. Comparing with != keeps unsigned wraparound harmless.
        ++recentres;
    }
    wake();
}

HeadTrackerReceiver::Status HeadTrackerReceiver::status() const
{
    std::lock_guard<std::mutex> guard (lock);
    return current;
}

std::string HeadTrackerReceiver::statusText() const
{
    return statusText (status());
}

std::string HeadTrackerReceiver::statusText (const Status& s)
{
    const std::string port = std::to_string (s.port);
    switch (s.state)
    {
        case Status::listening:
            return "Listening on " + s.address + ":" + port + ", " + std::to_string (s.messagesPerSecond) + " msg/s";
        case Status::portInUse:
            return "Port " + port + " is in use";
        case Status::cannotOpen:
            return "Port " + port + " cannot be opened: " + s.reason;
        case Status::off:
            break;
    }
    return "Off";
}

void HeadTrackerReceiver::wake() noexcept
{
    if (wakePipe[1] >= 0)
    {
        const char byte = 1;
        [[maybe_unused]] const auto written = write (wakePipe[1], &byte, 1);   // a full pipe wakes it already
    }
}

void HeadTrackerReceiver::closeSocket() noexcept
{
    if (socketHandle >= 0)
        close (socketHandle);
    socketHandle = -1;
}

bool HeadTrackerReceiver::bind (const HeadTrackerSettings& settings)
{
    // Port 0 binds an ephemeral port, and `getsockname` then reports the real one. A port outside
    // 0..65535 becomes EINVAL, shown as cannot open.
    closeSocket();
    Status next;
    next.address = settings.acceptFromNetwork ? "0.0.0.0" : "127.0.0.1";
    next.port = settings.port;

    const int fd = socket (AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons (static_cast<uint16_t> (settings.port));
    address.sin_addr.s_addr = htonl (settings.acceptFromNetwork ? INADDR_ANY : INADDR_LOOPBACK);

    if (fd >= 0 && settings.port >= 0 && settings.port <= 65535
        && ::bind (fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) == 0)
    {
        makeNonBlockingAndPrivate (fd);
        socklen_t length = sizeof (address);
        if (getsockname (fd, reinterpret_cast<sockaddr*> (&address), &length) == 0)
            next.port = ntohs (address.sin_port);
        socketHandle = fd;
        next.state = Status::listening;
    }
    else
    {
        // `errno` is captured before `close(fd)` so that `close` cannot overwrite it.
        const int error = fd < 0 || settings.port < 0 || settings.port > 65535 ? EINVAL : errno;
        if (fd >= 0)
            close (fd);
        next.state = error == EADDRINUSE ? Status::portInUse : Status::cannotOpen;
        next.reason = std::strerror (error);
    }

    std::lock_guard<std::mutex> guard (lock);
    next.accepted = input.acceptedMessages();
    next.ignored = input.ignoredMessages();
    // `apply` may have switched off meanwhile and reset the status, so a late bind result must not
    // bring it back.
    if (wanted.on)
        current = next;
    return socketHandle >= 0;
}

void HeadTrackerReceiver::readPackets()
{
    // Reading stops at `packetsPerWake` datagrams; the rest wait for the next poll.
    for (int i = 0; i < packetsPerWake; ++i)
    {
        const auto received = recv (socketHandle, packet.data(), packet.size(), 0);
        if (received < 0)
            return;   // nothing more for now (EAGAIN), or an error the next poll shows again
        input.receive (packet.data(), static_cast<size_t> (received));
    }
}

void HeadTrackerReceiver::run()
{
    HeadTrackerSettings bound;   // what the socket was opened with; on = false when there is none
    bool bindFailed = false;
    auto lastAttempt = Clock::now();
    unsigned recentresDone = 0;
    bool wasActive = false;
    HeadOrientation published;
    bool publishedOnce = false;
    uint64_t countAtWindowStart = 0;
    auto windowStart = Clock::now();

    for (;;)
    {
        HeadTrackerSettings settings;
        unsigned recentresWanted;
        {
            std::lock_guard<std::mutex> guard (lock);
            if (quit)
                break;
            settings = wanted;
            recentresWanted = recentres;
        }

        // Only on, port and address force a rebind; changing inverts alone keeps the socket.
        const bool socketChoiceChanged = settings.on != bound.on || settings.port != bound.port
                                         || settings.acceptFromNetwork != bound.acceptFromNetwork;
        const bool retry = bindFailed && Clock::now() - lastAttempt >= std::chrono::milliseconds (retryMilliseconds);
        if (socketChoiceChanged || retry)
        {
            closeSocket();
            bindFailed = false;
            if (settings.on)
            {
                bindFailed = ! bind (settings);
                lastAttempt = Clock::now();
                // The rate window restarts with each bind, so a new port does not inherit the old
                // count.
                countAtWindowStart = input.acceptedMessages();
                windowStart = lastAttempt;
            }
            // Recorded even when the bind failed, so the same settings are retried only by the
            // timer, not on every loop.
            bound = settings;
        }

        // Runs every loop because inverts arrive through `wanted` and need no rebind.
        input.setInverts (settings.inverts);
        for (; recentresDone != recentresWanted; ++recentresDone)
            input.recentre();

        pollfd fds[2] { { wakePipe[0], POLLIN, 0 }, { socketHandle, POLLIN, 0 } };
        const bool listening = socketHandle >= 0;

        const HeadOrientation now = input.orientation();
        // Publishing only on change or first pass keeps the 250 ms wakes from calling `output`
        // repeatedly.
        if (listening != wasActive || ! publishedOnce || now.yaw != published.yaw || now.pitch != published.pitch
            || now.roll != published.roll)
        {
            output.headTrackerOrientation (listening, now);
            wasActive = listening;
            published = now;
            publishedOnce = true;
        }

        const int timeout = settings.on ? pollMilliseconds : -1;
        // Any poll error other than EINTR ends the thread, which then closes the socket and
        // publishes inactive.
        if (poll (fds, listening ? 2 : 1, timeout) < 0 && errno != EINTR)
            break;

        if (fds[0].revents & POLLIN)
        {
            char drain[64];
            // All queued wake bytes are drained, so several wakes count as one.
            while (read (wakePipe[0], drain, sizeof (drain)) > 0) {}
        }
        if (listening && (fds[1].revents & POLLIN))
            readPackets();

        const auto elapsed = Clock::now() - windowStart;
        std::lock_guard<std::mutex> guard (lock);
        current.accepted = input.acceptedMessages();
        current.ignored = input.ignoredMessages();
        if (elapsed >= std::chrono::seconds (1))
        {
            const double seconds = std::chrono::duration<double> (elapsed).count();
            // Accepted messages only, rounded to the nearest whole number: 120 over 1.2 s gives
            // 100.
            current.messagesPerSecond = static_cast<int> ((double) (input.acceptedMessages() - countAtWindowStart) / seconds + 0.5);
            countAtWindowStart = input.acceptedMessages();
            windowStart = Clock::now();
        }
    }

    closeSocket();
    output.headTrackerOrientation (false, input.orientation());
}
