/*
 * Tests the speaker renderer end to end. Input channels are routed by an input layout to eight
 * speakers, panned by angle and width, and each speaker is convolved with its head-related
 * response for both ears. renderAll feeds a renderer in host-sized blocks and collects both ears.
 * expectedEar recomputes an ear by direct convolution in double precision, delayed by the
 * 512-sample latency. Further tests cover silence before the first parameter, bit-exact output
 * across block sizes, in-place and single-output calls, layout changes, no allocation on the audio
 * thread, and filter memory sized to the response set.
 */
#include "renderer/SpeakerRenderer.h"
#include "support/AllocationCounter.h"
#include "support/FakeSofa.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
    // Delay in samples between input and output; expectedEar shifts its convolution by this much.
    constexpr int latency = 512;

    // A renderer set up as the processor sets it up.
    std::unique_ptr<SpeakerRenderer> makeRenderer (int layout, float angle = 0.0f, float width = 1.0f)
    {
        // Angle and width are set here, so the renderer sounds from the start, unlike the silence
        // test below, which skips them.
        auto r = std::make_unique<SpeakerRenderer> (0);
        r->setAngle (angle);
        r->setWidth (width);
        r->setSpeakerLayout (1);
        r->setMasterGain (4.0f);
        r->setInputLayout (layout);
        return r;
    }

    using Channels = std::vector<std::vector<float>>;

    // Renders channels in blocks of blockSize; returns [ear][sample] (or one channel when outputs is 1).
    Channels renderAll (SpeakerRenderer& r, const Channels& input, int blockSize, int outputs = 2)
    {
        // All input channels must share one length; total is taken from the first.
        const size_t total = input[0].size();
        // At least two output buffers exist even when one output is asked for. process is told the
        // real count.
        Channels out ((size_t) std::max (outputs, 2), std::vector<float> (total, 0.0f));
        std::vector<const float*> in (input.size());
        std::vector<float*> o (out.size());
        for (size_t pos = 0; pos < total; pos += (size_t) blockSize)
        {
            // The last block is shorter when total is not a multiple of blockSize; for example,
            // 9000 in blocks of 512 ends with 296.
            const int n = (int) std::min<size_t> ((size_t) blockSize, total - pos);
            for (size_t c = 0; c < input.size(); ++c)
                in[c] = input[c].data() + pos;
            for (size_t c = 0; c < out.size(); ++c)
                o[c] = out[c].data() + pos;
            r.process (in.data(), o.data(), (int) input.size(), outputs, n);
        }
        return out;
    }

    // Expected ear signal: sum over speakers of gain x (HRIR of speaker, ear) * x, delayed by the latency.
    std::vector<double> expectedEar (const SpeakerRenderer& r, int ear, const std::vector<float>& x,
                                     const std::vector<std::pair<int, double>>& speakerGains)
    {
        std::vector<double> y (x.size(), 0.0);
        for (auto [speaker, gain] : speakerGains)
        {
            // The built-in table is ear-major with 512 taps per speaker, so ear 1, speaker 2
            // starts at (8 + 2) * 512.
            const float* h = r.hrirSet.defaultTable + (ear * 8 + speaker) * 512;
            // Samples before the latency stay 0, and the bound on k keeps t - latency - k from
            // going below 0.
            for (size_t t = latency; t < x.size(); ++t)
                for (int k = 0; k < 512 && (size_t) k + latency <= t; ++k)
                    y[t] += gain * h[k] * x[t - latency - (size_t) k];
        }
        return y;
    }

    void expectSettledOutput (const SpeakerRenderer& r, const Channels& out, const std::vector<float>& x,
                              const std::vector<std::pair<int, double>>& gains, size_t from)
    {
        for (int ear = 0; ear < 2; ++ear)
        {
            const auto y = expectedEar (r, ear, x, gains);
            for (size_t t = from; t < x.size(); ++t)
                ASSERT_NEAR (y[t], out[(size_t) ear][t], 2e-4) << "ear " << ear << " sample " << t;
        }
    }
}

TEST (SpeakerRenderer, NewRendererIsSilentUntilAParameterArrives)
{
    SpeakerRenderer r (0);
    r.setSpeakerLayout (1);
    r.setMasterGain (4.0f);
    // Layout and master gain are set but not angle or width, and 4096 samples of noise must still
    // give exact zeros in both ears.
    Channels in { randomSignal (4096, 1u) };
    const auto out = renderAll (r, in, 512);
    for (const auto& ch : out)
        for (float v : ch)
            ASSERT_EQ (0.0f, v);
}

