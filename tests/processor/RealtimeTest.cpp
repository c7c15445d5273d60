// Real-time safety of the block path: no heap call or lock in processBlock, also while HRIR sets are switched in
// (resampled for a new rate or a file at another rate) and the head turns, and sound output while other threads
// change parameters (the head's yaw among them), restore states, load SOFA files and change the rate.

#include "renderer/DefaultHrirTables.h"
#include "renderer/SofaLoader.h"
#include "support/OscTraffic.h"
#include "support/ProcessorHarness.h"
#include "support/RealtimeCallCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <iostream>
#include <cmath>
#include <random>
#include <thread>

using namespace ProcessorHarness;

namespace
{
    const juce::String sofaFolder = juce::String (ORVALINTH_TEST_DATA) + "/sofa/";

    juce::MemoryBlock wrap (const juce::String& xmlText)
    {
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (*juce::XmlDocument::parse (xmlText), block);
        return block;
    }

    // The largest sum of absolute taps of any response: an FIR filter with these taps changes its output by at most
    // this factor times the largest change of its input.
    double largestAbsoluteSum (const float* responses, int count, int length)
    {
        double largest = 0.0;

        for (int r = 0; r < count; ++r)
        {
            double sum = 0.0;

            for (int k = 0; k < length; ++k)
                sum += std::abs (static_cast<double> (responses[r * length + k]));

            largest = std::max (largest, sum);
        }

        return largest;
    }

    double largestAbsoluteSumOfFile (const juce::String& path)
    {
        const SofaLoadResult loaded = SofaLoader::load (path.toRawUTF8());

        if (! loaded.loaded())
            return 0.0;

        return largestAbsoluteSum (loaded.data.ir.data(), loaded.data.measurementCount * 2, loaded.data.irLength);
    }
}

