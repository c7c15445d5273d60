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

    // With an application factory set, the framework treats the process as a program of its own and installs its X
    // error handlers; without them Xlib's default handler ends the process on the first X error, which a display
    // without a window manager produces.
    juce::JUCEApplicationBase::createInstance = &noApplication;
    const juce::ScopedJuceInitialiser_GUI gui;
    return RUN_ALL_TESTS();
}
