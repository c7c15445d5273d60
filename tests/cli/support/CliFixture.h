#pragma once

#include "support/AudioFiles.h"
#include "support/CliRun.h"
#include "support/ReferenceRender.h"
#include "support/SofaCdl.h"

#include <gtest/gtest.h>

/** A scratch folder per test, with helpers to write inputs and run the command in it. */
class CliFixture : public ::testing::Test
{
protected:
    std::string file (const std::string& name) const { return scratch.file (name); }

    /** Writes buffer to name in the scratch folder (format by extension); fails the test when it cannot. */
    std::string input (const std::string& name, const juce::AudioBuffer<float>& buffer, double rate = 48000.0,
                       int bits = 32)
    {
        const auto path = file (name);
        EXPECT_TRUE (writeAudio (path, buffer, rate, bits)) << path;
        return path;
    }

    CliRun render (const std::vector<std::string>& args) const { return runRender (args, scratch.path); }

    /** Renders and reads the output back; fails the test when the command fails. */
    AudioFile renderToFile (std::vector<std::string> args, const std::string& output)
    {
        args.push_back (output);
        const auto run = render (args);
        EXPECT_EQ (run.exitStatus, 0) << run.err;
        auto result = readAudio (output);
        EXPECT_TRUE (result.ok) << output;
        return result;
    }

    TempDirectory scratch;
};
