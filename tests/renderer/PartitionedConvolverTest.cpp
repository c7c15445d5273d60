/*
 * Tests a convolver that turns eight speaker feeds into two ear signals. Each test checks it
 * against a direct convolution, against itself under different call sizes, or around filter
 * switches. Helpers build responses, cut them into zero-padded frame-length partitions, and then
 * either stage and commit them or transform them into a FilterBank for adoption. render drives
 * process in chunks of chosen sizes and joins the ear outputs. With the unit-impulse table every
 * expectation is the input delayed by one frame; each test builds its own convolver, so no state
 * carries between tests.
 */
#include "renderer/FrameTransform.h"
#include "renderer/PartitionedConvolver.h"
#include "support/AllocationCounter.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

namespace
{
    // Partition and block length; every expected output below is delayed by this many samples.
    constexpr int frame = PartitionedConvolver::frameLength;
    // Responses hold 2 * speakers = 16 vectors, indexed ear * speakers + speaker.
    constexpr int speakers = 8;

    // responses[ear][speaker]: any length up to 100 partitions.
    using Responses = std::vector<std::vector<float>>;

    // Builds 16 frame-long slots holding a single tap of gain at each slot's first sample, so
    // every speaker reaches both ears unchanged and scaled by gain. A gain of 0 makes the initial
    // filters silent.
    std::vector<float> impulseTable (float gain = 1.0f)
    {
        std::vector<float> table (2 * speakers * frame, 0.0f);
        for (int i = 0; i < 2 * speakers; ++i)
            table[(size_t) i * frame] = gain;
        return table;
    }

    // Calls use (ear, speaker, partition, samples) with each 512-sample partition of the responses (zero past
    // their end).
    template <typename Use>
    void forEachPartition (const Responses& responses, int partitions, Use&& use)
    {
        // Only the first frame entries are rewritten below, so the rest stays zero for every call.
        std::vector<float> part (FrameTransform::fftSize, 0.0f);   // upper half zero, as a frame transform wants it
        for (int ear = 0; ear < 2; ++ear)
            for (int s = 0; s < speakers; ++s)
                for (int p = 0; p < partitions; ++p)
                {
                    // Same ear * speakers + speaker layout as Responses and impulseTable.
                    const auto& r = responses[(size_t) (ear * speakers + s)];
                    for (int i = 0; i < frame; ++i)
                    {
                        const size_t k = (size_t) (p * frame + i);
                        // Samples past the response's end read as zero; a one-sample response
                        // gives partition 0 = [v, 0, ...] and all-zero later partitions.
                        part[(size_t) i] = k < r.size() ? r[k] : 0.0f;
                    }
                    // part is reused for the next partition, so use must consume or copy the
                    // samples before it returns.
                    use (ear, s, p, part.data());
                }
    }

    // Stages every partition, then commits the count; the tests expect the switch to the staged
    // filters at the next completed frame after the commit.
    void stageResponses (PartitionedConvolver& c, const Responses& responses, int partitions)
    {
        forEachPartition (responses, partitions, [&] (int ear, int s, int p, const float* part) {
            c.stagePartition (ear, s, p, part);
        });
        c.commitPending (partitions);
    }

    // The bank a loading thread builds for the responses (zero-padded partitions, as stagePartition makes them).
    std::unique_ptr<FilterBank> bankOf (const Responses& responses, int partitions)
    {
        // The bank is sized for partitions, and partitionCount is set separately to the count in
        // use.
        auto bank = std::make_unique<FilterBank> (partitions);
        bank->partitionCount = partitions;
        FrameTransform transform;
        forEachPartition (responses, partitions, [&] (int ear, int s, int p, const float* part) {
            // Writes each partition's spectrum straight into its slot of the bank.
            transform.forward (part, bank->spectrum (ear, s, p));
        });
        return bank;
    }

    // Each of the 16 responses gets its own seed, so the ears and speakers differ; the decay falls
    // from 1 to e^-3 (about 0.05) at the last sample.
    Responses randomResponses (int length, unsigned seed)
    {
        Responses r;
        for (int i = 0; i < 2 * speakers; ++i)
        {
            auto v = randomSignal ((size_t) length, seed + (unsigned) i);
            for (size_t k = 0; k < v.size(); ++k)   // decaying, like a real response
                v[k] *= std::exp (-3.0f * (float) k / (float) length);
            r.push_back (v);
        }
        return r;
    }

