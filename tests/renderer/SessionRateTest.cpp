// HRIR sets at the session's rate: the interaural time difference and the level of the stereo left speaker stay
// those of the set's own rate at every session rate, for the built-in set and for SOFA sets.

#include "renderer/HrirResampling.h"
#include "renderer/SpeakerRenderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <string>
#include <vector>

namespace
{
    // One frame of renderer latency, trimmed off the output together with settle.
    constexpr int latency = 512;
    constexpr int settle = 4096;   // the panner's gains glide in from zero

    // Left- and right-ear responses plus the rate they were rendered at, which measure needs for
    // its frequency axis.
    struct EarResponses
    {
        std::vector<float> left, right;
        double rate;
    };

    // The stereo left channel's ear responses (speaker at 30 degrees) at a session rate, through the renderer.
    EarResponses renderLeftSpeaker (double rate, const std::string& sofaPath = {}, int eq = HrirSet::eqOff)
    {
        auto r = std::make_unique<SpeakerRenderer> (0);
        r->setAngle (0.0f);
        r->setWidth (1.0f);
        r->setSpeakerLayout (1);
        r->setMasterGain (4.0f);
        r->setInputLayout (1);
        // prepare sets the session rate before the EQ choice, the SOFA load and the set selection.
        r->prepare (rate);
        r->setHrirEq (eq);
        if (! sofaPath.empty())
        {
            // A return of 0 is the success the test expects.
            EXPECT_EQ (0, r->loadSofa (sofaPath.c_str()));
        }
        // Set 0 is the built-in set and set 1 the loaded file.
        r->selectHrirSet (sofaPath.empty() ? 0 : 1);

        // At 48000 Hz this is 960 + 2048 = 3008 samples.
        const int length = (int) std::ceil (0.02 * rate) + 2048;   // room for 20 ms of response
        const size_t total = (size_t) (settle + latency + length);
        std::vector<float> input (total, 0.0f), silent (total, 0.0f), left (total), right (total);
        // One unit impulse on input 0 after the panner's gains have settled.
        input.at (settle) = 1.0f;
        for (size_t pos = 0; pos < total; pos += 512)
        {
            const int n = (int) std::min<size_t> (512, total - pos);
            const float* in[2] = { input.data() + pos, silent.data() + pos };
            float* out[2] = { left.data() + pos, right.data() + pos };
            // Two inputs and two outputs, in 512-sample blocks, with the last block shorter.
            r->process (in, out, 2, 2, n);
        }
        // Drops settle + latency samples, so each returned response starts where the impulse
        // entered.
        return { { left.begin() + settle + latency, left.end() }, { right.begin() + settle + latency, right.end() }, rate };
    }

    // Sums x[n] * e^(-j2 pi f n / rate) at a single frequency in double precision.
    std::complex<double> dtft (const std::vector<float>& x, double frequency, double rate)
    {
        std::complex<double> sum;
        const std::complex<double> step = std::polar (1.0, -2.0 * M_PI * frequency / rate);
        std::complex<double> phasor (1.0, 0.0);
        for (float v : x)
        {
            sum += (double) v * phasor;
            // The phasor advances by one sample's rotation each step.
            phasor *= step;
        }
        return sum;
    }

    struct Cues
    {
        double itd;          // seconds, left ear's lag behind the right ear
        double levelLeft;    // dB, left ear's mean power 500 Hz - 1 kHz
    };

    // Interaural cross-correlation below 1.5 kHz, evaluated at any lag (1 us steps) from the spectra, so the
    // result does not depend on the rate's sample grid.
    Cues measure (const EarResponses& e)
    {
        // 300 bins at 5 Hz spacing, from 5 to 1500 Hz.
        constexpr double step = 5.0, top = 1500.0;
        std::vector<double> frequencies;
        std::vector<std::complex<double>> cross;
        double power = 0.0;
        int bands = 0;
        for (double f = step; f <= top; f += step)
        {
            const auto l = dtft (e.left, f, e.rate), r = dtft (e.right, f, e.rate);
            frequencies.push_back (f);
            // The cross-spectrum L times conj(R); its phase holds the interaural delay at each
            // frequency.
            cross.push_back (l * std::conj (r));
            // 101 bins from 500 to 1000 Hz feed the level figure.
            if (f >= 500.0 && f <= 1000.0)
            {
                power += std::norm (l);
                ++bands;
            }
        }

        double bestLag = 0.0, best = -1.0e300;
        // Tries every lag from -1 to +1 ms and keeps the one whose phase-shifted cross-spectrum
        // has the largest real sum, which is the cross-correlation peak.
        for (int us = -1000; us <= 1000; ++us)
        {
            const double lag = us * 1.0e-6;
            double value = 0.0;
            for (size_t k = 0; k < cross.size(); ++k)
                value += (cross[k] * std::polar (1.0, 2.0 * M_PI * frequencies[k] * lag)).real();
            if (value > best)
            {
                best = value;
                bestLag = lag;
            }
        }
        // Mean power per bin in dB.
        return { bestLag, 10.0 * std::log10 (power / bands) };
    }

