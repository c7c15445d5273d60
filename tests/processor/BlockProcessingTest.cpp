// The block path: latency and HRIR shape, block-size invariance, output gain, bass boost, bypass, extra outputs.

#include "renderer/DefaultHrirTables.h"
#include "support/ProcessorHarness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace ProcessorHarness;

namespace
{
    // Gains rise from 0 towards their targets with a 200-sample time constant; after this they are within 1e-6.
    constexpr int settleSamples = 4096;

    std::vector<float> defaultTable (int index)
    {
        // The impulse test reads this table as blocks of 512 samples, block ear * 8 + 2 holding
        // the centre response for that ear.
        std::vector<float> table (DefaultHrirTables::numFloats);
        DefaultHrirTables::copyTable (index, table.data());
        return table;
    }

    // Copies samples [start, start + length) of every channel.
    Channels slice (const Channels& signal, int start, int length)
    {
        // start + length must stay within every channel, because the iterators are not checked.
        Channels part;

        for (const auto& channel : signal)
            part.emplace_back (channel.begin() + start, channel.begin() + start + length);

        return part;
    }

    // One sample of every smoothed gain: within 1e-6 it is the target; otherwise the one-pole glide, computed in
    // double and stored as float, which takes the target when float rounding stops it from moving.
    float smoothStep (float value, float target)
    {
        // The gap is measured in double so that the 1e-6 snap test does not depend on float
        // rounding of the difference.
        if (std::abs (static_cast<double> (value - target)) <= 1.0e-6)
            return target;
        // Example: value 1.0 and target 0.01 give 0.995 + 0.00005 = 0.99505 after one sample.
        const auto next = static_cast<float> (0.995 * static_cast<double> (value) + 0.005 * static_cast<double> (target));
        // Near the target, float rounding can leave next equal to value; returning the target then
        // ends the glide instead of letting it stall.
        return next == value ? target : next;
    }
}

TEST (ProcessorBlock, ImpulseComesOut512SamplesLaterShapedByTheCentreHrirsAtHalfGain)
{
    struct Case
    {
        double rate;
        int table;
    };

    // Each supported rate is paired with its own built-in table, from index 0 at 44100 Hz up to 4
    // at 192000 Hz.
    for (const auto& c : { Case { 44100.0, 0 }, Case { 48000.0, 1 }, Case { 88200.0, 2 }, Case { 96000.0, 3 },
                           Case { 192000.0, 4 } })
    {
        SCOPED_TRACE (c.rate);
        auto processor = make (1, 2, c.rate);
        // Silence first, so the smoothed gains have reached their targets and the impulse is
        // rendered at full gain rather than mid-glide.
        process (*processor, silence (2, settleSamples), 512);

        constexpr int impulseAt = 100;
        auto input = silence (2, 2048);
        input[0][impulseAt] = 1.0f;
        const auto output = process (*processor, input, 512);
        const auto table = defaultTable (c.table);

        for (int ear = 0; ear < 2; ++ear)
        {
            SCOPED_TRACE ("ear " + std::to_string (ear));
            const float* centre = table.data() + (ear * 8 + 2) * 512;
            float largestError = 0.0f;

            for (int i = 0; i < 2048; ++i)
            {
                // The impulse at sample 100 plus 512 samples of latency puts the first tap at i =
                // 612 (k = 0); the response then runs to i = 1123 (k = 511), and every other
                // sample must be silent.
                const int k = i - impulseAt - 512;
                const float expected = (k >= 0 && k < 512) ? 0.5f * centre[k] : 0.0f;
                largestError = std::max (largestError, std::abs (output[static_cast<size_t> (ear)][static_cast<size_t> (i)] - expected));
            }

            // Tolerance for float summation in the convolution, not for any shape or timing error.
            EXPECT_LT (largestError, 2.0e-6f);
        }
    }
}

