#pragma once

#include <atomic>

/**
    A head tracker's latest orientation for the processor, in degrees (renderer/HeadOrientation.h states the axes).
    While active, it drives the renderer and the Yaw, Pitch and Roll parameters are ignored.

    Threads: one writer (the tracker's receiving thread) stores yaw, pitch and roll, then active; the audio thread
    and the editor read with read(). Lock-free and wait-free. The three axes are separate atomics, so a reader may
    see one message's yaw with the next one's pitch; at a tracker's message rate that is one message's difference.
*/
struct HeadTrackerFeed
{
    std::atomic<bool> active { false };
    std::atomic<float> yaw { 0.0f }, pitch { 0.0f }, roll { 0.0f };

    /** [any thread] True while the tracker drives the head; then y, p and r hold its orientation in degrees, and
        otherwise they are left as they were. */
    bool read (float& y, float& p, float& r) const noexcept
    {
        if (! active.load())
            return false;

        y = yaw.load();
        p = pitch.load();
        r = roll.load();
        return true;
    }
};
