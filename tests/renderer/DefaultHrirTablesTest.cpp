// The five built-in HRIR tables as generated into resources/ (tools/hrir-tables): layout, scaling, timing, the
// near ear against the far ear, and the gain across the rate families.

#include "renderer/DefaultHrirTables.h"
#include "renderer/HrirSet.h"
#include "renderer/SofaLoader.h"
#include "support/MagnitudeResponse.h"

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
constexpr double measuredRate = 44100.0;
constexpr int frontCentre = 2;
constexpr int left = 0;
constexpr int right = 1;
// The set the tables are made from (tools/hrir-tables), installed with Debian's libmysofa1.
constexpr const char* kemarPath = "/usr/share/libmysofa/MIT_KEMAR_normal_pinna.sofa";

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

// Against the raw KEMAR measurements the tables are made from: per speaker the interaural time difference (by
// the onsets) within one sample at 44.1 kHz, and the octave-band level differences from 500 Hz to 8 kHz within
// 1 dB. Both ears of a direction get the same correction, so these are the cues the low-frequency extension and
// the minimum-phase rebuild could damage.
TEST (DefaultHrirTables, EqualisationKeepsTheInterauralCuesOfTheRawMeasurements)
{
    const auto& table = measuredTable();
    ASSERT_FALSE (table.samples.empty()) << "resources/hrir_44100.bin is missing or not 32768 bytes";

    const SofaLoadResult loaded = SofaLoader::loadInProcess (kemarPath);
    ASSERT_TRUE (loaded.loaded()) << loaded.failureReason;
    const SofaData& kemar = loaded.data;
    ASSERT_EQ (kemar.sampleRate, 44100u);
    const int n = kemar.irLength;
    for (int s = 0; s < numSpeakers; ++s)
    {
        SCOPED_TRACE ("speaker " + std::to_string (s));
        int found = -1;
        for (int m = 0; m < kemar.measurementCount; ++m)
            if (kemar.elevation[m] == 0.0f && kemar.azimuth[m] == static_cast<float> (HrirSet::speakerAzimuths[s]))
                found = m;
        ASSERT_GE (found, 0);
        const float* rawLeft = kemar.ir.data() + static_cast<size_t> (2 * found) * static_cast<size_t> (n);
        const float* rawRight = rawLeft + n;
        const float* leftIr = table.response (0, s);
        const float* rightIr = table.response (1, s);

        EXPECT_NEAR (Spectrum::onsetSamples (rightIr, tableLength) - Spectrum::onsetSamples (leftIr, tableLength),
                     Spectrum::onsetSamples (rawRight, n) - Spectrum::onsetSamples (rawLeft, n), 1.0);
        for (double hz : { 500.0, 1000.0, 2000.0, 4000.0, 8000.0 })
            EXPECT_NEAR (Spectrum::octaveDifferenceDb (leftIr, rightIr, tableLength, measuredRate, hz),
                         Spectrum::octaveDifferenceDb (rawLeft, rawRight, n, measuredRate, hz), 1.0)
                << hz << " Hz";
    }
}