    struct Rendered
    {
        std::vector<float> left, right;
    };

    // Feeds [speaker][sample]; calls sized by nextSize (0..8192) until all samples are consumed.
    Rendered render (PartitionedConvolver& c, const std::vector<std::vector<float>>& feeds, bool rearCentre,
                     const std::function<int()>& nextSize)
    {
        // Takes the length from feed 0; all feeds must be at least this long.
        const size_t total = feeds[0].size();
        Rendered out { std::vector<float> (total), std::vector<float> (total) };
        size_t pos = 0;
        // Scratch outputs sized for the largest call of 8192 samples.
        std::vector<float> l (8192), r (8192);
        while (pos < total)
        {
            // Clamps to what is left; a size of 0 still makes a call with no samples, which the
            // random sizes include.
            const int n = (int) std::min<size_t> ((size_t) nextSize(), total - pos);
            const float* f[speakers];
            for (int s = 0; s < speakers; ++s)
                f[s] = feeds[(size_t) s].data() + pos;
            // Every call passes all eight feed pointers advanced to pos.
            c.process (f, l.data(), r.data(), speakers, n, rearCentre);
            std::copy (l.begin(), l.begin() + n, out.left.begin() + (long) pos);
            std::copy (r.begin(), r.begin() + n, out.right.begin() + (long) pos);
            pos += (size_t) n;
        }
        return out;
    }

    std::function<int()> randomSizes (unsigned seed, int maxSize = 8192)
    {
        // The generator sits behind a shared pointer, so copies of the returned function draw from
        // one sequence, which is reproducible from seed.
        auto rng = std::make_shared<std::mt19937> (seed);
        // The range is inclusive: 0 through maxSize.
        return [rng, maxSize] { return std::uniform_int_distribution<int> (0, maxSize) (*rng); };
    }

    std::function<int()> fixedSize (int n)
    {
        return [n] { return n; };
    }
}