TEST (ProcessorBlock, HostBlockSizesGiveIdenticalOutput)
{
    // 45000 is not a multiple of 512, so the reference itself ends on a partial block.
    constexpr int length = 45000;
    const auto input = noise (2, length, 7);

    // Gain and bass boost glide during the first blocks, so the smoothing must not depend on block starts either.
    auto configure = [] (VellicorAudioProcessor& p)
    {
        // A non-default gain and bass boost make both smoothers glide from the first sample, where
        // block boundaries could show.
        p.setParameter (VellicorAudioProcessor::gainParameter, 0.8f);
        p.bassBoostIndex = 2;
        p.bassBoostGain = Parameters::bassBoostAmount (2);
    };
    auto reference = make (2, 2);
    configure (*reference);
    const auto expected = process (*reference, input, 512);

    // A fixed seed makes the random block sizes repeat on every run.
    std::mt19937 random (3);
    std::uniform_int_distribution<int> anySize (1, 20000);

    struct Case
    {
        const char* what;
        std::function<int()> nextBlock;
    };

    const Case cases[] {
        { "1", [] { return 1; } },
        { "100", [] { return 100; } },
        { "4096", [] { return 4096; } },
        { "8192", [] { return 8192; } },
        { "20000 (split inside the processor)", [] { return 20000; } },
        { "random sizes 1 to 20000", [&] { return anySize (random); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto processor = make (2, 2);
        configure (*processor);
        const auto output = process (*processor, input, c.nextBlock);
        // Exact equality: any per-block rounding or state handling would show as a nonzero
        // difference.
        EXPECT_EQ (maxDifference (output, expected, 2), 0.0f);
    }
}

TEST (ProcessorBlock, OutputGainScalesTheRenderedSignal)
{
    struct Case
    {
        float gainValue;
        float expectedGain;
        float tolerance;
    };

    // The expected gains follow 100 * value - 90 dB: 0.9 gives 0 dB, 1.0 gives +10 dB, 0.4 gives
    // -50 dB and 0.0 gives -90 dB; -0.1 would be -100 dB, the floor, which these rows expect to be
    // silence.
    const Case cases[] {
        { 0.9f, 1.0f, 0.0f },   // exactly 0 dB: the buffer leaves the gain stage unchanged
        { 1.0f, 3.16227766f, 1.0e-6f },
        { 0.0f, 3.16227766e-5f, 1.0e-11f },
        { 0.4f, 3.16227766e-3f, 1.0e-9f },
        { -0.1f, 0.0f, 0.0f },   // the -100 dB floor
        { -3.0f, 0.0f, 0.0f },
    };

    const auto input = noise (2, 6000, 11);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.gainValue);
        auto processor = make (2, 2);
        processor->setParameter (VellicorAudioProcessor::gainParameter, c.gainValue);
        EXPECT_NEAR (processor->gainTarget.load(), c.expectedGain, c.tolerance);
        // Without this, the output would ramp from the current smoothed gain and no longer be
        // rendered * gain sample for sample.
        processor->gainSmoothed = processor->gainTarget.load();   // start settled: no glide

        // The processor renders in place; the reference renders into separate buffers.
        const auto output = process (*processor, input, 512);
        ReferenceRenderer reference (1);
        const auto rendered = reference.render (input, 2);
        const float gain = processor->gainTarget.load();

        for (size_t ch = 0; ch < 2; ++ch)
            for (size_t i = 0; i < rendered[ch].size(); ++i)
                ASSERT_EQ (output[ch][i], rendered[ch][i] * gain) << "channel " << ch << " sample " << i;
    }
}