// The dense set for head tracking against the same raw measurements, direction by direction in the file's order:
// the same positions, the interaural cues kept as in the tables, and the eight speakers' entries equal to the
// 44.1 kHz table (the same equalisation, so turning onto a loudspeaker's direction changes nothing) and, resampled
// as the engine does, equal to the 48 kHz table within float rounding.
TEST (DefaultHrirTables, DenseSetIsEqualisedAsTheTables)
{
    const auto& table = measuredTable();
    const auto table48 = loadTable (48000);
    ASSERT_FALSE (table.samples.empty() || table48.samples.empty());
    const SofaLoadResult loaded = SofaLoader::loadInProcess (kemarPath);
    ASSERT_TRUE (loaded.loaded()) << loaded.failureReason;
    const SofaData& kemar = loaded.data;
    ASSERT_EQ (kemar.measurementCount, DefaultHrirTables::denseDirectionCount);
    const int n = kemar.irLength;
    const float* directions = DefaultHrirTables::denseDirections();
    const float* dense = DefaultHrirTables::denseResponses();
    const auto dense48 = HrirSet::defaultDenseResponses (48000.0, tableLength);
    ASSERT_EQ (dense48.size(), (size_t) kemar.measurementCount * numEars * tableLength);

    double worstItd = 0.0, worstIld = 0.0, worst48 = 0.0;
    int speakersFound = 0;
    for (int m = 0; m < kemar.measurementCount; ++m)
    {
        SCOPED_TRACE ("measurement " + std::to_string (m));
        ASSERT_NEAR (directions[2 * m], std::fmod (kemar.azimuth[m] + 360.0f, 360.0f), 1e-4f);
        ASSERT_EQ (directions[2 * m + 1], kemar.elevation[m]);
        const float* rawLeft = kemar.ir.data() + static_cast<size_t> (2 * m) * static_cast<size_t> (n);
        const float* rawRight = rawLeft + n;
        const float* leftIr = dense + static_cast<size_t> (2 * m) * tableLength;
        const float* rightIr = leftIr + tableLength;

        // The cues on every seventh direction, which passes through every ring but the pole: they are slow to measure.
        if (m % 7 == 0)
        {
            const double itd = Spectrum::onsetSamples (rightIr, tableLength) - Spectrum::onsetSamples (leftIr, tableLength)
                               - (Spectrum::onsetSamples (rawRight, n) - Spectrum::onsetSamples (rawLeft, n));
            worstItd = std::max (worstItd, std::abs (itd));
            for (double hz : { 500.0, 1000.0, 2000.0, 4000.0, 8000.0 })
                worstIld = std::max (worstIld, std::abs (Spectrum::octaveDifferenceDb (leftIr, rightIr, tableLength, measuredRate, hz)
                                                         - Spectrum::octaveDifferenceDb (rawLeft, rawRight, n, measuredRate, hz)));
        }

        for (int s = 0; s < numSpeakers; ++s)
            if (directions[2 * m + 1] == 0.0f && directions[2 * m] == static_cast<float> (HrirSet::speakerAzimuths[s]))
            {
                ++speakersFound;
                for (int e = 0; e < numEars; ++e)
                    for (int i = 0; i < tableLength; ++i)
                    {
                        ASSERT_NEAR (table.response (e, s)[i], dense[(static_cast<size_t> (2 * m + e)) * tableLength + static_cast<size_t> (i)], 1e-6f)
                            << where (e, s) << " sample " << i;
                        worst48 = std::max (worst48, (double) std::abs (table48.response (e, s)[i]
                                                                        - dense48[(static_cast<size_t> (2 * m + e)) * tableLength + static_cast<size_t> (i)]));
                    }
            }
    }
    std::printf ("dense set against the raw file: worst ITD change %.2f samples, worst octave ILD change %.2f dB; "
                 "48 kHz against the table: largest difference %.2e\n", worstItd, worstIld, worst48);
    EXPECT_EQ (numSpeakers, speakersFound);
    EXPECT_LE (worstItd, 1.0);
    EXPECT_LE (worstIld, 1.0);
    EXPECT_LE (worst48, 1e-6);
}

// The front-centre response reaches down to 31.5 Hz: every third-octave band from 31.5 to 250 Hz within 3 dB of
// the 500 Hz - 1 kHz mean (the raw set: -18 dB at 31.5 Hz), at the measured rate and the resampled 48 kHz.
TEST (DefaultHrirTables, CentreResponseKeepsItsBass)
{
    for (int rate : { 44100, 48000 })
    {
        const auto table = loadTable (rate);
        ASSERT_FALSE (table.samples.empty()) << "hrir_" << rate << ".bin is missing or not 32768 bytes";
        for (int e = 0; e < numEars; ++e)
        {
            SCOPED_TRACE (std::to_string (rate) + " Hz, " + where (e, frontCentre));
            const float* r = table.response (e, frontCentre);
            const double mids = Spectrum::bandDb (r, tableLength, rate, 500.0, 1000.0);
            for (double hz : { 31.5, 40.0, 50.0, 63.0, 80.0, 100.0, 125.0, 160.0, 200.0, 250.0 })
                EXPECT_NEAR (Spectrum::thirdOctaveDb (r, tableLength, rate, hz), mids, 3.0) << hz << " Hz";
        }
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
// sound, so it is compared per 44.1 kHz sample; the sum of the samples is the gain at 0 Hz, which the
// low-frequency extension made that of the mid range.
TEST_P (ResampledHrirTable, KeepsTimingAndGainOfTheMeasuredRate)
{
    const int rate = GetParam();
    const auto table = loadTable (rate);
    const auto& measured = measuredTable();
    ASSERT_FALSE (table.samples.empty()) << "hrir_" << rate << ".bin is missing or not 32768 bytes";
    ASSERT_FALSE (measured.samples.empty());
    const double ratio = rate / measuredRate;

    for (int e = 0; e < numEars; ++e)
        for (int s = 0; s < numSpeakers; ++s)
        {
            SCOPED_TRACE (where (e, s));
            const float* r = table.response (e, s);
            const float* original = measured.response (e, s);

            EXPECT_NEAR (onsetOf (r) / ratio, onsetOf (original), 1.5) << "direct sound moved (resampler delay?)";
            EXPECT_NEAR (10.0 * std::log10 (energyOf (r) * ratio / energyOf (original)), 0.0, 0.5) << "gain changed";
            const double dcRatio = sumOf (r) / sumOf (original);
            ASSERT_GT (dcRatio, 0.0);
            EXPECT_NEAR (20.0 * std::log10 (dcRatio), 0.0, 1.0) << "gain at 0 Hz changed";
        }
}

INSTANTIATE_TEST_SUITE_P (OtherRates, ResampledHrirTable, ::testing::Values (48000, 88200, 96000, 192000));