// Which speakers a channel reaches once the gains have settled (about 2600 samples), as ear signals.
TEST (SpeakerRenderer, ChannelsReachTheirSpeakers)
{
    struct Case
    {
        const char* name;
        int layout, channels, signalChannel;
        float angle, width;
        std::vector<std::pair<int, double>> speakerGains;
    };
    // Gains are per speaker after settling at master gain 4. A channel on one speaker gets 0.5,
    // while the 5.1 LFE is split 0.25 each to speakers 4 and 5. Stereo at width 1 keeps L and R on
    // speakers 0 and 1 whatever the angle.
    const Case cases[] = {
        { "mono is the centre", 0, 1, 0, 0.0f, 1.0f, { { 2, 0.5 } } },
        { "stereo L at width 1, any angle", 1, 2, 0, 0.3f, 1.0f, { { 0, 0.5 } } },
        { "stereo R at width 1, any angle", 1, 2, 1, 0.8f, 1.0f, { { 1, 0.5 } } },
        { "5.1 LFE is behind, split", 2, 6, 3, 0.0f, 1.0f, { { 4, 0.25 }, { 5, 0.25 } } },
        { "Logic 5.1 channel 4 is C", 8, 6, 4, 0.0f, 1.0f, { { 2, 0.5 } } },
        { "7.1 Lss", 5, 8, 6, 0.0f, 1.0f, { { 6, 0.5 } } },
        { "width 0 draws to the focus", 1, 2, 0, 0.25f, 0.0f, { { 7, 0.5 } } },
    };
    for (const auto& tc : cases)
    {
        SCOPED_TRACE (tc.name);
        auto r = makeRenderer (tc.layout, tc.angle, tc.width);
        Channels in ((size_t) tc.channels, std::vector<float> (9000, 0.0f));
        // Only the channel under test carries noise, so each ear hears that channel through the
        // listed speakers alone.
        in[(size_t) tc.signalChannel] = randomSignal (9000, 5u);
        const auto out = renderAll (*r, in, 512);
        // Checking starts at 6000, well after the roughly 2600 samples the gains need to settle.
        expectSettledOutput (*r, out, in[(size_t) tc.signalChannel], tc.speakerGains, 6000);
    }
}

TEST (SpeakerRenderer, HostBlockSizeDoesNotChangeTheOutput)
{
    Channels in;
    for (int c = 0; c < 8; ++c)
        in.push_back (randomSignal (30000, 40u + (unsigned) c));
    // Each block size gets a fresh renderer with the same settings, so any difference can only
    // come from how the input is split.
    auto renderWith = [&] (int block)
    {
        auto r = makeRenderer (5, 0.1f, 0.6f);
        return renderAll (*r, in, block);
    };
    const auto expected = renderWith (512);
    for (int block : { 1, 100, 4096, 8192 })
    {
        SCOPED_TRACE (block);
        const auto out = renderWith (block);
        for (int ear = 0; ear < 2; ++ear)
            EXPECT_EQ (0, std::memcmp (expected[(size_t) ear].data(), out[(size_t) ear].data(), 30000 * sizeof (float)));
    }
}

TEST (SpeakerRenderer, InPlaceAndSingleOutput)
{
    Channels in { randomSignal (10000, 8u), randomSignal (10000, 9u) };
    auto separate = makeRenderer (1, 0.2f, 0.5f);
    const auto expected = renderAll (*separate, in, 700);

    // 3000: a call the renderer works through in several pieces, each reading input that earlier ones did not write.
    for (const size_t block : { 700, 3000 })
    {
        SCOPED_TRACE (block);
        auto inPlace = makeRenderer (1, 0.2f, 0.5f);
        // Input and output pointers are the same buffers, so each call overwrites the very input
        // it reads.
        Channels buffer = in;
        for (size_t pos = 0; pos < 10000; pos += block)
        {
            const int n = (int) std::min<size_t> (block, 10000 - pos);
            float* ch[2] = { buffer[0].data() + pos, buffer[1].data() + pos };
            inPlace->process (ch, ch, 2, 2, n);
        }
        EXPECT_EQ (expected[0], buffer[0]);
        EXPECT_EQ (expected[1], buffer[1]);

        auto single = makeRenderer (1, 0.2f, 0.5f);
        // With one output the renderer writes the average of the two ears, checked sample by
        // sample against the separate render.
        const auto mono = renderAll (*single, in, (int) block, 1);
        for (size_t t = 0; t < 10000; ++t)
            ASSERT_FLOAT_EQ (0.5f * expected[0][t] + 0.5f * expected[1][t], mono[0][t]) << t;
    }
}

TEST (SpeakerRenderer, DroppedChannelsFallSilentAtOnce)
{
    auto r = makeRenderer (5);
    Channels eight;
    for (int c = 0; c < 8; ++c)
        eight.push_back (randomSignal (6000, 60u + (unsigned) c));
    // Eight-channel noise first fills the delay line and the filter history.
    renderAll (*r, eight, 512);

    // The switch to stereo drops channels 2 to 7. The new input is silent, so any later sound
    // could only come from what the old channels left behind.
    r->setInputLayout (1);
    Channels silentStereo (2, std::vector<float> (4096, 0.0f));
    const auto out = renderAll (*r, silentStereo, 512);
    for (int ear = 0; ear < 2; ++ear)
        for (size_t t = 3 * 512; t < 4096; ++t)   // after the frame in progress, the delay and the response
            ASSERT_EQ (0.0f, out[(size_t) ear][t]) << t;
}

