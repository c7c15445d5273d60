#pragma once

#include "OscBytes.h"

#include <arpa/inet.h>
#include <chrono>
#include <functional>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

/** A UDP socket on 127.0.0.1 for tests: bound to a port (0: any free one) and able to send to another. */
struct UdpSocket
{
    explicit UdpSocket (int port = 0) : fd (socket (AF_INET, SOCK_DGRAM, 0))
    {
        sockaddr_in a = loopback (port);
        bound = bind (fd, reinterpret_cast<sockaddr*> (&a), sizeof (a)) == 0;
        socklen_t length = sizeof (a);
        getsockname (fd, reinterpret_cast<sockaddr*> (&a), &length);
        boundPort = ntohs (a.sin_port);
    }
    ~UdpSocket() { close (fd); }
    UdpSocket (const UdpSocket&) = delete;
    UdpSocket& operator= (const UdpSocket&) = delete;

    void send (const OscBytes::Bytes& packet, int port) const
    {
        const sockaddr_in to = loopback (port);
        sendto (fd, packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr*> (&to), sizeof (to));
    }

    /** A port that was free a moment ago (another program may take it before the caller binds it). */
    static int freePort() { return UdpSocket().boundPort; }

    static sockaddr_in loopback (int port)
    {
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_port = htons (static_cast<uint16_t> (port));
        a.sin_addr.s_addr = htonl (INADDR_LOOPBACK);
        return a;
    }

    int fd;
    bool bound = false;
    int boundPort = 0;
};

/** Polls condition every 5 ms until it holds or the time is up; its last answer. */
inline bool eventually (const std::function<bool()>& condition, double seconds = 5.0)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double> (seconds);
    while (std::chrono::steady_clock::now() < end)
    {
        if (condition())
            return true;
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
    return condition();
}
