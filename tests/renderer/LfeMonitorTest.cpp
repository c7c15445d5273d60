// The LFE channel as a monitoring system plays it: low-passed, 10 dB above the centre channel at low frequencies,
// in time with it and on both ears; "Rear source" and "Off" around it.

#include "renderer/BlockPath.h"
#include "renderer/SpeakerRenderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr int channels51 = 6, centreChannel = 2, lfeChannel = 3;   // L R C LFE Lsr Rsr, the renderer's layout 2

struct Render
{
    std::vector<float> ears[2];
};

std::unique_ptr<SpeakerRenderer> makeRenderer (double rate, int lfeMode, const std::string& sofa = {})
{
    auto r = std::make_unique<SpeakerRenderer> (0);
    BlockPath::configure (*r);
    r->setInputLayout (2);
    r->setAngle (0.0f);   // a new renderer stays silent until the placement arrives
    r->setWidth (1.0f);
    r->setLfeMode (lfeMode);
    r->prepare (rate);
    r->hrirSet.setSofaEq (HrirSet::eqDiffuseField);   // the default for new instances
    if (! sofa.empty())
    {
        EXPECT_EQ (r->loadSofa (sofa.c_str()), 0) << sofa;
    }
    r->selectHrirSet (sofa.empty() ? 0 : 1);
    return r;
}

// Renders the 5.1 input in blocks of the given sizes (repeated), switching the LFE mode to switchTo at sample
// switchAt (a block boundary is put there).
Render render (SpeakerRenderer& r, const std::vector<std::vector<float>>& in, std::vector<int> blocks,
               int switchAt = -1, int switchTo = 0)
{
    const int length = (int) in[0].size();
    Render out;
    out.ears[0].resize ((size_t) length);
    out.ears[1].resize ((size_t) length);
    size_t b = 0;
    for (int pos = 0; pos < length;)
    {
        if (pos == switchAt)
            r.setLfeMode (switchTo);
        int n = std::min (blocks[b++ % blocks.size()], length - pos);
        if (switchAt > pos && switchAt < pos + n)
            n = switchAt - pos;
        const float* inputs[channels51];
        for (int c = 0; c < channels51; ++c)
            inputs[c] = in[(size_t) c].data() + pos;
        float* outputs[2] { out.ears[0].data() + pos, out.ears[1].data() + pos };
        r.process (inputs, outputs, channels51, 2, n);
        pos += n;
    }
    return out;
}

std::vector<std::vector<float>> sineOn (int channel, double frequency, double rate, int length)
{
    std::vector<std::vector<float>> in (channels51, std::vector<float> ((size_t) length, 0.0f));
    for (int i = 0; i < length; ++i)
        in[(size_t) channel][(size_t) i] = (float) (0.1 * std::sin (2.0 * pi * frequency * i / rate));
    return in;
}

// Complex amplitude of one frequency over whole periods of the second half of a signal.
std::complex<double> toneAt (const std::vector<float>& x, double frequency, double rate)
{
    const int period = (int) std::lround (rate / frequency);
    const int periods = (int) (x.size() / 2) / period;
    const int start = (int) x.size() - periods * period;
    std::complex<double> sum;
    for (int i = start; i < (int) x.size(); ++i)
        sum += (double) x[(size_t) i] * std::polar (1.0, -2.0 * pi * frequency * i / rate);
    return sum * (2.0 / (periods * period));
}

double decibels (double ratio) { return 20.0 * std::log10 (ratio); }

double largestStep (const std::vector<float>& x, size_t from)
{
    double step = 0.0;
    for (size_t i = std::max<size_t> (from, 1); i < x.size(); ++i)
        step = std::max (step, (double) std::abs (x[i] - x[i - 1]));
    return step;
}
} // namespace

TEST (LfeMonitor, SixtyHertzTenDecibelsAboveTheCentreInTimeWithItAndLowPassed)
{
    struct Row
    {
        double rate;
        std::string sofa;
    };
    const std::vector<Row> rows { { 44100.0, "" },
                                  { 48000.0, "" },
                                  { 44100.0, ORVALINTH_TEST_DATA "/sofa/CIPIC_subject_003_hrir_final.sofa" } };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (std::to_string (row.rate) + " " + (row.sofa.empty() ? "built-in" : row.sofa));
        const int length = (int) row.rate * 2;

        auto centre = makeRenderer (row.rate, LfeMonitor::monitor, row.sofa);
        const auto c = render (*centre, sineOn (centreChannel, 60.0, row.rate, length), { 512 });
        auto lfe = makeRenderer (row.rate, LfeMonitor::monitor, row.sofa);
        const auto l = render (*lfe, sineOn (lfeChannel, 60.0, row.rate, length), { 512 });
        auto high = makeRenderer (row.rate, LfeMonitor::monitor, row.sofa);
        const auto h = render (*high, sineOn (lfeChannel, 500.0, row.rate, length), { 512 });

        for (int ear = 0; ear < 2; ++ear)
        {
            const auto cTone = toneAt (c.ears[ear], 60.0, row.rate);
            const auto lTone = toneAt (l.ears[ear], 60.0, row.rate);
            ASSERT_GT (std::abs (cTone), 1.0e-4);
            EXPECT_NEAR (decibels (std::abs (lTone) / std::abs (cTone)), 10.0, 0.5) << "ear " << ear;

            const double lag = std::arg (lTone / cTone) / (2.0 * pi * 60.0) * row.rate;   // samples, + = earlier
            EXPECT_LE (std::abs (lag), 1.0) << "ear " << ear;

            EXPECT_LE (decibels (std::abs (toneAt (h.ears[ear], 500.0, row.rate)) / std::abs (lTone)), -30.0);
        }
        EXPECT_EQ (l.ears[0], l.ears[1]);   // no HRIR colouring, no image: the same signal on both ears
    }
}