TEST (SpeakerRenderer, UnknownLayoutUsesTheFirstSurroundRouting)
{
    SpeakerRenderer r (0);
    for (int layout : { -1, 10, 1000 })
    {
        // Layouts -1, 10 and 1000 all get the routing of layout 2, the 5.1 row the cases above
        // use.
        r.setInputLayout (layout);
        EXPECT_EQ (0, std::memcmp (SpeakerRenderer::routingTable[2], r.routing, sizeof (r.routing))) << layout;
    }
}

TEST (SpeakerRenderer, AudioThreadCallsDoNotAllocateAlsoWhileSwitchingSetsAndTurning)
{
    auto r = makeRenderer (5);
    r->enableHeadTracking (true);
    // A fake SOFA set with three measured directions and 20000-tap responses. Its bank is built
    // and published before the counter starts, off the audio thread.
    fillSofa (r->hrirSet.sofaData, { { 30, 0, 1 }, { 330, 0, 1 }, { 90, 0, 1 } }, 20000);
    {
        FrameTransform transform;
        r->hrirSet.sofaFilters.publish (r->hrirSet.makeSofaBank (transform));
    }
    Channels in;
    for (int c = 0; c < 8; ++c)
        in.push_back (randomSignal (8192, 70u + (unsigned) c));
    std::vector<const float*> ip;
    for (auto& c : in)
        ip.push_back (c.data());
    Channels out (2, std::vector<float> (8192));
    float* op[2] = { out[0].data(), out[1].data() };

    // Each round switches response set, input layout, angle and head orientation between process
    // calls, and round 2 makes one 8192-sample call. Any growth or rebuild in these paths would
    // therefore be counted.
    ScopedAllocationCount count;
    for (int round = 0; round < 4; ++round)
    {
        r->selectHrirSet (round % 2);
        r->setInputLayout (round % 2 == 0 ? 5 : 6);
        r->setAngle (0.1f * (float) round);
        r->setHeadOrientation (47.0f * (float) round, 20.0f - 9.0f * (float) round, 5.0f * (float) round);
        r->process (ip.data(), op, 8, 2, round == 2 ? 8192 : 1000);
        r->setHeadOrientation (-13.0f * (float) round, 0.0f, 0.0f);
        r->process (ip.data(), op, 8, 2, 1536);
    }
    EXPECT_EQ (0, count.allocations());
    EXPECT_EQ (0, count.deallocations());
    // Output must also stay finite through all the switching.
    for (float v : out[0])
        ASSERT_TRUE (std::isfinite (v));
}

// Filter memory follows the set in use: the built-in set (before and after prepare) and short SOFA sets hold as many
// partitions as they use, history included, so that a new engine never zeroes storage for 100; a long set brings
// its own, made on the loading thread.
TEST (SpeakerRenderer, FilterMemoryIsSizedToTheSetInUse)
{
    struct Case
    {
        const char* name;
        double rate;     // 0: not prepared
        int sofaLength;  // 0: the built-in set
        int partitions;
    };
    for (const Case& tc : { Case { "built-in, not prepared", 0.0, 0, 1 }, Case { "built-in at 44.1 kHz", 44100.0, 0, 1 },
                            Case { "built-in resampled to 176.4 kHz", 176400.0, 0, 4 },
                            Case { "512-tap SOFA set", 48000.0, 512, 1 }, Case { "1100-tap SOFA set", 48000.0, 1100, 3 },
                            Case { "51200-tap SOFA set", 48000.0, 51200, 100 } })
    {
        SCOPED_TRACE (tc.name);
        auto r = makeRenderer (5);
        // Right after setup the filter store holds one partition, whatever set comes later.
        EXPECT_EQ (1, r->convolver.activeFilters->capacity);
        if (tc.rate > 0.0)
            r->prepare (tc.rate);
        if (tc.sofaLength > 0)
        {
            fillSofa (r->hrirSet.sofaData, { { 30, 0, 1 }, { 330, 0, 1 } }, tc.sofaLength);
            FrameTransform transform;
            r->hrirSet.sofaFilters.publish (r->hrirSet.makeSofaBank (transform));
        }
        // Set 1 is the published SOFA set and set 0 the built-in one.
        r->selectHrirSet (tc.sofaLength > 0 ? 1 : 0);

        Channels in (8, randomSignal (1024, 5u));
        renderAll (*r, in, 1024);
        // The counts match taps divided by 512, rounded up: 1100 taps need 3, 51200 need 100, and
        // the built-in set resampled fourfold to 176.4 kHz needs 4.
        EXPECT_EQ (tc.partitions, r->convolver.activePartitions);
        EXPECT_EQ (tc.partitions, r->convolver.activeFilters->capacity);
    }
}
