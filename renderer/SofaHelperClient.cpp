#include "renderer/SofaHelperClient.h"

#include "renderer/SofaHelperProtocol.h"
#include "renderer/SofaData.h"

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace
{
using Clock = std::chrono::steady_clock;

struct Settings
{
    std::mutex mutex;
    std::string path;
    int timeoutMs = SofaHelperClient::defaultTimeoutMs;
};

Settings& settings()
{
    static Settings instance;
    return instance;
}

bool isExecutableFile (const std::string& path)
{
    struct stat info {};
    return ! path.empty() && ::stat (path.c_str(), &info) == 0 && S_ISREG (info.st_mode) && ::access (path.c_str(), X_OK) == 0;
}

/** The directory of the shared library or executable this function was linked into, plus the helper's name. */
std::string helperBesideBinary()
{
    Dl_info info {};
    link_map* map = nullptr;
    const auto anchor = reinterpret_cast<void*> (&helperBesideBinary);
    if (dladdr1 (anchor, &info, reinterpret_cast<void**> (&map), RTLD_DL_LINKMAP) == 0)
        return {};

    // The executable's own entry has an empty name; dladdr would give argv[0], which may be relative.
    const std::string object = (map != nullptr && map->l_name != nullptr && map->l_name[0] != '\0') ? map->l_name : "/proc/self/exe";
    char resolved[PATH_MAX];
    if (::realpath (object.c_str(), resolved) == nullptr)
        return {};
    std::string directory = resolved;
    directory.resize (directory.rfind ('/') + 1);
    return directory + SofaHelperClient::fileName;
}

/** The helper's stdout, read against the deadline of the run. */
class PipeReplySource : public ReplySource
{
public:
    PipeReplySource (int fdToRead, Clock::time_point deadlineToKeep) : fd (fdToRead), deadline (deadlineToKeep) {}

    bool read (void* into, std::size_t bytes) override
    {
        auto* p = static_cast<unsigned char*> (into);
        while (bytes > 0)
        {
            const ssize_t got = readSome (p, bytes);
            if (got <= 0)
                return false;
            p += got;
            bytes -= static_cast<std::size_t> (got);
        }
        return true;
    }

    bool atEnd() override
    {
        unsigned char extra = 0;
        return readSome (&extra, 1) == 0 && ! timedOut;
    }

    bool timedOut = false;

private:
    /** Bytes read, 0 at the end of the stream or on timeout, -1 on error. */
    ssize_t readSome (unsigned char* into, std::size_t bytes)
    {
        for (;;)
        {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - Clock::now()).count();
            if (left <= 0)
            {
                timedOut = true;
                return 0;
            }
            pollfd entry { fd, POLLIN, 0 };
            const int ready = ::poll (&entry, 1, static_cast<int> (std::min<long long> (left, INT_MAX)));
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready < 0)
                return -1;
            if (ready == 0)
                continue; // the deadline check above ends it
            const ssize_t got = ::read (fd, into, bytes);
            if (got < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            return got;
        }
    }

    int fd;
    Clock::time_point deadline;
};

struct Ending
{
    bool known = false; // false when the child was reaped elsewhere (SIGCHLD ignored by the host)
    bool exited = false;
    int exitCode = 0;
    int signal = 0;
    bool killedForTime = false;
};

/** Waits for the helper until the deadline (or not at all when stopNow), then kills it, and reaps it. It is
    signalled only while it is still our unreaped child: a host that reaps every child itself (SIGCHLD handler)
    may already have let its process id go to another process. */
