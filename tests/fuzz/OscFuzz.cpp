// Fuzz target: any bytes as a UDP packet to the head tracker. The reader must stay within the bytes, and the
// orientation it leaves must be finite and in range whatever arrived, also after inverts and a recentre.
// Seeds: corpus/osc (messages of every address and number type, bundles, truncated packets).

#include "tracker/HeadTrackerInput.h"

#include <cmath>
#include <cstdint>

namespace
{
    void check (const HeadTrackerInput& input)
    {
        const HeadOrientation o = input.orientation();
        const bool inRange = std::abs (o.yaw) <= 180.0f && std::abs (o.pitch) <= 90.0f && std::abs (o.roll) <= 180.0f;
        if (! inRange)   // NaN fails the comparisons too
            __builtin_trap();
    }
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    HeadTrackerInput input;
    input.receive (data, size);
    // Every counted message or element takes at least 4 bytes of the packet (an empty bundle counts nothing).
    if (input.acceptedMessages() + input.ignoredMessages() > size / 4 + 1)
        __builtin_trap();
    check (input);

    // Again with every invert and the packet's orientation as the front.
    input.setInverts ({ true, true, true });
    input.recentre();
    check (input);
    input.receive (data, size);
    check (input);
    return 0;
}
