// Saved states that once broke something, or that stand for a class of damage (odd numbers, URL and device
// paths, very long texts, mixed content, damaged wrappings). Each file in tests/data/state-regressions goes
// through setStateInformation of a fresh processor; the checks are those the state fuzz targets apply.

#include "support/StateCheck.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

namespace
{
    // File names (not juce::File objects, so that test names and messages show them).
    std::vector<std::string> regressionFiles()
    {
        auto files = juce::File (ORVALINTH_TEST_DATA "/state-regressions").findChildFiles (juce::File::findFiles, false, "*.state");
        files.sort();
        std::vector<std::string> names;

        for (const auto& file : files)
            names.push_back (file.getFileName().toStdString());

        return names;
    }
}

class StateRegression : public ::testing::TestWithParam<std::string>
{
};

TEST_P (StateRegression, RestoresWithoutHarm)
{
    juce::MemoryBlock bytes;
    ASSERT_TRUE (juce::File (ORVALINTH_TEST_DATA "/state-regressions").getChildFile (GetParam()).loadFileAsData (bytes));
    EXPECT_EQ (StateCheck::run (bytes.getData(), bytes.getSize()), "");
}

INSTANTIATE_TEST_SUITE_P (Files, StateRegression, ::testing::ValuesIn (regressionFiles()),
                          [] (const auto& testInfo)
                          {
                              return juce::String (testInfo.param).upToLastOccurrenceOf (".", false, false).replaceCharacter ('-', '_')
                                  .retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_")
                                  .toStdString();
                          });

// The folder must hold cases: an empty list would make the suite above pass without testing anything.
TEST (StateRegressionFiles, ArePresent)
{
    EXPECT_GE (regressionFiles().size(), 5u);
}