Ending waitForHelper (pid_t pid, Clock::time_point deadline, bool stopNow)
{
    Ending ending;
    for (;;)
    {
        siginfo_t info {};
        const int result = ::waitid (P_PID, static_cast<id_t> (pid), &info, WEXITED | WNOHANG | WNOWAIT);
        if (result < 0 && errno == EINTR)
            continue;
        if (result < 0)
            return ending; // reaped elsewhere: the reply alone tells
        if (info.si_pid == pid)
            break; // ended; reaped below
        if (stopNow || Clock::now() >= deadline)
        {
            ::kill (pid, SIGKILL);
            ending.killedForTime = ! stopNow;
            break;
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    int status = 0;
    pid_t done = -1;
    do
        done = ::waitpid (pid, &status, 0);
    while (done < 0 && errno == EINTR);
    if (done != pid)
        return ending;
    ending.known = true;
    ending.exited = WIFEXITED (status);
    ending.exitCode = ending.exited ? WEXITSTATUS (status) : 0;
    ending.signal = WIFSIGNALED (status) ? WTERMSIG (status) : 0;
    return ending;
}

/** Starts the helper with its stdout on writeFd; 0 or an errno value. */
int spawnHelper (const std::string& helper, const char* path, int writeFd, pid_t& pid)
{
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init (&actions);
    posix_spawnattr_init (&attributes);

    posix_spawn_file_actions_adddup2 (&actions, writeFd, STDOUT_FILENO);
    posix_spawn_file_actions_addopen (&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    // The host's blocked and ignored signals are not the helper's business.
    sigset_t none, all;
    sigemptyset (&none);
    sigfillset (&all);
    posix_spawnattr_setsigmask (&attributes, &none);
    posix_spawnattr_setsigdefault (&attributes, &all);
    posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    char* const argv[] { const_cast<char*> (helper.c_str()), const_cast<char*> (path), nullptr };
    char* const environment[] { nullptr };
    const int result = ::posix_spawn (&pid, helper.c_str(), &actions, &attributes, argv, environment);

    posix_spawnattr_destroy (&attributes);
    posix_spawn_file_actions_destroy (&actions);
    return result;
}

std::string seconds (int milliseconds)
{
    char text[32];
    std::snprintf (text, sizeof (text), "%g s", milliseconds / 1000.0);
    return text;
}
} // namespace

void SofaHelperClient::setPath (const std::string& path)
{
    const std::lock_guard<std::mutex> lock (settings().mutex);
    settings().path = path;
}

void SofaHelperClient::setTimeout (int milliseconds)
{
    const std::lock_guard<std::mutex> lock (settings().mutex);
    settings().timeoutMs = milliseconds > 0 ? milliseconds : defaultTimeoutMs;
}

std::string SofaHelperClient::locate()
{
    std::string chosen;
    {
        const std::lock_guard<std::mutex> lock (settings().mutex);
        chosen = settings().path;
    }
    if (chosen.empty())
    {
        static const std::string beside = helperBesideBinary();
        chosen = beside;
    }
    return isExecutableFile (chosen) ? chosen : std::string();
}

int SofaHelperClient::run (const std::string& helper, const char* path, SofaData& out, std::string& reason)
{
    out = SofaData {};
    int timeoutMs = defaultTimeoutMs;
    {
        const std::lock_guard<std::mutex> lock (settings().mutex);
        timeoutMs = settings().timeoutMs;
    }

    int fds[2] { -1, -1 };
    if (::pipe2 (fds, O_CLOEXEC) != 0)
    {
        reason = std::string ("cannot start the SOFA helper: ") + std::strerror (errno);
        return -1;
    }
    const int readFd = fds[0];
    int writeFd = fds[1];
    int spawnError = 0;
    if (writeFd <= STDERR_FILENO)
    {
        // dup2 onto itself would keep close-on-exec set; move it out of the way first.
        const int moved = ::fcntl (writeFd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        spawnError = moved < 0 ? errno : 0;
        ::close (writeFd);
        writeFd = moved;
    }

    pid_t pid = -1;
    if (spawnError == 0)
        spawnError = spawnHelper (helper, path, writeFd, pid);
    if (writeFd >= 0)
        ::close (writeFd);
    if (spawnError != 0)
    {
        ::close (readFd);
        reason = std::string ("cannot start the SOFA helper: ") + std::strerror (spawnError);
        return -1;
    }

    const auto deadline = Clock::now() + std::chrono::milliseconds (timeoutMs);
    PipeReplySource source (readFd, deadline);
    std::string replyReason;
    const auto reply = SofaHelperProtocol::parse (source, out, replyReason);

    // After a broken reply there is nothing more worth waiting for.
    const bool killedByUs = reply == SofaHelperProtocol::Reply::malformed;
    const Ending ending = waitForHelper (pid, deadline, killedByUs);
    ::close (readFd);

    const bool cleanExit = ! ending.known || (ending.exited && ending.exitCode == 0);
    if (reply == SofaHelperProtocol::Reply::loaded && cleanExit)
        return 0;

    out = SofaData {};
    if (source.timedOut || ending.killedForTime)
        reason = "SOFA helper took longer than " + seconds (timeoutMs);
    else if (ending.known && ending.signal != 0 && ! (killedByUs && ending.signal == SIGKILL))
        reason = "SOFA helper crashed (signal " + std::to_string (ending.signal) + ")";
    else if (reply == SofaHelperProtocol::Reply::refused)
        reason = replyReason;
    else if (ending.known && ending.exited && ending.exitCode != 0)
        reason = "SOFA helper failed (exit status " + std::to_string (ending.exitCode) + ")";
    else
        reason = replyReason;
    return -1;
}
