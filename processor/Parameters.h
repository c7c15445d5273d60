#pragma once

#include "renderer/BlockPath.h"

/**
    The processor's settings as users and hosts see them: the six host parameters (index, name, identifier,
    default, and the mapping between the host's 0..1 value and the unit people read), the bass boost choices, and
    the figures the processor reports. The processor, the editor, the command-line tool and the tests all read
    them from here.

    Host value v (0..1) <-> shown value:
      Angle  0..360 degrees  = v x 360
      Width  0..100 %        = v x 100
      Gain   -90..10 dB      = v x 100 - 90   (0.9 is 0 dB; the linear gain is 10^(dB / 20), 0 at -100 dB and below)
      Yaw    -180..180 degrees = v x 360 - 180  (0.5 is straight ahead; renderer/HeadOrientation.h states the axes)
      Pitch  -90..90 degrees   = v x 180 - 90
      Roll   -180..180 degrees = v x 360 - 180
    The head orientation came after the first three, so hosts' automation of Angle, Width and Gain keeps its
    indices.

    Plain constants and pure functions: safe on every thread, the audio thread included.
*/
namespace Parameters
{
    enum Index : int { angle = 0, width = 1, gain = 2, yaw = 3, pitch = 4, roll = 5 };
    constexpr int count = 6;

    struct Info
    {
        const char* name;       // what hosts show
        const char* id;         // distinct identifier (the LV2 symbol)
        float defaultValue;     // host value
        double displayMinimum;  // shown unit, at host value 0
        double displayMaximum;  // shown unit, at host value 1
        const char* unit;       // suffix of the shown value
    };

    constexpr Info info[count] { { "Angle", "angle", 0.0f, 0.0, 360.0, "\xc2\xb0" },
                                 { "Width", "width", 1.0f, 0.0, 100.0, "%" },
                                 { "Gain", "gain", 0.9f, -90.0, 10.0, "dB" },
                                 { "Yaw", "yaw", 0.5f, -180.0, 180.0, "\xc2\xb0" },
                                 { "Pitch", "pitch", 0.5f, -90.0, 90.0, "\xc2\xb0" },
                                 { "Roll", "roll", 0.5f, -180.0, 180.0, "\xc2\xb0" } };

    constexpr bool isOrientation (int index) noexcept { return index == yaw || index == pitch || index == roll; }

    constexpr bool isValid (int index) noexcept { return index >= 0 && index < count; }

    /** Host value for a shown value (degrees, percent, dB), computed in double and rounded once to float. */
    constexpr float fromDisplay (int index, double shown) noexcept
    {
        return isValid (index) ? static_cast<float> ((shown - info[index].displayMinimum)
                                                     / (info[index].displayMaximum - info[index].displayMinimum))
                               : 0.0f;
    }

    /** Shown value for a host value, in single precision: v x 360, v x 100, v x 100 - 90, v x 360 - 180, ... */
    constexpr float toDisplay (int index, float value) noexcept
    {
        if (! isValid (index))
            return 0.0f;

        const auto span = static_cast<float> (info[index].displayMaximum - info[index].displayMinimum);
        return info[index].displayMinimum == 0.0 ? value * span
                                                 : value * span + static_cast<float> (info[index].displayMinimum);
    }

    /** Degrees of a Yaw, Pitch or Roll host value: held to 0..1 first (a host may send anything), NaN as the
        default (straight ahead), so that the head never turns on a damaged value. 0 for other indices. */
    constexpr float orientationDegrees (int index, float value) noexcept
    {
        if (! isOrientation (index))
            return 0.0f;
        const float v = value != value ? info[index].defaultValue : value < 0.0f ? 0.0f : value > 1.0f ? 1.0f : value;
        return toDisplay (index, v);
    }

    /** Linear output gain for a Gain host value: 10^(dB / 20), in single precision; 0 at -100 dB and below, and for
        values that give no finite gain. */
    inline float gainForValue (float value) noexcept { return BlockPath::gainForParameter (value); }

    /** The bass boost choices by index (saved as "idxBassBoost"); anything outside 0..3 is off. */
    constexpr int bassBoostChoices = 4;
    constexpr const char* bassBoostNames[bassBoostChoices] { "Off", "+3 dB", "+6 dB", "+9 dB" };

    /** Amount of the low-passed signal added back: 1 -> 1.0, 2 -> 2.0, 3 -> 4.0, anything else 0.0. */
    inline float bassBoostAmount (int index) noexcept { return BlockPath::bassBoostAmount (index); }

    /** The LFE choices by index (saved as "idxLfe"), as the engine numbers them (LfeMonitor::Mode). New instances
        monitor the LFE as a calibrated room plays it; a saved state without the element is a project made before
        the choice existed, which rendered the LFE as a rear source, and keeps sounding so. */
    constexpr int lfeChoices = 3;
    constexpr const char* lfeNames[lfeChoices] { "Rear source", "Monitor (+10 dB, low-passed)", "Off" };
    constexpr int lfeForNewInstances = LfeMonitor::monitor;
    constexpr int lfeForStatesWithoutIt = LfeMonitor::rear;

    /** The latency reported to hosts: the engine's frame plus the HRIRs' onset (renderer/BlockPath.h). */
    constexpr int latencySamples = BlockPath::latencySamples;

    /** Longest response the engine applies; longer SOFA responses are cut to it. */
    constexpr int longestResponse = HrirSet::pairLength;
}
