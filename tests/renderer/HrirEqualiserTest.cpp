// The equaliser shared by the built-in tables and SOFA sets: solid-angle weights of real grids, and a synthetic
// set with a known measurement chain (bass roll-off, ear-canal resonance) that the equalisation must remove while
// keeping each direction's interaural time and level differences.

#include "renderer/HrirEqualiser.h"
#include "support/MagnitudeResponse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace
{
constexpr double pi = 3.14159265358979323846;

struct Grid
{
    std::vector<float> azimuths, elevations;
};

// Rings every 10 degrees from -40 to 90 with about perRing x cos(elevation) directions each (KEMAR: 72).
Grid ringGrid (double perRing)
{
    Grid grid;
    for (int el = -40; el <= 90; el += 10)
    {
        const int count = std::max (1, static_cast<int> (std::lround (perRing * std::cos (el * pi / 180.0))));
        for (int i = 0; i < count; ++i)
        {
            grid.azimuths.push_back (360.0f * static_cast<float> (i) / static_cast<float> (count));
            grid.elevations.push_back (static_cast<float> (el));
        }
    }
    return grid;
}

// A second-order section applied in place (direct form I).
void biquad (std::vector<float>& x, double b0, double b1, double b2, double a1, double a2)
{
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    for (auto& v : x)
    {
        const double y = b0 * v + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1;
        x1 = v;
        y2 = y1;
        y1 = y;
        v = static_cast<float> (y);
    }
}

// Second-order high-pass (the measurement loudspeaker) and a +10 dB peak at 3 kHz (the ear canal), RBJ forms.
void measurementChain (std::vector<float>& x, double rate)
{
    {
        const double w = 2.0 * pi * 200.0 / rate, alpha = std::sin (w) / (2.0 * 0.707), c = std::cos (w);
        const double a0 = 1.0 + alpha;
        biquad (x, (1.0 + c) / 2.0 / a0, -(1.0 + c) / a0, (1.0 + c) / 2.0 / a0, -2.0 * c / a0, (1.0 - alpha) / a0);
    }
    {
        const double w = 2.0 * pi * 3000.0 / rate, alpha = std::sin (w) / (2.0 * 1.5), c = std::cos (w);
        const double gain = std::pow (10.0, 10.0 / 40.0), a0 = 1.0 + alpha / gain;
        biquad (x, (1.0 + alpha * gain) / a0, -2.0 * c / a0, (1.0 - alpha * gain) / a0, -2.0 * c / a0,
                (1.0 - alpha / gain) / a0);
    }
}
} // namespace

TEST (HrirEqualiser, SolidAngleWeightsOfRingsAndEqualWeightsWithoutUsableDirections)
{
    const auto grid = ringGrid (72.0);
    const int count = static_cast<int> (grid.azimuths.size());
    const auto weights = HrirEqualiser::directionWeights (grid.azimuths.data(), grid.elevations.data(), count);
    ASSERT_EQ (weights.size(), grid.azimuths.size());

    // Each ring stands for the band of the sphere within 5 degrees of it (the lowest one for -45 to -35).
    auto bandArea = [] (int el) {
        const double lo = std::max (-90.0, el - 5.0), hi = std::min (90.0, el + 5.0);
        return std::sin (hi * pi / 180.0) - std::sin (lo * pi / 180.0);
    };
    double totalArea = 0.0;
    for (int el = -40; el <= 90; el += 10)
        totalArea += bandArea (el);
    for (int el = -40; el <= 90; el += 10)
    {
        SCOPED_TRACE ("ring at " + std::to_string (el));
        double ring = 0.0;
        for (int m = 0; m < count; ++m)
            if (static_cast<int> (grid.elevations[static_cast<size_t> (m)]) == el)
                ring += weights[static_cast<size_t> (m)];
        // The outermost rings reach a little past their band (the edge is fixed by the grid's spacing).
        const double tolerance = el == -40 ? 0.35 : 0.1;
        EXPECT_NEAR (ring / (bandArea (el) / totalArea), 1.0, tolerance);
    }

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<float> broken { 0.0f, 90.0f, nan, 270.0f, 0.0f };
    const std::vector<float> level (5, 0.0f);
    for (const auto& w : { HrirEqualiser::directionWeights (broken.data(), level.data(), 5),
                           HrirEqualiser::directionWeights (nullptr, nullptr, 5),
                           HrirEqualiser::directionWeights (level.data(), level.data(), 5) })
        for (double v : w)
            EXPECT_DOUBLE_EQ (v, 0.2) << "no usable cells: plain average";
}

