#pragma once

#include <juce_core/juce_core.h>

/**
    Defaults of the standalone program's settings file that differ from the framework's.

    The input is heard by default: in this program it carries the material to be rendered, and the output goes to
    headphones, where a feedback loop is unlikely. The framework mutes it unless the settings say otherwise, so a
    settings file without the entry gets it unmuted; a stored choice (the toggle in the audio settings) is kept.

    [message thread] Before the plug-in holder reads the settings.
*/
namespace StandaloneSettings
{
/** The framework's key for the input mute toggle. */
inline constexpr const char* muteInputKey = "shouldMuteInput";

inline void applyDefaults (juce::PropertySet& settings)
{
    if (! settings.containsKey (muteInputKey))
        settings.setValue (muteInputKey, false);
}
} // namespace StandaloneSettings