// The convolver against a direct convolution in double precision, fed with random call sizes. Staged banks, and
// an adopted bank that comes back after another set: the delay line it kept from its first use must not count.
TEST (PartitionedConvolver, MatchesDirectConvolutionDelayedByOneFrame)
{
    struct Case
    {
        int partitions;
        int activeSpeakers;
        bool adopted;
    };
    // Cases cover one and two partitions, a long 100-partition response with two active speakers,
    // and an adopted 37-partition bank.
    for (const Case& tc : { Case { 1, 8, false }, Case { 2, 8, false }, Case { 100, 2, false }, Case { 37, 8, true } })
    {
        SCOPED_TRACE ("partitions " + std::to_string (tc.partitions) + (tc.adopted ? ", adopted" : ", staged"));
        const int length = tc.partitions * frame;
        const auto responses = randomResponses (length, 100u + (unsigned) tc.partitions);

        const int inputLength = 3000;
        // Room for the input, the response tail and a frame of delay; for 1 partition 3000 + 512 +
        // 1024 = 4536 samples.
        const size_t total = (size_t) (inputLength + length + 2 * frame);
        std::vector<std::vector<float>> feeds (speakers, std::vector<float> (total, 0.0f));
        for (int s = 0; s < tc.activeSpeakers; ++s)
        {
            // Speaker 3 stays silent in the feeds and is left out of the reference.
            if (s == 3)
                continue;
            auto x = randomSignal (inputLength, 7u + (unsigned) s);
            std::copy (x.begin(), x.end(), feeds[(size_t) s].begin());
        }

        std::vector<double> reference[2] = { std::vector<double> (total, 0.0), std::vector<double> (total, 0.0) };
        for (int ear = 0; ear < 2; ++ear)
            for (int s = 0; s < tc.activeSpeakers; ++s)
            {
                if (s == 3)
                    continue;
                const auto& h = responses[(size_t) (ear * speakers + s)];
                for (int k = 0; k < inputLength; ++k)
                {
                    const double x = feeds[(size_t) s][(size_t) k];
                    // Direct convolution shifted by one frame, matching the convolver's latency,
                    // and cut off at total.
                    for (size_t j = 0; j < h.size() && (size_t) k + j + frame < total; ++j)
                        reference[ear][(size_t) k + j + frame] += x * h[j];
                }
            }

        auto table = impulseTable();
        // An adopted bank brings its own partitions, so the convolver itself only holds one.
        PartitionedConvolver c (table.data(), tc.adopted ? 1 : tc.partitions);
        const auto bank = tc.adopted ? bankOf (responses, tc.partitions) : nullptr;
        std::vector<std::vector<float>> silence (speakers, std::vector<float> (frame, 0.0f));
        if (tc.adopted)
        {
            // First use fills the bank's delay line; the built-in-like set then takes over until the output is silent.
            std::vector<std::vector<float>> other;
            for (int s = 0; s < speakers; ++s)
                other.push_back (randomSignal (20 * frame, 900u + (unsigned) s));
            // First use of the bank, with 20 frames of other random feeds.
            c.adoptPending (*bank);
            render (c, other, false, fixedSize (frame));
            // One-sample unit responses commit an impulse set like the initial table.
            stageResponses (c, Responses (2 * speakers, std::vector<float> (1, 1.0f)), 1);
            // Four silent frames let the impulse set take over and the output decay to silence.
            for (int i = 0; i < 4; ++i)
                render (c, silence, false, fixedSize (frame));
            // The same bank adopted again, its delay line still holding the first use's samples.
            c.adoptPending (*bank);
        }
        else
        {
            stageResponses (c, responses, tc.partitions);
        }
        // Let the switch happen on silence so that the whole input sees the new bank.
        render (c, silence, false, fixedSize (frame));
        // Random call sizes from 0 to 8192, so frames complete at arbitrary points inside calls.
        const auto out = render (c, feeds, false, randomSizes (42u));

        double peak = 0.0, worst = 0.0;
        for (int ear = 0; ear < 2; ++ear)
        {
            const auto& y = ear == 0 ? out.left : out.right;
            for (size_t i = 0; i < total; ++i)
            {
                peak = std::max (peak, std::fabs (reference[ear][i]));
                worst = std::max (worst, std::fabs (reference[ear][i] - (double) y[i]));
            }
        }
        // Confirms the reference is not trivially near zero.
        EXPECT_GT (peak, 1.0);
        // Error allowance grows with the peak and with sqrt(length); for 100 partitions, 51200
        // samples, it is about 4.5e-4 of the peak.
        EXPECT_LT (worst, 2.0e-6 * peak * std::sqrt ((double) length)) << "peak " << peak;
    }
}

// With three-partition responses and rearCentre on, every call-size pattern must give output
// bit-identical to 512-sample calls, since memcmp allows no rounding difference.
TEST (PartitionedConvolver, OutputDoesNotDependOnCallSizes)
{
    const auto responses = randomResponses (3 * frame, 5u);
    std::vector<std::vector<float>> feeds;
    for (int s = 0; s < speakers; ++s)
        feeds.push_back (randomSignal (40000, 300u + (unsigned) s));

    auto renderWith = [&] (const std::function<int()>& sizes)
    {
        auto table = impulseTable();
        PartitionedConvolver c (table.data(), 3);
        stageResponses (c, responses, 3);
        return render (c, feeds, true, sizes);
    };

    const auto expected = renderWith (fixedSize (512));
    // Cycles through the given sizes; the index is shared, so copies of the function continue the
    // same cycle.
    auto sequence = [] (std::vector<int> sizes)
    {
        auto index = std::make_shared<size_t> (0);
        return std::function<int()> ([sizes, index] { return sizes[(*index)++ % sizes.size()]; });
    };

    struct Case
    {
        const char* name;
        std::function<int()> sizes;
    };
    const Case cases[] = {
        { "1", fixedSize (1) },
        { "511", fixedSize (511) },
        { "513", fixedSize (513) },
        { "2048", fixedSize (2048) },
        { "8192", fixedSize (8192) },
        { "511 then 8192", sequence ({ 511, 8192, 8192, 0, 1 }) },
        { "random mix", randomSizes (9u) },
        { "random small", randomSizes (10u, 700) },
    };
    for (const auto& tc : cases)
    {
        SCOPED_TRACE (tc.name);
        const auto out = renderWith (tc.sizes);
        EXPECT_EQ (0, std::memcmp (expected.left.data(), out.left.data(), out.left.size() * sizeof (float)));
        EXPECT_EQ (0, std::memcmp (expected.right.data(), out.right.data(), out.right.size() * sizeof (float)));
    }
}

