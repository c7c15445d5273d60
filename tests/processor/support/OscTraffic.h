#pragma once

#include "processor/PluginProcessor.h"
#include "support/UdpSocket.h"

#include <atomic>
#include <thread>

/** Switches the processor's OSC tracker on at a port that was free a moment ago (a few tries, in case another
    program takes one first) and waits, bounded, until it listens; the port, or 0. The receiver must be enabled. */
inline int listenOnAFreePort (VellicorAudioProcessor& processor)
{
    for (int attempt = 0; attempt < 5; ++attempt)
    {
        HeadTrackerSettings settings;
        settings.on = true;
        settings.port = UdpSocket::freePort();
        processor.setHeadTrackerSettings (settings);
        if (eventually ([&] { return processor.headTrackerFeed.active.load(); }, 2.0))
            return settings.port;
    }
    return 0;
}

/** A tracker on its own thread: /ypr with a yaw that moves 7 degrees per packet, one packet a millisecond, to a port
    on 127.0.0.1, until destroyed or maxPackets are sent. */
class OscTraffic
{
public:
    OscTraffic (int port, int maxPackets = 5000)
        : thread ([this, port, maxPackets] {
              UdpSocket socket;
              for (int i = 0; i < maxPackets && ! stop.load(); ++i)
              {
                  socket.send (OscBytes::message ("/ypr", { float ((i * 7) % 360 - 180), float (i % 60 - 30), 0.0f }), port);
                  ++sent;
                  std::this_thread::sleep_for (std::chrono::milliseconds (1));
              }
          })
    {
    }

    ~OscTraffic()
    {
        stop = true;
        thread.join();
    }

    std::atomic<long> sent { 0 };

private:
    std::atomic<bool> stop { false };
    std::thread thread;
};
