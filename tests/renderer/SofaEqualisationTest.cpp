// HRIR EQ for SOFA sets: "Off" keeps the file's responses exactly; "Diffuse-field" equalises them and brings real
// sets to the level of the built-in set (pink-noise 5.1 renders within 2 dB).

#include "renderer/SpeakerRenderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
const std::string sofaFolder = ORVALINTH_TEST_DATA "/sofa/";

// The bank's spectra, all partitions in use.
std::vector<float> bankContents (HrirSet& set)
{
    const FilterBank* bank = set.sofaFilters.acquire();
    if (bank == nullptr)
        return {};
    std::vector<float> out;
    for (int ear = 0; ear < 2; ++ear)
        for (int speaker = 0; speaker < 8; ++speaker)
            for (int p = 0; p < bank->partitionCount; ++p)
                out.insert (out.end(), bank->spectrum (ear, speaker, p), bank->spectrum (ear, speaker, p) + FilterBank::spectrumFloats);
    return out;
}

// Pink noise (Kellet's filter on white noise), one independent channel per seed.
std::vector<float> pinkNoise (size_t length, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<double> white (-1.0, 1.0);
    double b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
    std::vector<float> out (length);
    for (auto& v : out)
    {
        const double w = white (rng);
        b0 = 0.99886 * b0 + w * 0.0555179;
        b1 = 0.99332 * b1 + w * 0.0750759;
        b2 = 0.96900 * b2 + w * 0.1538520;
        b3 = 0.86650 * b3 + w * 0.3104856;
        b4 = 0.55000 * b4 + w * 0.5329522;
        b5 = -0.7616 * b5 - w * 0.0168980;
        v = static_cast<float> (0.05 * (b0 + b1 + b2 + b3 + b4 + b5 + b6 + w * 0.5362));
        b6 = w * 0.115926;
    }
    return out;
}

// Level of a 5.1 pink-noise render, both ears, dB; the first second (the filters' start) left out.
double renderLevelDb (SpeakerRenderer& r, int choice, int rate)
{
    constexpr int channels = 6, block = 512;
    const size_t length = static_cast<size_t> (3 * rate);
    std::vector<std::vector<float>> in;
    for (int c = 0; c < channels; ++c)
        in.push_back (pinkNoise (length, 100u + static_cast<unsigned> (c)));
    std::vector<float> left (block), right (block);
    r.selectHrirSet (choice);
    double energy = 0.0;
    for (size_t pos = 0; pos + block <= length; pos += block)
    {
        const float* inputs[channels];
        for (int c = 0; c < channels; ++c)
            inputs[c] = in[static_cast<size_t> (c)].data() + pos;
        float* outputs[2] { left.data(), right.data() };
        r.process (inputs, outputs, channels, 2, block);
        if (pos >= static_cast<size_t> (rate))
            for (int i = 0; i < block; ++i)
                energy += static_cast<double> (left[static_cast<size_t> (i)]) * left[static_cast<size_t> (i)]
                          + static_cast<double> (right[static_cast<size_t> (i)]) * right[static_cast<size_t> (i)];
    }
    return 10.0 * std::log10 (energy);
}
} // namespace

TEST (SofaEqualisation, OffKeepsTheFileResponsesExactlyAndDiffuseFieldChangesThem)
{
    HrirSet set;
    ASSERT_EQ (HrirSet::eqOff, set.sofaEq());
    ASSERT_EQ (0, set.loadSofa ((sofaFolder + "LISTEN_1002_IRC_1002_C_HRIR.sofa").c_str()));
    const auto off = bankContents (set);
    ASSERT_FALSE (off.empty());

    // What the design's path gives: the picked pair, transformed as it is.
    FrameTransform transform;
    float frame[PartitionedConvolver::fftLength] {};
    std::vector<float> spectrum (FilterBank::spectrumFloats);
    set.pickPair (HrirSet::speakerAzimuths[6], 0, 1.0f, HrirSet::pairLength);
    std::copy (set.pairScratch.get(), set.pairScratch.get() + PartitionedConvolver::frameLength, frame);
    transform.forward (frame, spectrum.data());
    const size_t speaker6 = static_cast<size_t> (6 * 1) * FilterBank::spectrumFloats; // one partition per speaker
    for (size_t k = 0; k < spectrum.size(); ++k)
        ASSERT_EQ (spectrum[k], off[speaker6 + k]) << k;

    EXPECT_EQ (0, set.setSofaEq (HrirSet::eqDiffuseField));
    const auto equalised = bankContents (set);
    ASSERT_EQ (off.size(), equalised.size());
    EXPECT_NE (off, equalised);

    EXPECT_EQ (0, set.setSofaEq (HrirSet::eqOff));
    EXPECT_EQ (off, bankContents (set)) << "back to Off gives the file's responses bit for bit";
}

TEST (SofaEqualisation, DiffuseFieldRealSetsPlayAtTheLevelOfTheBuiltInSet)
{
    // The measured sets of the test data and the set the built-in tables come from (Debian's libmysofa1), plus
    // the pulse set. tester2.sofa is left out: a reader test whose delays are the measurement's index (up to 1249
    // samples), not a measured set.
    struct Row
    {
        std::string path;
        int rate;
    };
    const Row rows[] = { { sofaFolder + "CIPIC_subject_003_hrir_final.sofa", 44100 },
                         { sofaFolder + "LISTEN_1002_IRC_1002_C_HRIR.sofa", 48000 },
                         { sofaFolder + "Pulse.sofa", 48000 },
                         { "/usr/share/libmysofa/MIT_KEMAR_normal_pinna.sofa", 44100 } };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.path);
        auto r = std::make_unique<SpeakerRenderer> (0);
        r->setSpeakerLayout (1);
        r->setMasterGain (1.0f);
        r->setAngle (0.0f); // a new renderer stays silent until the placement arrives
        r->setWidth (1.0f);
        r->setInputLayout (2); // L R C LFE Lsr Rsr
        r->prepare (row.rate);
        r->setHrirEq (HrirSet::eqDiffuseField);
        ASSERT_EQ (0, r->loadSofa (row.path.c_str()));
        ASSERT_EQ (row.rate, r->sofaSampleRate());

        const double builtIn = renderLevelDb (*r, 0, row.rate);
        const double sofa = renderLevelDb (*r, 1, row.rate);
        EXPECT_NEAR (sofa, builtIn, 2.0);
        std::printf ("%s: %+.2f dB against the built-in set\n", row.path.c_str(), sofa - builtIn);
    }
}
