#pragma once

#include "processor/InputLayout.h"
#include "processor/Parameters.h"

/**
    The ports of the four desktop filter plug-ins (mono, stereo, 5.1, 7.1 in; two ears out), in one table that the
    plug-in and the TTL generator both read, so the bundle's description and the code cannot disagree.

    Port indices are the same in every variant up to the inputs: the controls, the latency output, the optional
    atom ports and the two ears come first, then the variant's inputs. Control values are in the units users
    know (degrees, percent, decibels, a choice); the plug-in maps them to the processor's values exactly as
    `orvalinth-render` maps its options.

    Plain constants: safe on every thread.
*/
namespace FilterPorts
{
    enum Index : int
    {
        angle = 0,
        width,
        gain,
        bass,
        lfe,
        hrirEq,
        latency,
        control,   // atom input: patch:Set / patch:Get of the SOFA file
        notify,    // atom output: answers and changes of the SOFA file
        outLeft,
        outRight,
        firstInput
    };

    constexpr int numControls = 6;

    struct Control
    {
        const char* symbol;
        const char* name;
        float minimum, defaultValue, maximum;
        const char* unit;              // a units: term, or nullptr for a choice
        const char* const* choices;    // a choice's labels for the values 0..maximum
    };

    /** Labels of the bass boost choices 0..3. */
    constexpr const char* bassChoices[4] { "Off", "+3 dB", "+6 dB", "+9 dB" };

    /** Labels of the HRIR EQ choices, numbered as HrirSet::SofaEq; a new instance equalises, as the plug-in does. */
    constexpr const char* hrirEqChoices[2] { "Off", "Diffuse-field" };
    constexpr float hrirEqForNewInstances = 1.0f;

    constexpr Control controls[numControls] {
        { "angle", "Angle", 0.0f, 0.0f, 360.0f, "units:degree", nullptr },
        { "width", "Width", 0.0f, 100.0f, 100.0f, "units:pc", nullptr },
        { "gain", "Gain", -90.0f, 0.0f, 10.0f, "units:db", nullptr },
        { "bass", "Bass boost", 0.0f, 0.0f, 3.0f, nullptr, bassChoices },
        { "lfe", "LFE", 0.0f, (float) Parameters::lfeForNewInstances, (float) (Parameters::lfeChoices - 1), nullptr,
          Parameters::lfeNames },
        { "hrir_eq", "HRIR EQ", 0.0f, hrirEqForNewInstances, 1.0f, nullptr, hrirEqChoices },
    };

    struct Variant
    {
        const char* id;            // last part of the plug-in URI
        const char* name;
        int layout;                // InputLayout index the inputs arrive in
        int channels;
        const char* symbols[8];    // input port symbols, in channel order
        const char* names[8];
        const char* group;         // port-groups class of the inputs
        const char* roles[8];      // port-groups designation of each input
    };

    // The 5.1 and 7.1 inputs arrive in the order of WAV files and of the desktop's surround sinks
    // (FL FR FC LFE RL RR SL SR).
    constexpr int numVariants = 4;
    constexpr Variant variants[numVariants] {
        { "mono", "Orvalinth Filter Mono", InputLayout::mono, 1, { "in" }, { "In" }, "pg:MonoGroup", { "pg:center" } },
        { "stereo", "Orvalinth Filter Stereo", InputLayout::stereo, 2, { "in_l", "in_r" }, { "In L", "In R" },
          "pg:StereoGroup", { "pg:left", "pg:right" } },
        { "5.1", "Orvalinth Filter 5.1", InputLayout::lrcLfeLsrRsr, 6,
          { "in_fl", "in_fr", "in_fc", "in_lfe", "in_rl", "in_rr" },
          { "In FL", "In FR", "In FC", "In LFE", "In RL", "In RR" },
          "pg:FivePointOneGroup",
          { "pg:left", "pg:right", "pg:center", "pg:lowFrequencyEffects", "pg:rearLeft", "pg:rearRight" } },
        { "7.1", "Orvalinth Filter 7.1", InputLayout::lrcLfeLsrRsrLssRss, 8,
          { "in_fl", "in_fr", "in_fc", "in_lfe", "in_rl", "in_rr", "in_sl", "in_sr" },
          { "In FL", "In FR", "In FC", "In LFE", "In RL", "In RR", "In SL", "In SR" },
          "pg:SevenPointOneGroup",
          { "pg:left", "pg:right", "pg:center", "pg:lowFrequencyEffects", "pg:rearLeft", "pg:rearRight",
            "pg:sideLeft", "pg:sideRight" } },
    };

    /** Last part of the URI of the SOFA file property. */
    constexpr const char* sofaProperty = "sofa";
}