TEST (LfeMonitor, OffDropsTheChannelAndRearGetsOutOfTheWayOfThePlainRender)
{
    const double rate = 48000.0;
    const int length = 24000;
    std::mt19937 rng (7);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
    std::vector<std::vector<float>> lfeOnly (channels51, std::vector<float> ((size_t) length, 0.0f));
    for (auto& v : lfeOnly[lfeChannel])
        v = noise (rng);

    auto off = makeRenderer (rate, LfeMonitor::off);
    const auto o = render (*off, lfeOnly, { 333, 1024 });
    for (int ear = 0; ear < 2; ++ear)
        EXPECT_TRUE (std::all_of (o.ears[ear].begin(), o.ears[ear].end(), [] (float v) { return v == 0.0f; }));

    // A renderer that has been monitoring and is switched to rear after a silence renders exactly as one that was
    // always in rear mode: the monitor leaves nothing behind and adds nothing.
    std::vector<std::vector<float>> all (channels51, std::vector<float> ((size_t) length, 0.0f));
    for (auto& channel : all)
        for (auto& v : channel)
            v = noise (rng);
    const int silence = (int) rate;   // the low-pass decays to exact zeros and the delay line empties
    std::vector<std::vector<float>> played (channels51, std::vector<float> ((size_t) (2 * length + silence), 0.0f));
    for (int c = 0; c < channels51; ++c)
    {
        std::copy (all[(size_t) c].begin(), all[(size_t) c].end(), played[(size_t) c].begin());
        std::copy (all[(size_t) c].begin(), all[(size_t) c].end(), played[(size_t) c].begin() + length + silence);
    }

    auto plain = makeRenderer (rate, LfeMonitor::rear);
    const auto reference = render (*plain, played, { 512 });
    ASSERT_GT (std::abs (reference.ears[0].back()) + std::abs (reference.ears[1].back()), 0.0f);
    auto switched = makeRenderer (rate, LfeMonitor::monitor);
    const auto result = render (*switched, played, { 512 }, length + silence / 2, LfeMonitor::rear);
    for (int ear = 0; ear < 2; ++ear)
        EXPECT_TRUE (std::equal (reference.ears[ear].begin() + length + silence, reference.ears[ear].end(),
                                 result.ears[ear].begin() + length + silence));
}

TEST (LfeMonitor, SwitchingGlidesWithoutAClickAndDoesNotDependOnBlockSizes)
{
    const double rate = 48000.0;
    const int length = 48000, switchAt = 20000;
    const auto in = sineOn (lfeChannel, 60.0, rate, length);

    auto rearOnly = makeRenderer (rate, LfeMonitor::rear);
    const auto r = render (*rearOnly, in, { 512 });
    auto monitorOnly = makeRenderer (rate, LfeMonitor::monitor);
    const auto m = render (*monitorOnly, in, { 512 });

    auto oneSize = makeRenderer (rate, LfeMonitor::rear);
    const auto a = render (*oneSize, in, { 512 }, switchAt, LfeMonitor::monitor);
    auto randomSizes = makeRenderer (rate, LfeMonitor::rear);
    const auto b = render (*randomSizes, in, { 1, 77, 4096, 512, 13, 8192, 640 }, switchAt, LfeMonitor::monitor);

    for (int ear = 0; ear < 2; ++ear)
    {
        EXPECT_EQ (a.ears[ear], b.ears[ear]);

        // A glide mixes the two steady renders: its steps stay within theirs plus the glide's own share, where a
        // hard switch would jump by the difference of the two.
        const size_t settled = (size_t) rate / 2;
        const auto peak = [&] (const std::vector<float>& x) {
            return (double) *std::max_element (x.begin() + (long) settled, x.end(),
                                               [] (float p, float q) { return std::abs (p) < std::abs (q); });
        };
        const double bound = largestStep (r.ears[ear], settled) + largestStep (m.ears[ear], settled)
                             + (std::abs (peak (r.ears[ear])) + std::abs (peak (m.ears[ear]))) / LfeMonitor::glideLength;
        EXPECT_LE (largestStep (a.ears[ear], settled), bound * 1.01);
        EXPECT_GT (std::abs (peak (r.ears[ear]) - peak (m.ears[ear])), 4.0 * bound);   // a hard switch would show
    }
}

TEST (LfeMonitor, LowPassIsTheLinkwitzRileyOfBassManagementAtEveryRate)
{
    // Levels of the monitored LFE against its 30 Hz level: -6 dB at the 120 Hz cutoff, 24 dB per octave above.
    struct Row
    {
        double frequency, lowestDb, highestDb;
    };
    const std::vector<Row> rows { { 60.0, -0.6, 0.0 }, { 120.0, -6.3, -5.7 }, { 480.0, -60.0, -46.0 } };
    for (const double rate : { 44100.0, 96000.0, 192000.0 })
    {
        SCOPED_TRACE (rate);
        const int length = (int) rate;
        auto reference = makeRenderer (rate, LfeMonitor::monitor);
        const double base = std::abs (toneAt (render (*reference, sineOn (lfeChannel, 30.0, rate, length), { 512 }).ears[0],
                                              30.0, rate));
        for (const auto& row : rows)
        {
            auto r = makeRenderer (rate, LfeMonitor::monitor);
            const auto out = render (*r, sineOn (lfeChannel, row.frequency, rate, length), { 512 });
            const double level = decibels (std::abs (toneAt (out.ears[0], row.frequency, rate)) / base);
            EXPECT_GE (level, row.lowestDb) << row.frequency << " Hz";
            EXPECT_LE (level, row.highestDb) << row.frequency << " Hz";
        }
    }
}
