// Saved states that once broke something, or that stand for a class of damage (odd numbers, URL and device
// paths, very long texts, mixed content, damaged wrappings). Each file in tests/data/state-regressions goes
// through setStateInformation of a fresh processor; the checks are those the state fuzz targets apply.

#include "support/StateCheck.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

namespace
{
    std::vector<juce::File> regressionFiles()
    {
        auto files = juce::File (ORVALINTH_TEST_DATA "/state-regressions").findChildFiles (juce::File::findFiles, false, "*.state");
        files.sort();
        return { files.begin(), files.end() };
    }
}

class StateRegression : public ::testing::TestWithParam<juce::File>
{
};

TEST_P (StateRegression, RestoresWithoutHarm)
{
    juce::MemoryBlock bytes;
    ASSERT_TRUE (GetParam().loadFileAsData (bytes));
    EXPECT_EQ (StateCheck::run (bytes.getData(), bytes.getSize()), "");
}

INSTANTIATE_TEST_SUITE_P (Files, StateRegression, ::testing::ValuesIn (regressionFiles()),
                          [] (const auto& testInfo)
                          {
                              return testInfo.param.getFileNameWithoutExtension().replaceCharacter ('-', '_')
                                  .retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_")
                                  .toStdString();
                          });

// The folder must hold cases: an empty list would make the suite above pass without testing anything.
TEST (StateRegressionFiles, ArePresent)
{
    EXPECT_GE (regressionFiles().size(), 5u);
}