TEST (ProcessorRealtime, ProcessBlockAllocatesFreesAndLocksNothing)
{
    if (! RealtimeCallCounter::available())
        GTEST_SKIP() << "sanitizer build: the allocator cannot be replaced";

    auto processor = make (8, 8);
    processor->renderer.enableHeadTracking (true);
    ASSERT_TRUE (processor->loadSofaFile (sofaFolder + "Pulse.sofa"));

    const auto input = noise (8, 20000, 31);
    juce::AudioBuffer<float> storage (8, 20000);
    juce::MidiBuffer midi;

    struct Step
    {
        const char* what;
        std::function<void()> before;   // runs outside the counted scope, as another thread would
        int blockSize;
        bool bypassed = false;
    };

    const auto turnHead = [&] (float yaw, float pitch, float roll) {
        processor->setParameter (Parameters::yaw, Parameters::fromDisplay (Parameters::yaw, yaw));
        processor->setParameter (Parameters::pitch, Parameters::fromDisplay (Parameters::pitch, pitch));
        processor->setParameter (Parameters::roll, Parameters::fromDisplay (Parameters::roll, roll));
    };

    const std::vector<Step> steps {
        { "first block: the default set is switched in", [] {}, 512 },
        { "the SOFA set is switched in", [&] { processor->hrirType = 1; processor->hrirChanged = true; }, 512 },
        { "blocks across the crossfade", [] {}, 100 },
        { "single samples", [] {}, 1 },
        { "the default set is switched in again", [&] { processor->hrirType = 0; processor->hrirChanged = true; }, 700 },
        { "SOFA again in the same block as a layout change", [&] {
              processor->hrirType = 1;
              processor->hrirChanged = true;
              processor->inputConfig = 6;
              processor->layoutChanged = true;
          }, 512 },
        { "parameter changes and bass boost", [&] {
              processor->setParameter (0, 0.3f);
              processor->setParameter (1, 0.2f);
              processor->setParameter (2, 0.95f);
              processor->bassBoostIndex = 3;
              processor->bassBoostGain = 4.0f;
          }, 4096 },
        { "the LFE glides from monitor to rear", [&] { processor->setLfeMode (LfeMonitor::rear); }, 512 },
        { "the LFE glides to off and back to monitor in short blocks", [&] {
              processor->setLfeMode (LfeMonitor::off);
              processor->setLfeMode (LfeMonitor::monitor);
          }, 200 },
        { "the head turns through the parameters: pairs change with a crossfade", [&] { turnHead (40.0f, 10.0f, -5.0f); }, 512 },
        { "the head turns again in a short block", [&] { turnHead (-120.0f, -30.0f, 20.0f); }, 100 },
        { "a tracker takes over the head", [&] {
              processor->headTrackerFeed.yaw = 75.0f;
              processor->headTrackerFeed.pitch = 5.0f;
              processor->headTrackerFeed.active = true;
          }, 512 },
        { "the tracker moves within a frame", [&] { processor->headTrackerFeed.yaw = 80.0f; }, 64 },
        { "the tracker stops; the parameters turn the head back to rest", [&] {
              processor->headTrackerFeed.active = false;
              turnHead (0.0f, 0.0f, 0.0f);
          }, 1024 },
        { "a host block longer than the renderer's limit", [] {}, 20000 },
        { "bypassed", [] {}, 512, true },
        { "back from bypass", [] {}, 8192 },
        { "a rate change while playing: both sets resampled by prepare on another thread, then adopted", [&] {
              processor->prepareToPlay (176400.0, 512);
          }, 512 },
        { "a file at another rate loaded (resampled) on another thread, then switched in", [&] {
              processor->loadSofaFile (sofaFolder + "CIPIC_subject_003_hrir_final.sofa");
              ASSERT_EQ (processor->renderer.hrirSet.sofaResampledRate(), 176400);
              processor->hrirChanged = true;
          }, 512 },
        { "the default set resampled for the session's rate", [&] {
              processor->prepareToPlay (32000.0, 512);
              processor->hrirType = 0;
              processor->hrirChanged = true;
          }, 1000 },
        { "the host drops to two channels: the layout is detected again", [&] { setHost (*processor, 2, 2); }, 512 },
    };

    const FilterBank* activeBefore = processor->renderer.convolver.activeFilters;
    bool sawSwitch = false;

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.what);
        step.before();

        for (int c = 0; c < 8; ++c)
            storage.copyFrom (c, 0, input[static_cast<size_t> (c)].data(), step.blockSize);

        juce::AudioBuffer<float> block (storage.getArrayOfWritePointers(), std::max (processor->getTotalNumInputChannels(),
                                                                                     processor->getTotalNumOutputChannels()),
                                        step.blockSize);
        RealtimeCallCounter::Counts counts;

        {
            const RealtimeCallCounter counter;

            if (step.bypassed)
                processor->processBlockBypassed (block, midi);
            else
                processor->processBlock (block, midi);

            counts = counter.counts();
        }

        EXPECT_EQ (counts.allocations, 0);
        EXPECT_EQ (counts.frees, 0);
        EXPECT_EQ (counts.locks, 0);
        sawSwitch = sawSwitch || processor->renderer.convolver.activeFilters != activeBefore;
    }

    EXPECT_TRUE (sawSwitch) << "the sets were really switched in";

    // The counter itself works: a heap call on this thread is seen.
    const RealtimeCallCounter counter;
    auto* leak = new std::vector<int> (10);
    delete leak;
    EXPECT_GE (counter.counts().allocations, 2);
    EXPECT_GE (counter.counts().frees, 2);
}

// A head tracker sending over UDP while blocks run: the receiver's thread hands each orientation over through the
// feed's atomics, the blocks pick them up (pairs change, crossfades run) and allocate, free and lock nothing. In
// sanitizer builds nothing is counted, and the threads run under ThreadSanitizer (./test).
TEST (ProcessorRealtime, ConcurrentOscTrafficWhileBlocksRunAllocatesFreesAndLocksNothing)
{
    auto processor = make (2, 2);
    ASSERT_TRUE (processor->chooseSofa (sofaFolder + "Pulse.sofa"));   // directions all around: pairs change
    processor->enableHeadTrackerReceiver();
    const int port = listenOnAFreePort (*processor);
    ASSERT_GT (port, 0) << processor->headTrackerStatus();

    const auto input = noise (2, 256, 5);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    RealtimeCallCounter::Counts total;
    int orientationsSeen = 0;
    float lastYaw = processor->headOrientation().yaw;

    OscTraffic tracker (port);
    for (int block = 0; block < 400 && (orientationsSeen < 20 || block < 100); ++block)
    {
        for (int c = 0; c < 2; ++c)
            buffer.copyFrom (c, 0, input[static_cast<size_t> (c)].data(), 256);
        {
            const RealtimeCallCounter counter;
            processor->processBlock (buffer, midi);
            const auto counts = counter.counts();
            total.allocations += counts.allocations;
            total.frees += counts.frees;
            total.locks += counts.locks;
        }
        const float yaw = processor->headOrientation().yaw;
        orientationsSeen += yaw != lastYaw ? 1 : 0;
        lastYaw = yaw;
        std::this_thread::sleep_for (std::chrono::microseconds (500));
    }

    if (RealtimeCallCounter::available())
    {
        EXPECT_EQ (total.allocations, 0);
        EXPECT_EQ (total.frees, 0);
        EXPECT_EQ (total.locks, 0);
    }
    EXPECT_GE (orientationsSeen, 20) << "the traffic really arrived while the blocks ran (" << tracker.sent.load() << " sent)";
}