    // The folder comes from a macro defined at build time.
    const std::string sofaFolder = ORVALINTH_TEST_DATA "/sofa/";
}

TEST (SessionRate, BuiltInSetKeepsItsCuesAtEveryRate)
{
    // The built-in set rendered at 44100 Hz is the reference.
    const Cues reference = measure (renderLeftSpeaker (44100.0));
    EXPECT_GT (std::abs (reference.itd), 100.0e-6) << "a speaker at 30 degrees has an ITD";

    // Each rate must keep the reference ITD within 20 us and the left level within 0.5 dB.
    for (double rate : { 22050.0, 32000.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0, 384000.0 })
    {
        SCOPED_TRACE (rate);
        const Cues cues = measure (renderLeftSpeaker (rate));
        EXPECT_NEAR (cues.itd * 1.0e6, reference.itd * 1.0e6, 20.0);
        EXPECT_NEAR (cues.levelLeft, reference.levelLeft, 0.5);
    }
}

TEST (SessionRate, SofaSetKeepsItsOwnRateCuesAtOtherRates)
{
    struct Case
    {
        const char* file;
        int eq;
        double ownRate;
        std::vector<double> otherRates;
    };
    // Diffuse-field equalises at the file's rate, before resampling.
    const Case cases[] { { "LISTEN_1002_IRC_1002_C_HRIR.sofa", HrirSet::eqOff, 48000.0, { 44100.0, 96000.0 } },
                         { "LISTEN_1002_IRC_1002_C_HRIR.sofa", HrirSet::eqDiffuseField, 48000.0, { 44100.0, 96000.0 } },
                         { "CIPIC_subject_003_hrir_final.sofa", HrirSet::eqOff, 44100.0, { 22050.0, 192000.0 } } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.file) + (c.eq == HrirSet::eqOff ? ", EQ off" : ", diffuse-field"));
        // The file rendered at its own rate is the reference for the other rates.
        const Cues own = measure (renderLeftSpeaker (c.ownRate, sofaFolder + c.file, c.eq));
        EXPECT_GT (std::abs (own.itd), 100.0e-6);
        for (double rate : c.otherRates)
        {
            SCOPED_TRACE (rate);
            const Cues cues = measure (renderLeftSpeaker (rate, sofaFolder + c.file, c.eq));
            EXPECT_NEAR (cues.itd * 1.0e6, own.itd * 1.0e6, 20.0);
            EXPECT_NEAR (cues.levelLeft, own.levelLeft, 0.5);
        }
    }
}