// 511 samples leave frame 0 one sample short. The 8192-sample call then reaches 511 + 8192 = 8703
// = 16 * 512 + 511, which completes sixteen frames and leaves 511 collected again.
TEST (PartitionedConvolver, FullCallFromFrameFill511CompletesSixteenFrames)
{
    auto table = impulseTable();
    PartitionedConvolver c (table.data());
    std::vector<std::vector<float>> feeds (speakers, std::vector<float> (8192 + 511, 0.0f));
    feeds[0] = randomSignal (8192 + 511, 77u);
    std::vector<float> l (8192), r (8192);
    const float* f[speakers];
    for (int s = 0; s < speakers; ++s)
        f[s] = feeds[(size_t) s].data();
    c.process (f, l.data(), r.data(), speakers, 511, false);
    EXPECT_EQ (511, c.frameFill);
    for (int s = 0; s < speakers; ++s)
        f[s] = feeds[(size_t) s].data() + 511;
    c.process (f, l.data(), r.data(), speakers, 8192, false);
    EXPECT_EQ (511, c.frameFill);
    // The read position advances by every sample passed in, wrapped by ringLength.
    EXPECT_EQ ((511 + 8192) % PartitionedConvolver::ringLength, c.readPosition);
    // Impulse responses: the output is feed 0 delayed by 512, nothing overwritten before it was read.
    for (int i = 0; i < 8192; ++i)
    {
        // Output sample i of the second call is overall sample 511 + i, so it carries input 512
        // samples earlier; i = 0 maps to t = -1, which is silence.
        const int t = 511 + i - 512;
        ASSERT_NEAR (t >= 0 ? feeds[0][(size_t) t] : 0.0f, l[(size_t) i], 1e-6f) << i;
    }
}

// A tap at 700 lies in partition 1, so staging only partition 0 must leave the output silent.
// Staging both must give the feed delayed by 512 + 700 = 1212. The table's gain of 0 keeps the
// initial filters silent.
TEST (PartitionedConvolver, DelayedImpulseNeedsItsPartition)
{
    for (int partitions : { 1, 2 })
    {
        SCOPED_TRACE (partitions);
        auto table = impulseTable (0.0f);
        PartitionedConvolver c (table.data(), 2);
        Responses responses (2 * speakers, std::vector<float> (2 * frame, 0.0f));
        responses[0][700] = 1.0f;   // left ear, speaker 0: partition 1, position 188
        stageResponses (c, responses, partitions);

        std::vector<std::vector<float>> feeds (speakers, std::vector<float> (6000, 0.0f));
        feeds[0] = randomSignal (6000, 3u);
        std::fill (feeds[0].begin(), feeds[0].begin() + frame, 0.0f);   // the switch frame is silent
        const auto out = render (c, feeds, false, fixedSize (300));
        for (size_t i = 0; i < out.left.size(); ++i)
        {
            // Only the two-partition case hears the tap, 1212 samples late.
            const float expected = (partitions == 2 && i >= 1212) ? feeds[0][i - 1212] : 0.0f;
            ASSERT_NEAR (expected, out.left[i], 1e-5f) << i;
        }
    }
}

// A convolver stages no more partitions than its own banks hold: others are ignored (partition 2 of speaker 0 would
// be partition 0 of speaker 1), and a commit asks for at most that many.
TEST (PartitionedConvolver, StagingBeyondTheOwnCapacityIsIgnored)
{
    auto table = impulseTable();
    PartitionedConvolver c (table.data(), 2);
    const std::vector<float> ones (frame, 1.0f);
    // With capacity 2, partitions -1, 2 and 99 are all out of range.
    for (int partition : { -1, 2, 99 })
        c.stagePartition (0, 0, partition, ones.data());
    // Asks for 100 partitions; the convolver must clamp this to its own 2.
    c.commitPending (100);

    std::vector<std::vector<float>> feeds (speakers, std::vector<float> (4096, 0.0f));
    feeds[1] = randomSignal (4096, 12u);
    // Speaker 1's output must stay a plain one-frame delay, which shows the ignored partitions did
    // not spill into its slot.
    const auto out = render (c, feeds, false, fixedSize (512));
    EXPECT_EQ (2, c.activePartitions);
    for (size_t i = 0; i < out.left.size(); ++i)
        ASSERT_NEAR (i >= 512 ? feeds[1][i - 512] : 0.0f, out.left[i], 1e-6f) << i;
}

