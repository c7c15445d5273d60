// The editor tests need the framework's GUI side (a message manager and a display connection) for the whole run.
#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstring>

namespace
{
juce::JUCEApplicationBase* noApplication() { return nullptr; }
} // namespace

int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);

    // Listing the tests needs no display.
    for (int i = 1; i < argc; ++i)
        if (std::strcmp (argv[i], "--gtest_list_tests") == 0)
            return RUN_ALL_TESTS();

    // Without an application factory the X11 layer cannot tell it runs in a program of its own, and an X error on
    // a display without a window manager would end the process.
    juce::JUCEApplicationBase::createInstance = &noApplication;
    const juce::ScopedJuceInitialiser_GUI gui;
    return RUN_ALL_TESTS();
}