TEST (HrirEqualiser, RemovesTheMeasurementChainAndKeepsInterauralCues)
{
    constexpr double rate = 48000.0;
    constexpr int length = 1024;
    const auto grid = ringGrid (18.0);
    const int count = static_cast<int> (grid.azimuths.size());

    // Direction m: each ear an impulse at its own onset (up to 30 samples apart) and with its own broadband gain
    // (up to 8 dB apart), through the shared measurement chain.
    std::vector<float> raw (static_cast<size_t> (count) * 2 * length, 0.0f);
    for (int m = 0; m < count; ++m)
    {
        const double lateral = std::sin (grid.azimuths[static_cast<size_t> (m)] * pi / 180.0)
                               * std::cos (grid.elevations[static_cast<size_t> (m)] * pi / 180.0);
        for (int ear = 0; ear < 2; ++ear)
        {
            const double side = ear == 0 ? lateral : -lateral;
            std::vector<float> r (length, 0.0f);
            r[static_cast<size_t> (std::lround (40.0 - 15.0 * side))] = static_cast<float> (std::pow (10.0, 4.0 * side / 20.0));
            measurementChain (r, rate);
            std::copy (r.begin(), r.end(), raw.begin() + (static_cast<long> (m) * 2 + ear) * length);
        }
    }

    const HrirEqualiser equaliser (raw.data(), count, length, grid.azimuths.data(), grid.elevations.data(), rate);
    EXPECT_NEAR (equaliser.diffuseFieldDb (3000.0) - equaliser.diffuseFieldDb (1000.0), 8.0, 2.0)
        << "the resonance is in the measured average";

    std::vector<float> processed (raw.size());
    for (int r = 0; r < 2 * count; ++r)
        equaliser.process (raw.data() + static_cast<long> (r) * length, length,
                           processed.data() + static_cast<long> (r) * length, length);

    // The processed set's own diffuse-field average is flat at 0 dB from 31.5 Hz to 12.5 kHz.
    const HrirEqualiser after (processed.data(), count, length, grid.azimuths.data(), grid.elevations.data(), rate);
    for (double hz : { 31.5, 63.0, 125.0, 250.0, 500.0, 1000.0, 2000.0, 3000.0, 4000.0, 8000.0, 12500.0 })
        EXPECT_NEAR (after.diffuseFieldDb (hz), 0.0, 1.0) << hz << " Hz";

    for (int m = 0; m < count; m += 7)
    {
        SCOPED_TRACE ("direction " + std::to_string (m));
        const float* rawLeft = raw.data() + static_cast<long> (2 * m) * length;
        const float* left = processed.data() + static_cast<long> (2 * m) * length;
        EXPECT_NEAR (HrirEqualiser::onsetOf (left + length, length) - HrirEqualiser::onsetOf (left, length),
                     HrirEqualiser::onsetOf (rawLeft + length, length) - HrirEqualiser::onsetOf (rawLeft, length), 0.1);
        EXPECT_NEAR (Spectrum::itdSeconds (left, left + length, length, rate) * rate,
                     Spectrum::itdSeconds (rawLeft, rawLeft + length, length, rate) * rate, 0.5);
        for (double hz : { 500.0, 1000.0, 2000.0, 4000.0, 8000.0 })
        {
            const double ild = Spectrum::octaveDb (left, length, rate, hz) - Spectrum::octaveDb (left + length, length, rate, hz);
            const double rawIld = Spectrum::octaveDb (rawLeft, length, rate, hz)
                                  - Spectrum::octaveDb (rawLeft + length, length, rate, hz);
            EXPECT_NEAR (ild, rawIld, 0.2) << hz << " Hz";
        }
    }
}

TEST (HrirEqualiser, SilentResponseStaysSilentAndOutputLengthIsFree)
{
    const std::vector<float> set { 1.0f, 0.5f, 0.0f, 0.0f, 1.0f, -0.5f, 0.0f, 0.0f }; // one direction, 2 x 4
    const HrirEqualiser equaliser (set.data(), 1, 4, nullptr, nullptr, 44100.0);

    std::vector<float> out (300, 1.0f);
    const std::vector<float> silent (4, 0.0f);
    equaliser.process (silent.data(), 4, out.data(), 300);
    for (float v : out)
        ASSERT_EQ (v, 0.0f);

    equaliser.process (set.data(), 4, out.data(), 300);
    EXPECT_GT (std::abs (out[0]), 0.1f) << "an impulse at 0 keeps its onset at 0";
    for (float v : out)
        ASSERT_TRUE (std::isfinite (v));
}

// A response with a room in it (longer than 50 ms) keeps its time structure: its tail stays where it was, and
// the bass comes back through a filter instead of a minimum-phase rebuild.
TEST (HrirEqualiser, LongResponsesKeepTheirTailAndGetTheirBassBack)
{
    constexpr double rate = 48000.0;
    constexpr int length = 9600; // 200 ms
    const auto grid = ringGrid (6.0);
    const int count = static_cast<int> (grid.azimuths.size());
    std::mt19937 rng (3);
    std::normal_distribution<float> noise;
    std::vector<float> raw (static_cast<size_t> (count) * 2 * length, 0.0f);
    for (int r = 0; r < 2 * count; ++r)
    {
        std::vector<float> x (length, 0.0f);
        x[40] = 1.0f;
        for (int i = 480; i < length; ++i) // reflections from 10 ms on
            x[static_cast<size_t> (i)] = 0.01f * noise (rng) * std::exp (-static_cast<float> (i) / 2400.0f);
        measurementChain (x, rate);
        std::copy (x.begin(), x.end(), raw.begin() + static_cast<long> (r) * length);
    }
    const HrirEqualiser equaliser (raw.data(), count, length, grid.azimuths.data(), grid.elevations.data(), rate);
    std::vector<float> out (length);
    equaliser.process (raw.data(), length, out.data(), length);

    auto tailShareDb = [] (const std::vector<float>& x, const float* begin) {
        double tail = 0.0, all = 0.0;
        for (size_t i = 0; i < x.size(); ++i)
        {
            const double v = begin != nullptr ? begin[i] : x[i];
            all += v * v;
            tail += i >= 4800 ? v * v : 0.0;
        }
        return 10.0 * std::log10 (tail / all);
    };
    EXPECT_NEAR (tailShareDb (out, nullptr), tailShareDb (out, raw.data()), 3.0) << "the tail after 100 ms moved";
    EXPECT_NEAR (HrirEqualiser::onsetOf (out.data(), length), HrirEqualiser::onsetOf (raw.data(), length), 0.5);
    const double mids = Spectrum::bandDb (out.data(), length, rate, 500.0, 1000.0);
    for (double hz : { 63.0, 125.0, 250.0 }) // the raw: -16 dB at 63 Hz
        EXPECT_NEAR (Spectrum::thirdOctaveDb (out.data(), length, rate, hz), mids, 3.0) << hz << " Hz";
}