TEST (ProcessorRealtime, ConcurrentParametersStatesAndSofaLoadsKeepTheOutputSound)
{
    constexpr double rate = 44100.0;
    constexpr double frequency = 100.0;
    constexpr float amplitude = 0.1f;
    const juce::String files[] { sofaFolder + "Pulse.sofa", sofaFolder + "CIPIC_subject_003_hrir_final.sofa",
                                 sofaFolder + "no-such-file.sofa", "" };

    // What the signal allows. Two sources (L and R carry the same sine) enter the panner at 0.5 each and are
    // spread with weights summing to at most 1 per source; every smoothed gain moves by at most 0.005 of its
    // distance per sample; an FIR response changes its output by at most its absolute sum times the input's change.
    std::vector<float> table (DefaultHrirTables::numFloats);
    DefaultHrirTables::copyTable (DefaultHrirTables::indexForSampleRate (rate), table.data());
    const double absoluteSum = std::max ({ largestAbsoluteSum (table.data(), 16, 512), largestAbsoluteSumOfFile (files[0]),
                                           largestAbsoluteSumOfFile (files[1]) });
    ASSERT_GT (absoluteSum, 0.0);

    const double inputStep = amplitude * 2.0 * juce::MathConstants<double>::pi * frequency / rate;
    const double feedPeak = 2.0 * 0.5 * amplitude;                       // summed over all speaker feeds
    const double feedStep = 2.0 * 0.5 * inputStep + 2.0 * 0.005 * 2.0 * 0.5 * amplitude;   // signal + panner glides
    const double earPeak = absoluteSum * feedPeak;
    const double earStep = absoluteSum * feedStep + 2.0 * earPeak / 512.0;   // plus a one-frame crossfade
    const double gainMax = 3.1623, amountMax = 4.0;
    const double boostedPeak = (1.0 + amountMax) * earPeak;
    const double boostedStep = (1.0 + amountMax) * earStep + amountMax * 0.02 * earPeak + 0.005 * amountMax * earPeak;
    const double peakBound = gainMax * boostedPeak;
    const double jumpBound = gainMax * boostedStep + 0.005 * gainMax * boostedPeak;

    auto processor = make (2, 2, rate);
    // Untracked: the dense sets of head tracking would make every load and rate change here several times slower
    // (minutes under the thread checker) and add no new hand-over; HeadTracking and the allocation test cover them.
    processor->renderer.enableHeadTracking (false);
    std::atomic<bool> stop { false };
    std::atomic<long> blocks { 0 };
    double worstJump = 0.0, worstPeak = 0.0;
    long nonFinite = 0;

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        double phase = 0.0;
        float previous[2] {};

        while (! stop.load())
        {
            for (int i = 0; i < 256; ++i, phase += frequency / rate)
                buffer.setSample (0, i, amplitude * static_cast<float> (std::sin (2.0 * juce::MathConstants<double>::pi * phase)));

            buffer.copyFrom (1, 0, buffer, 0, 0, 256);
            processor->processBlock (buffer, midi);

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 256; ++i)
                {
                    const float y = buffer.getSample (ch, i);

                    if (! std::isfinite (y))
                    {
                        ++nonFinite;
                        continue;
                    }

                    worstPeak = std::max (worstPeak, std::abs (static_cast<double> (y)));
                    worstJump = std::max (worstJump, std::abs (static_cast<double> (y - previous[ch])));
                    previous[ch] = y;
                }

            ++blocks;
        }
    });

    std::thread parameters ([&]
    {
        std::mt19937 random (37);
        std::uniform_real_distribution<float> unit (0.0f, 1.0f);

        for (int i = 0; i < 20000; ++i)
        {
            processor->setParameter (0, unit (random));
            processor->setParameter (1, unit (random));
            processor->setParameter (2, 0.8f + 0.2f * unit (random));
            processor->setParameter (Parameters::yaw, unit (random));

            if (i % 100 == 0)
            {
                const int choice = (i / 100) % 4;
                processor->setBassBoost (choice);
            }

            std::this_thread::yield();
        }
    });

    std::thread states ([&]
    {
        for (int i = 0; i < 24; ++i)
        {
            const auto& file = files[i % 4];
            const juce::String xml = "<Root><Angle>" + juce::String (0.1 * (i % 10)) + "</Angle><Width>0.5</Width><Gain>0.9</Gain>"
                                   + "<idxInputConfig>1</idxInputConfig><idxBassBoost>" + juce::String (i % 4) + "</idxBassBoost>"
                                   + "<SofaPresetName>" + file + "</SofaPresetName><idxHrirType>" + juce::String (i % 2)
                                   + "</idxHrirType></Root>";
            const auto block = wrap (xml);
            processor->setStateInformation (block.getData(), static_cast<int> (block.getSize()));

            juce::MemoryBlock saved;
            processor->getStateInformation (saved);

            // As the drop zone and the Clear button do.
            processor->chooseSofa (files[(i + 1) % 2]);
            processor->clearSofa();
        }
    });

    parameters.join();
    states.join();

    // Let the last changes reach the audio thread before it stops.
    const long seen = blocks.load();
    while (blocks.load() < seen + 50)
        std::this_thread::yield();

    stop = true;
    audio.join();

    EXPECT_EQ (nonFinite, 0);
    EXPECT_LE (worstPeak, peakBound);
    EXPECT_LE (worstJump, jumpBound);
    EXPECT_GT (worstPeak, 0.0) << "the audio thread rendered sound";
    RecordProperty ("worstJump", juce::String (worstJump).toStdString());
    RecordProperty ("jumpBound", juce::String (jumpBound).toStdString());
    std::cout << "blocks " << blocks.load() << ", worst jump " << worstJump << " (bound " << jumpBound << "), peak "
              << worstPeak << " (bound " << peakBound << ")\n";
}