TEST (ProcessorBlock, OutputGainGlidesAndSnapsToTheTarget)
{
    auto processor = make (2, 2);
    ReferenceRenderer reference (1);
    const auto input = noise (2, 40 * 512, 5);

    auto renderBlock = [&] (int block)
    {
        const auto part = slice (input, block * 512, 512);
        return std::make_pair (process (*processor, part, 512), reference.render (part, 2));
    };

    // Four blocks at the starting gain; the assertion below needs the glide from 0 to have ended
    // exactly at 1.0 before the step.
    for (int block = 0; block < 4; ++block)
        renderBlock (block);

    processor->setParameter (VellicorAudioProcessor::gainParameter, 0.5f);   // 1.0 -> 0.01
    const float target = processor->gainTarget.load();
    float gain = processor->gainSmoothed;
    ASSERT_EQ (gain, 1.0f);
    bool snapped = false;

    for (int block = 4; block < 40 && ! snapped; ++block)
    {
        SCOPED_TRACE ("block " + std::to_string (block));
        const auto [output, rendered] = renderBlock (block);

        for (size_t i = 0; i < 512; ++i)
        {
            // The model advances one step per sample, in lockstep with the processor, so every
            // output sample is checked against the gain it must carry.
            gain = smoothStep (gain, target);

            for (size_t ch = 0; ch < 2; ++ch)
                ASSERT_EQ (output[ch][i], rendered[ch][i] * gain) << "sample " << i;

            // After 200 steps the glide has covered 1 - 0.995^200 ≈ 0.633 of the distance; i ==
            // 199 is the 200th sample after the change.
            if (block == 4 && i == 199)   // a step is 63 % complete after 200 samples
            {
                EXPECT_NEAR ((1.0 - static_cast<double> (gain)) / (1.0 - static_cast<double> (target)),
                             1.0 - std::pow (0.995, 200), 1.0e-5);
            }
        }

        // The processor's stored smoothed gain must equal the model at every block end, so the
        // glide carries across blocks without restarting.
        EXPECT_EQ (processor->gainSmoothed, gain);
        snapped = gain == target;
    }

    EXPECT_TRUE (snapped);
    EXPECT_EQ (processor->gainSmoothed, target);
}

TEST (ProcessorBlock, BassBoostRaisesLowFrequenciesByOnePlusItsAmount)
{
    struct Case
    {
        int choice;
        float lowFrequencyGain;
    };

    // A constant input: at 0 Hz the stage's gain is 1 + amount once its low-pass has settled.
    const auto input = [] { auto s = silence (2, 16384); for (auto& ch : s) std::fill (ch.begin(), ch.end(), 0.5f); return s; }();
    ReferenceRenderer reference (1);
    const auto rendered = reference.render (input, 2);

    // The expected gains imply amounts of 1, 2 and 4 for choices 1 to 3; choices outside that
    // range, here 7 and -2, are expected to give no boost.
    for (const auto& c : { Case { 0, 1.0f }, Case { 1, 2.0f }, Case { 2, 3.0f }, Case { 3, 5.0f }, Case { 7, 1.0f }, Case { -2, 1.0f } })
    {
        SCOPED_TRACE (c.choice);
        auto processor = make (2, 2);
        processor->bassBoostIndex = c.choice;
        processor->bassBoostGain = Parameters::bassBoostAmount (c.choice);
        // Start the smoother at its target so the whole run uses the chosen amount.
        processor->bassBoostSmoothed = processor->bassBoostGain.load();
        const auto output = process (*processor, input, 512);

        for (size_t ch = 0; ch < 2; ++ch)
        {
            const float last = rendered[ch].back();
            // Guards the ratio below against dividing by a near-zero rendered sample.
            ASSERT_GT (std::abs (last), 1.0e-3f);
            EXPECT_NEAR (output[ch].back() / last, c.lowFrequencyGain, 1.0e-4f);
        }
    }
}

