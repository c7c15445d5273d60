// The programs that host the built plug-ins: the test thread is the message thread, set up as a GUI host's (the
// validator's editors need an X display: they run under xvfb-run).

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

namespace
{
    // No application object: these programs are hosts, not applications of the framework.
    juce::JUCEApplicationBase* noApplication() { return nullptr; }
}

int main (int argc, char** argv)
{
    juce::JUCEApplicationBase::createInstance = &noApplication;
    const juce::ScopedJuceInitialiser_GUI juce;
    testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