// A host changing the rate while the audio thread plays: prepare resamples both sets on its own thread and the
// audio thread adopts them through the lock-free hand-over (run under ThreadSanitizer by ./test).
TEST (ProcessorRealtime, ConcurrentRateChangesSwapSetsWhilePlaying)
{
    auto processor = make (2, 2, 48000.0);
    // Untracked: the dense sets of head tracking would make every load and rate change here several times slower
    // (minutes under the thread checker) and add no new hand-over; HeadTracking and the allocation test cover them.
    processor->renderer.enableHeadTracking (false);
    processor->setHrirEq (0); // Off: the file's own 256 taps, whose length the last check counts
    ASSERT_TRUE (processor->chooseSofa (sofaFolder + "Pulse.sofa"));

    std::atomic<bool> stop { false };
    std::atomic<long> blocks { 0 };
    long nonFinite = 0;
    double peak = 0.0;

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        int phase = 0;

        while (! stop.load())
        {
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 256; ++i)
                    buffer.setSample (c, i, 0.1f * std::sin (0.03f * static_cast<float> (phase + i)));

            phase += 256;
            processor->processBlock (buffer, midi);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 256; ++i)
                {
                    const float y = buffer.getSample (c, i);
                    nonFinite += std::isfinite (y) ? 0 : 1;
                    peak = std::max (peak, std::abs (static_cast<double> (y)));
                }

            ++blocks;
        }
    });

    for (int round = 0; round < 12; ++round)
    {
        const double rates[] { 44100.0, 32000.0, 96000.0, 22050.0 };
        processor->hrirType = round % 3 == 2 ? 0 : 1;
        processor->prepareToPlay (rates[round % 4], 512);

        const long seen = blocks.load();
        while (blocks.load() < seen + 4)
            std::this_thread::yield();
    }

    // Last: the file's 256 taps at 48 kHz become 941 at 176.4 kHz, two partitions.
    processor->hrirType = 1;
    processor->prepareToPlay (176400.0, 512);
    const long seen = blocks.load();
    while (blocks.load() < seen + 8)
        std::this_thread::yield();

    stop = true;
    audio.join();

    EXPECT_EQ (nonFinite, 0);
    EXPECT_GT (peak, 0.0);
    EXPECT_EQ (processor->renderer.convolver.activePartitions, 2);
    EXPECT_EQ (processor->renderer.hrirSet.sofaResampledRate(), 176400);
}
