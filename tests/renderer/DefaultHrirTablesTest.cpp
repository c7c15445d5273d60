// The five built-in HRIR tables as generated into resources/ (tools/hrir-tables): layout, scaling, timing, the
// near ear against the far ear, and the gain across the rate families.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
constexpr int numEars = 2;
constexpr int numSpeakers = 8;
constexpr int tableLength = 512;
constexpr int measuredLength = 256;
constexpr double measuredRate = 44100.0;
constexpr int frontCentre = 2;
constexpr int left = 0;
constexpr int right = 1;

// [ear][speaker][sample], 2 x 8 x 512 floats; empty when the file is missing or has the wrong size.
struct HrirTable
{
    std::vector<float> samples;

    const float* response (int ear, int speaker) const
    {
        return samples.data() + static_cast<size_t> (ear * numSpeakers + speaker) * tableLength;
    }
};

HrirTable loadTable (int rate)
{
    const auto path = std::filesystem::path (ORVALINTH_TEST_DATA "/../../resources/hrir_" + std::to_string (rate)
                                             + ".bin")
                          .lexically_normal();
    std::ifstream stream (path, std::ios::binary);
    const std::vector<unsigned char> bytes ((std::istreambuf_iterator<char> (stream)), std::istreambuf_iterator<char>());
    HrirTable table;
    if (bytes.size() != static_cast<size_t> (numEars * numSpeakers * tableLength) * 4)
        return table;
    table.samples.resize (bytes.size() / 4);
    for (size_t i = 0; i < table.samples.size(); ++i)
    {
        const std::uint32_t bits = std::uint32_t (bytes[4 * i]) | std::uint32_t (bytes[4 * i + 1]) << 8
                                   | std::uint32_t (bytes[4 * i + 2]) << 16 | std::uint32_t (bytes[4 * i + 3]) << 24;
        std::memcpy (&table.samples[i], &bits, 4);
    }
    return table;
}

double energyOf (const float* r)
{
    double sum = 0.0;
    for (int i = 0; i < tableLength; ++i)
        sum += static_cast<double> (r[i]) * static_cast<double> (r[i]);
    return sum;
}

double sumOf (const float* r)
{
    double sum = 0.0;
    for (int i = 0; i < tableLength; ++i)
        sum += static_cast<double> (r[i]);
    return sum;
}

int peakIndexOf (const float* r)
{
    return static_cast<int> (std::max_element (r, r + tableLength, [] (float a, float b) { return std::abs (a) < std::abs (b); }) - r);
}

// The arrival of the direct sound: the first sample reaching a tenth of the largest magnitude.
int onsetOf (const float* r)
{
    const float threshold = 0.1f * std::abs (r[peakIndexOf (r)]);
    return static_cast<int> (std::find_if (r, r + tableLength, [threshold] (float v) { return std::abs (v) >= threshold; }) - r);
}

std::string where (int ear, int speaker)
{
    return "ear " + std::to_string (ear) + ", speaker " + std::to_string (speaker);
}

const HrirTable& measuredTable()
{
    static const HrirTable table = loadTable (static_cast<int> (measuredRate));
    return table;
}
} // namespace

TEST (DefaultHrirTables, MeasuredRateTableHas256SampleResponsesAndUnitFrontCentreEnergyPerEar)
{
    const auto& table = measuredTable();
    ASSERT_FALSE (table.samples.empty()) << "resources/hrir_44100.bin is missing or not 32768 bytes";

    EXPECT_NEAR (energyOf (table.response (left, frontCentre)), 1.0, 1e-5);
    EXPECT_NEAR (energyOf (table.response (right, frontCentre)), 1.0, 1e-5);

    for (int e = 0; e < numEars; ++e)
        for (int s = 0; s < numSpeakers; ++s)
        {
            SCOPED_TRACE (where (e, s));
            const float* r = table.response (e, s);
            EXPECT_EQ (std::count (r + measuredLength, r + tableLength, 0.0f), tableLength - measuredLength)
                << "samples 256 to 511 must be zero";
            EXPECT_TRUE (std::any_of (r + measuredLength - 16, r + measuredLength, [] (float v) { return v != 0.0f; }))
                << "the response must run to sample 255";
        }
}