// A rate change rebuilds the loaded file's set from the file's responses; the set in use plays until the next
// selectHrirSet adopts the new one.
TEST (SessionRate, RateChangeRemakesTheSofaSetAndKeepsTheOldOneUntilAdopted)
{
    SpeakerRenderer r (0);
    r.setSpeakerLayout (1);
    r.prepare (48000.0);
    ASSERT_EQ (0, r.loadSofa ((sofaFolder + "LISTEN_1002_IRC_1002_C_HRIR.sofa").c_str()));
    // At the file's own rate the set reports 0 as its resampled rate and keeps the file's 512
    // samples.
    EXPECT_EQ (0, r.hrirSet.sofaResampledRate());
    EXPECT_EQ (512, r.hrirSet.sofaLengthInUse());
    r.selectHrirSet (1);
    std::vector<float> silence (1024, 0.0f), l (1024), rr (1024);
    const float* in[2] = { silence.data(), silence.data() };
    float* out[2] = { l.data(), rr.data() };
    r.process (in, out, 2, 2, 1024);
    const FilterBank* atOwnRate = r.convolver.activeFilters;
    // 512 samples fit in a single partition.
    EXPECT_EQ (1, atOwnRate->partitionCount);

    for (double rate : { 96000.0, 22050.0, 48000.0 })
    {
        SCOPED_TRACE (rate);
        // At 96000 Hz the set must become ceil(512 * 2) = 1024 samples, and at 22050 Hz
        // ceil(235.2) = 236.
        r.prepare (rate);
        EXPECT_EQ (rate == 48000.0 ? 0 : (int) rate, r.hrirSet.sofaResampledRate());
        EXPECT_EQ ((int) std::ceil (512 * rate / 48000.0), r.hrirSet.sofaLengthInUse());
        r.process (in, out, 2, 2, 1024);
        const FilterBank* playing = r.convolver.activeFilters;
        // The bank still playing is retired, not freed.
        EXPECT_EQ (1u, r.hrirSet.sofaFilters.retiredCount()) << "the bank in use is kept";

        // Selecting the set again adopts the rebuilt bank at the next process call.
        r.selectHrirSet (1);
        r.process (in, out, 2, 2, 1024);
        EXPECT_NE (playing, r.convolver.activeFilters);
        EXPECT_EQ (HrirSet::partitionCountFor ((int) std::ceil (512 * rate / 48000.0)), r.convolver.activePartitions);
        // collect must free the retired bank once the audio thread plays another one.
        r.hrirSet.sofaFilters.collect();
        EXPECT_EQ (0u, r.hrirSet.sofaFilters.retiredCount()) << "and freed once the audio thread left it";
    }
}

TEST (SessionRate, ResamplerPlacesTapsAtTheirTimeWithTheSameGain)
{
    struct Case
    {
        double from, to;
    };
    for (const auto& c : { Case { 44100.0, 48000.0 }, Case { 48000.0, 22050.0 }, Case { 44100.0, 384000.0 } })
    {
        SCOPED_TRACE (std::to_string (c.from) + " -> " + std::to_string (c.to));
        // A band-limited pulse (a smooth bump) at sample 100 of the input.
        std::vector<float> input (1000, 0.0f);
        // A cos-squared bump 41 samples wide, peaking at sample 100.
        for (int i = -20; i <= 20; ++i)
            input[(size_t) (100 + i)] = (float) std::pow (std::cos (M_PI * i / 42.0), 2.0);
        const long outLength = HrirResampling::resampledLength (1000, c.from, c.to, 100000);
        std::vector<float> output ((size_t) outLength);
        std::string error;
        ASSERT_TRUE (HrirResampling::resample (input.data(), 1, 1000, c.from, c.to, output.data(), outLength, error));

        double sumIn = 0.0, sumOut = 0.0, moment = 0.0;
        for (float v : input)
            sumIn += v;
        for (long i = 0; i < outLength; ++i)
        {
            sumOut += output[(size_t) i];
            moment += (double) i * output[(size_t) i];
        }
        EXPECT_NEAR (sumOut, sumIn, 1.0e-3 * sumIn) << "same DC gain";
        // The output's centroid, taken in seconds, must sit at 100 / from within 0.05 output
        // samples.
        EXPECT_NEAR (moment / sumOut / c.to, 100.0 / c.from, 0.05 / c.to) << "no delay";
    }

    // Rates 47 Hz apart count as the same rate, 49 Hz apart do not, and zero rates never match.
    EXPECT_TRUE (HrirResampling::sameRate (48000.0, 48047.0));
    EXPECT_FALSE (HrirResampling::sameRate (48000.0, 48049.0));
    EXPECT_FALSE (HrirResampling::sameRate (0.0, 0.0));
    EXPECT_FALSE (HrirResampling::canResample (100.0, 48000.0));
    const std::vector<float> in (10, 1.0f);
    std::vector<float> out (10, 1.0f);
    std::string error;
    // A failed resample must report an error and leave the output zeroed.
    EXPECT_FALSE (HrirResampling::resample (in.data(), 1, 10, 100.0, 48000.0, out.data(), 10, error));
    EXPECT_FALSE (error.empty());
    EXPECT_EQ (std::vector<float> (10, 0.0f), out);
}
