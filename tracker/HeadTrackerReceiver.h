#pragma once

#include "tracker/HeadTrackerInput.h"

#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

/** What the user chose for the OSC head tracker (saved with the plug-in's state). */
struct HeadTrackerSettings
{
    static constexpr int defaultPort = 9000;

    bool on = false;
    int port = defaultPort;           // 1..65535; 0 binds any free port (tests)
    bool acceptFromNetwork = false;   // false: 127.0.0.1 only; true: every interface (0.0.0.0)
    HeadTrackerInput::Inverts inverts;

    bool operator== (const HeadTrackerSettings& o) const noexcept
    {
        return on == o.on && port == o.port && acceptFromNetwork == o.acceptFromNetwork && inverts.yaw == o.inverts.yaw
               && inverts.pitch == o.inverts.pitch && inverts.roll == o.inverts.roll;
    }
    bool operator!= (const HeadTrackerSettings& o) const noexcept { return ! (*this == o); }
};

/**
    Receives a head tracker's OSC over UDP on its own thread and hands each new orientation to an Output
    (the processor's lock-free feed), never touching the audio or the message thread.

    The socket is bound to 127.0.0.1, or to every interface when acceptFromNetwork is set, without address reuse,
    so that a port another program (or another instance) holds is reported as in use rather than shared; while it
    is, the binding is tried again every second. Packets go through HeadTrackerInput (parsing, inverts, recentre);
    malformed ones are counted and dropped.

    Threads:
      - [any non-audio thread] apply(), recentre(), status(), statusText(): they take a short lock, store and wake
        the receiver thread, and never wait for the socket. The thread starts at the first apply() with on set and
        runs, idle while off, until destruction.
      - [receiver thread] everything else: binding, reading, Output calls.
      - Destruction wakes the thread and joins it (it returns at once).
*/
class HeadTrackerReceiver
{
public:
    /** Where orientations go; called on the receiver thread only. */
    class Output
    {
    public:
        virtual ~Output() = default;
        /** active: the socket is listening (the orientation then drives the renderer); false when off or failed. */
        virtual void headTrackerOrientation (bool active, const HeadOrientation&) noexcept = 0;
    };

    struct Status
    {
        enum State { off, listening, portInUse, cannotOpen };
        State state = off;
        std::string address;         // "127.0.0.1" or "0.0.0.0"
        int port = 0;                // the bound port while listening, else the one asked for
        int messagesPerSecond = 0;   // accepted messages over the last second
        uint64_t accepted = 0, ignored = 0;
        std::string reason;          // the system's words when the port cannot be opened
    };

    explicit HeadTrackerReceiver (Output&);
    ~HeadTrackerReceiver();

    void apply (const HeadTrackerSettings&);
    /** The current orientation becomes the front. */
    void recentre();

    Status status() const;
    /** "Off", "Listening on 127.0.0.1:9000, 60 msg/s", "Port 9000 is in use", "Port 80 cannot be opened: ...". */
    std::string statusText() const;
    static std::string statusText (const Status&);

private:
    void run();
    void wake() noexcept;
    void closeSocket() noexcept;
    bool bind (const HeadTrackerSettings&);
    void readPackets();

    Output& output;

    mutable std::mutex lock;   // guards wanted, recentres, quit and current
    HeadTrackerSettings wanted;
    unsigned recentres = 0;
    bool quit = false;
    Status current;

    std::thread thread;
    int wakePipe[2] { -1, -1 };

    // Receiver thread only.
    int socketHandle = -1;
    HeadTrackerInput input;
    std::vector<uint8_t> packet;
};