TEST (ProcessorBlock, BassBoostGlidesToOffSnapsAndThenSkipsTheStage)
{
    auto processor = make (2, 2);
    ReferenceRenderer reference (1);
    const auto input = noise (2, 60 * 512, 9);
    processor->bassBoostIndex = 3;
    processor->bassBoostGain = 4.0f;
    // Starts settled at the largest amount, so the later glide to 0 has the longest way to go.
    processor->bassBoostSmoothed = 4.0f;

    auto renderBlock = [&] (int block)
    {
        const auto part = slice (input, block * 512, 512);
        return std::make_pair (process (*processor, part, 512), reference.render (part, 2));
    };

    for (int block = 0; block < 4; ++block)
        renderBlock (block);

    processor->bassBoostIndex = 0;   // "Off", as the options panel stores it
    processor->bassBoostGain = 0.0f;

    float amount = processor->bassBoostSmoothed;
    // The model copies the filter state at the change so that its low-pass continues from where
    // the processor's stopped.
    float state[2] { processor->bassFilterState[0], processor->bassFilterState[1] };
    int snapBlock = -1;

    for (int block = 4; block < 60 && snapBlock < 0; ++block)
    {
        SCOPED_TRACE ("block " + std::to_string (block));
        const auto [output, rendered] = renderBlock (block);
        bool skipping = false;

        // The stage as it must run: amount first, then a one-pole low-pass per channel, y * amount + x; once the
        // amount has reached 0 the stage is skipped and the filter keeps its state.
        for (size_t i = 0; i < 512; ++i)
        {
            // Once the amount is exactly 0, the model skips the filter too: the output must be the
            // rendered signal and the state must stay untouched.
            if (amount == 0.0f)
            {
                skipping = true;
                for (size_t ch = 0; ch < 2; ++ch)
                    ASSERT_EQ (output[ch][i], rendered[ch][i]) << "channel " << ch << " sample " << i;
                continue;
            }
            amount = smoothStep (amount, 0.0f);

            for (size_t ch = 0; ch < 2; ++ch)
            {
                const float x = rendered[ch][i];
                // The low-pass is computed in double with coefficients 0.01 and 0.99 and stored as
                // float, as the processor must do for exact equality.
                auto y = static_cast<float> (0.01 * static_cast<double> (x) + 0.99 * static_cast<double> (state[ch]));
                // Values below 1e-6 are stored as 0, which keeps the filter state from decaying
                // into tiny values.
                y = std::abs (static_cast<double> (y)) < 1.0e-6 ? 0.0f : y;
                state[ch] = y;
                ASSERT_EQ (output[ch][i], y * amount + x) << "channel " << ch << " sample " << i;
            }
        }

        EXPECT_EQ (processor->bassBoostSmoothed, amount);
        // Only channel 0's state is compared after each block; channel 1 is checked through its
        // output samples.
        EXPECT_EQ (processor->bassFilterState[0], state[0]);

        // The snap counts in the block where skipping first appears or where the amount reaches 0
        // at the block's end.
        if (skipping || amount == 0.0f)
            snapBlock = block;
    }

    ASSERT_GT (snapBlock, 4) << "the amount glides for several blocks before it snaps";
    EXPECT_EQ (processor->bassBoostSmoothed, 0.0f);

    // From the next block on the stage is skipped: the output is the rendered signal, the filter keeps its state.
    const float keptState[2] { processor->bassFilterState[0], processor->bassFilterState[1] };
    // A nonzero state is needed here: otherwise keeping the state and resetting it would look the
    // same.
    EXPECT_TRUE (keptState[0] != 0.0f || keptState[1] != 0.0f);
    const auto [output, rendered] = renderBlock (snapBlock + 1);
    EXPECT_EQ (maxDifference (output, rendered, 2), 0.0f);
    EXPECT_EQ (processor->bassFilterState[0], keptState[0]);
    EXPECT_EQ (processor->bassFilterState[1], keptState[1]);
}