// After commitPending the next completed frame fades from the old filters to the new ones; two commits: the last wins.
// The excluded rear-centre feed stays out of the switch frame too.
TEST (PartitionedConvolver, CrossfadeFrameAfterCommit)
{
    struct Case
    {
        const char* name;
        std::vector<float> stagedGains;   // one commit per entry
    };
    for (const auto& tc : { Case { "one commit", { -0.5f } }, Case { "two commits", { 3.0f, -0.5f } } })
    {
        SCOPED_TRACE (tc.name);
        auto table = impulseTable (1.0f);
        PartitionedConvolver c (table.data());
        const auto x = randomSignal (4096, 11u);
        std::vector<std::vector<float>> feeds (speakers, std::vector<float> (x.size(), 0.0f));
        feeds[0] = x;
        std::fill (feeds[3].begin(), feeds[3].end(), std::nanf (""));   // excluded, also from the switch frame

        std::vector<float> l (4096), r (4096);
        const float* f[speakers];
        for (int s = 0; s < speakers; ++s)
            f[s] = feeds[(size_t) s].data();
        c.process (f, l.data(), r.data(), speakers, 1000, false);   // frame 0 done, 488 of frame 1 collected

        for (float gain : tc.stagedGains)
        {
            // Single-sample responses make every speaker a scalar gain on both ears.
            Responses responses (2 * speakers, std::vector<float> (1, gain));
            stageResponses (c, responses, 1);
        }
        for (int s = 0; s < speakers; ++s)
            f[s] = feeds[(size_t) s].data() + 1000;
        c.process (f, l.data() + 1000, r.data() + 1000, speakers, 3096, false);
        // The later call completes frame 1 and so consumes the pending switch.
        EXPECT_FALSE (c.switchPending);

        const float newGain = tc.stagedGains.back();
        for (int i = 512; i < 4096; ++i)
        {
            const int c512 = i - 1024;   // position inside the crossfade frame (input frame 1)
            float expected;
            // Before 1024 the output is frame 0 with the old unit gain. Frame 1 fades linearly, so
            // at i = 1280 the weight is 0.5 and a new gain of -0.5 gives 0.5x - 0.25x = 0.25x.
            // After 1536 the output is the new gain only.
            if (i < 1024)
                expected = x[(size_t) (i - 512)];
            else if (i < 1536)
                expected = (1.0f - (float) c512 / 512.0f) * x[(size_t) (i - 512)] + ((float) c512 / 512.0f) * newGain * x[(size_t) (i - 512)];
            else
                expected = newGain * x[(size_t) (i - 512)];
            // Both ears are checked because all 16 responses are equal.
            ASSERT_NEAR (expected, l[(size_t) i], 1e-5f) << i;
            ASSERT_NEAR (expected, r[(size_t) i], 1e-5f) << i;
        }
    }
}

// A NaN in feed 3 would poison the output if it were read with rearCentre off.
TEST (PartitionedConvolver, RearCentreFeedIsNotReadWhenExcluded)
{
    auto table = impulseTable();
    PartitionedConvolver c (table.data());
    std::vector<std::vector<float>> feeds (speakers, std::vector<float> (4096, 0.0f));
    feeds[1] = randomSignal (4096, 1u);
    std::fill (feeds[3].begin(), feeds[3].end(), std::nanf (""));
    const auto out = render (c, feeds, false, fixedSize (700));
    for (size_t i = 0; i < out.left.size(); ++i)
        ASSERT_NEAR (i >= 512 ? feeds[1][i - 512] : 0.0f, out.right[i], 1e-6f) << i;
}

TEST (PartitionedConvolver, AudioThreadCallsDoNotAllocate)
{
    auto table = impulseTable();
    PartitionedConvolver c (table.data(), 2);
    // A four-partition bank adopted by a two-partition convolver.
    FilterBank adopted (4);
    adopted.partitionCount = 4;
    // All eight feeds are copies of one random signal.
    std::vector<std::vector<float>> feeds (speakers, randomSignal (8192, 2u));
    std::vector<float> l (8192), r (8192);
    const float* f[speakers];
    for (int s = 0; s < speakers; ++s)
        f[s] = feeds[(size_t) s].data();

    // Counts allocations only from here, after all buffers are built.
    ScopedAllocationCount count;
    // Sizes below, above and equal to a frame, so calls complete zero, one and many frames.
    for (int n : { 100, 8192, 3000, 512 })
    {
        c.stagePartition (0, 1, 0, feeds[0].data());
        c.commitPending (2);
        c.process (f, l.data(), r.data(), speakers, n, false);
        c.adoptPending (adopted);
        c.process (f, l.data(), r.data(), speakers, n, false);
    }
    EXPECT_EQ (0, count.allocations());
    EXPECT_EQ (0, count.deallocations());
}