//==============================================================================
class DefaultHrirTableAtRate : public ::testing::TestWithParam<int>
{
};

TEST_P (DefaultHrirTableAtRate, DirectSoundComesEarlyAndTheNearEarLeads)
{
    const int rate = GetParam();
    const auto table = loadTable (rate);
    ASSERT_FALSE (table.samples.empty()) << "hrir_" << rate << ".bin is missing or not 32768 bytes";
    const double ratio = rate / measuredRate;

    ASSERT_TRUE (std::all_of (table.samples.begin(), table.samples.end(), [] (float v) { return std::isfinite (v); }));
    for (int e = 0; e < numEars; ++e)
        for (int s = 0; s < numSpeakers; ++s)
        {
            SCOPED_TRACE (where (e, s));
            const float* r = table.response (e, s);
            EXPECT_GT (energyOf (r) * ratio, 0.01) << "every speaker, the unused rear one too, has a response";
            EXPECT_LT (peakIndexOf (r) / ratio, 60.0) << "peak later than the first few dozen samples at 44.1 kHz";
        }

    // Azimuths counterclockwise: speakers 0 (30), 4 (120) and 6 (90) lie on the left, 1, 5 and 7 on the right.
    struct Lateral
    {
        int speaker, nearEar;
    };
    const Lateral laterals[] = { { 0, left }, { 1, right }, { 4, left }, { 5, right }, { 6, left }, { 7, right } };
    for (const auto& row : laterals)
    {
        SCOPED_TRACE ("speaker " + std::to_string (row.speaker));
        const float* nearEar = table.response (row.nearEar, row.speaker);
        const float* farEar = table.response (1 - row.nearEar, row.speaker);
        EXPECT_GT (10.0 * std::log10 (energyOf (nearEar) / energyOf (farEar)), 6.0) << "near ear not louder";
        EXPECT_LT (onsetOf (nearEar), onsetOf (farEar)) << "near ear does not hear it first";
    }
}

INSTANTIATE_TEST_SUITE_P (AllRates, DefaultHrirTableAtRate, ::testing::Values (44100, 48000, 88200, 96000, 192000));

//==============================================================================
class ResampledHrirTable : public ::testing::TestWithParam<int>
{
};

// Each response keeps the timing and the gain of its 44.1 kHz original. Energy grows with the rate for the same
// sound, so it is compared per 44.1 kHz sample. The sum of the samples (the gain at 0 Hz) is compared where the
// table holds the whole 256-sample original: at 96 and 192 kHz the 512-sample cut ends earlier, and this measured
// set has almost no output at 0 Hz (its running sum keeps crossing zero), so a shorter response has another sum.
TEST_P (ResampledHrirTable, KeepsTimingAndGainOfTheMeasuredRate)
{
    const int rate = GetParam();
    const auto table = loadTable (rate);
    const auto& measured = measuredTable();
    ASSERT_FALSE (table.samples.empty()) << "hrir_" << rate << ".bin is missing or not 32768 bytes";
    ASSERT_FALSE (measured.samples.empty());
    const double ratio = rate / measuredRate;
    const bool holdsWholeResponse = measuredLength * ratio <= tableLength + 0.5;

    for (int e = 0; e < numEars; ++e)
        for (int s = 0; s < numSpeakers; ++s)
        {
            SCOPED_TRACE (where (e, s));
            const float* r = table.response (e, s);
            const float* original = measured.response (e, s);

            EXPECT_NEAR (onsetOf (r) / ratio, onsetOf (original), 1.5) << "direct sound moved (resampler delay?)";
            EXPECT_NEAR (10.0 * std::log10 (energyOf (r) * ratio / energyOf (original)), 0.0, 0.5) << "gain changed";
            if (holdsWholeResponse)
            {
                const double dcRatio = sumOf (r) / sumOf (original);
                ASSERT_GT (dcRatio, 0.0);
                EXPECT_NEAR (20.0 * std::log10 (dcRatio), 0.0, 1.0) << "gain at 0 Hz changed";
            }
        }
}

INSTANTIATE_TEST_SUITE_P (OtherRates, ResampledHrirTable, ::testing::Values (48000, 88200, 96000, 192000));