TEST (ProcessorBlock, BypassPassesTheInputThroughAndSilencesExtraOutputs)
{
    struct Case
    {
        const char* what;
        int inputs, outputs;
        std::vector<int> unchanged;      // channels that keep their input
        std::vector<int> copiesOfFirst;  // channels that receive channel 0
        std::vector<int> zeroed;
    };

    const Case cases[] {
        { "mono input heard on both outputs", 1, 2, { 0 }, { 1 }, {} },
        { "stereo passes through", 2, 2, { 0, 1 }, {}, {} },
        { "5.1 track: C and L on outputs 0 and 1, the rest silent", 6, 6, { 0, 1 }, {}, { 2, 3, 4, 5 } },
        { "7.1 to stereo: input-only channels are not outputs", 8, 2, { 0, 1, 2, 3, 4, 5, 6, 7 }, {}, {} },
        { "7.1 track", 8, 8, { 0, 1 }, {}, { 2, 3, 4, 5, 6, 7 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto processor = make (c.inputs, c.outputs);
        // The host buffer has as many channels as the larger of inputs and outputs, so the input
        // fills all of them.
        const auto input = noise (std::max (c.inputs, c.outputs), 1000, 13);
        const float gainBefore = processor->gainSmoothed;
        const auto output = process (*processor, input, 256, true);

        for (int ch : c.unchanged)
            EXPECT_EQ (output[static_cast<size_t> (ch)], input[static_cast<size_t> (ch)]) << "channel " << ch;

        for (int ch : c.copiesOfFirst)
            EXPECT_EQ (output[static_cast<size_t> (ch)], input[0]) << "channel " << ch;

        for (int ch : c.zeroed)
            EXPECT_EQ (output[static_cast<size_t> (ch)], std::vector<float> (1000, 0.0f)) << "channel " << ch;

        // No flag is taken and nothing is rendered while bypassed.
        EXPECT_TRUE (processor->hrirChanged.load());
        EXPECT_EQ (processor->gainSmoothed, gainBefore);
    }
}

TEST (ProcessorBlock, ExtraOutputsAreSilentAfterEveryRenderedBlock)
{
    for (int channels : { 6, 8 })
    {
        SCOPED_TRACE (channels);
        auto processor = make (channels, channels);
        // 700 does not divide 3000, so the last block is 200 samples and is checked as well.
        const auto output = process (*processor, noise (channels, 3000, 17), 700);

        for (size_t ch = 2; ch < static_cast<size_t> (channels); ++ch)
            EXPECT_EQ (output[ch], std::vector<float> (3000, 0.0f)) << "channel " << ch;

        // Guards against passing only because everything is silent: the ear channels must still
        // carry sound at the end.
        EXPECT_GT (std::abs (output[0][2999]) + std::abs (output[1][2999]), 0.0f) << "the ears carry sound";
    }
}

TEST (ProcessorBlock, NarrowHostBuffersAreRenderedWithoutReadingPastThem)
{
    // A host with one output: the mean of the ears goes to the only channel.
    auto processor = make (1, 1);
    const auto input = noise (1, 3000, 19);
    const auto output = process (*processor, input, 512);

    ReferenceRenderer reference (0);
    const auto ears = reference.render (input, 1);

    // The tolerance allows for rounding between the processor's mean of the ears and this sum of
    // halves.
    for (size_t i = 0; i < 3000; ++i)
        ASSERT_NEAR (output[0][i], 0.5f * ears[0][i] + 0.5f * ears[1][i], 1.0e-6f) << i;
}

TEST (ProcessorBlock, MidiIsIgnoredAndLeftInTheBuffer)
{
    auto withMidi = make (2, 2);
    auto without = make (2, 2);
    const auto input = noise (2, 1024, 23);

    juce::MidiBuffer midi;
    // The note-on at sample 10 must not change the audio and must remain in the buffer where it
    // was placed.
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 10);
    auto a = input;
    auto b = input;
    float* pa[] { a[0].data(), a[1].data() };
    float* pb[] { b[0].data(), b[1].data() };
    juce::AudioBuffer<float> bufferA (pa, 2, 1024);
    juce::AudioBuffer<float> bufferB (pb, 2, 1024);
    juce::MidiBuffer empty;

    withMidi->processBlock (bufferA, midi);
    without->processBlock (bufferB, empty);

    // Compared with an identical processor given no MIDI, which shows that the event had no effect
    // on the rendered output.
    EXPECT_EQ (a, b);
    ASSERT_EQ (midi.getNumEvents(), 1);
    const auto event = *midi.begin();
    EXPECT_EQ (event.samplePosition, 10);
    EXPECT_TRUE (event.getMessage().isNoteOn());
    EXPECT_EQ (event.getMessage().getNoteNumber(), 60);
}