// A speaker's own pair switched in at a frame keeps the input history: after the crossfade frame the output is the
// new pair's full convolution (a response reaching back 600 samples included); during it, for responses without
// overlap, the linear fade of old and new.
TEST (PartitionedConvolver, SpeakerPairSwitchKeepsTheHistory)
{
    struct Case
    {
        const char* name;
        int newDelay;
        float newGain;
    };
    // The second case puts the tap at 600, sample 88 of partition 1, so the new pair needs both
    // partitions.
    for (const auto& tc : { Case { "gain change", 0, -0.5f }, Case { "response into the second partition", 600, 1.0f } })
    {
        SCOPED_TRACE (tc.name);
        auto table = impulseTable();
        PartitionedConvolver c (table.data(), 2);
        Responses impulses (2 * speakers, std::vector<float> (1, 1.0f));
        // Two-partition impulse set, so speaker 2 starts as a plain one-frame delay.
        stageResponses (c, impulses, 2);

        // The new pair in a bank of its own, transformed as the convolver transforms.
        FilterBank pair (2);
        {
            // part is cleared each pass and gets one frame of response, leaving its upper frame
            // zero.
            std::vector<float> response (2 * frame, 0.0f), part (2 * frame, 0.0f);
            response[(size_t) tc.newDelay] = tc.newGain;
            FrameTransform transform;
            for (int p = 0; p < 2; ++p)
            {
                std::fill (part.begin(), part.end(), 0.0f);
                std::copy (response.begin() + p * frame, response.begin() + (p + 1) * frame, part.begin());
                // The same spectrum serves both ears of speaker 0's slot in this bank.
                transform.forward (part.data(), pair.spectrum (0, 0, p));
                transform.forward (part.data(), pair.spectrum (1, 0, p));
            }
        }

        const auto x = randomSignal (6000, 12u);
        std::vector<std::vector<float>> feeds (speakers, std::vector<float> (x.size(), 0.0f));
        // Only speaker 2 is driven, the speaker whose pair is switched.
        feeds[2] = x;
        std::vector<float> l (x.size()), r (x.size());
        const float* f[speakers];
        for (int s = 0; s < speakers; ++s)
            f[s] = feeds[(size_t) s].data();
        // 3000 samples complete frames 0 to 4 and stop 440 samples into frame 5 (2560 to 3071).
        c.process (f, l.data(), r.data(), speakers, 3000, false);
        // Passes the partition-0 spectra of both ears; the tests expect the switch at the next
        // completed frame.
        c.setSpeakerPair (2, pair.spectrum (0, 0, 0), pair.spectrum (1, 0, 0));
        for (int s = 0; s < speakers; ++s)
            f[s] = feeds[(size_t) s].data() + 3000;
        c.process (f, l.data() + 3000, r.data() + 3000, speakers, 3000, false);

        auto input = [&] (int i) { return i >= 0 ? x[(size_t) i] : 0.0f; };
        for (int i = 1024; i < (int) x.size(); ++i)
        {
            const float before = input (i - 512);
            const float after = tc.newGain * input (i - 512 - tc.newDelay);
            float expected;
            // Frame 5 completes after the switch and comes out at 3072 to 3583 as the crossfade
            // frame. Earlier output uses the old pair, and later output the new pair.
            if (i < 3072)
                expected = before;
            else if (i >= 3584)
                expected = after;
            else if (tc.newDelay == 0)
                expected = before + ((float) (i - 3072) / 512.0f) * (after - before);
            else
                continue;   // the overlap of the frame before is the old pair's
            ASSERT_NEAR (expected, l[(size_t) i], 1e-5f) << i;
            ASSERT_NEAR (expected, r[(size_t) i], 1e-5f) << i;
        }
    }
}
