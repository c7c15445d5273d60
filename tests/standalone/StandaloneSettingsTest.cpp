// The standalone program's settings defaults: the input is heard unless the user muted it.

#include "standalone/StandaloneSettings.h"

#include <gtest/gtest.h>

TEST (StandaloneSettings, InputIsHeardUnlessAStoredChoiceSaysOtherwise)
{
    struct Case
    {
        const char* name;
        int stored; // -1: no entry
        bool expectedMute;
    };
    const Case cases[] { { "fresh settings", -1, false }, { "muted by the user", 1, true }, { "unmuted by the user", 0, false } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::PropertySet settings;
        settings.setValue ("audioSetup", "kept");
        if (c.stored >= 0)
            settings.setValue (StandaloneSettings::muteInputKey, c.stored == 1);

        StandaloneSettings::applyDefaults (settings);

        ASSERT_TRUE (settings.containsKey (StandaloneSettings::muteInputKey));
        // Read as the framework's holder reads it, with its own fallback of "muted".
        EXPECT_EQ (settings.getBoolValue (StandaloneSettings::muteInputKey, true), c.expectedMute);
        EXPECT_EQ (settings.getValue ("audioSetup"), "kept");
    }
}
