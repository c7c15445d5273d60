/*
 * Builds and draws the response plot of the HRIRs a renderer applies. curvesOf() collects an
 * impulse response per ear for each of the seven ring speakers, either copied from the built-in
 * table or rebuilt by inverse-transforming each partition of the published SOFA bank.
 * magnitudeDb() evaluates a direct transform at one frequency. draw() lays out a title, two
 * stacked panels for the left and right ear with log-frequency and dB grids, one stroked curve per
 * speaker and a legend. write() encodes the image as PNG and hands the bytes to OutputFile.
 */
#include "cli/ResponsePlot.h"

#include "cli/OutputFile.h"
#include "renderer/FrameTransform.h"
#include "renderer/PartitionedConvolver.h"
#include "renderer/SpeakerRenderer.h"

#include <cmath>

namespace
{
constexpr double pi = 3.14159265358979323846;
// The x axis always spans 20 Hz to 20 kHz. Curves stop at the lower of 20 kHz and half the rate,
// and the y axis clamps values to the range -40 to +20 dB.
constexpr double lowHz = 20.0, highHz = 20000.0;
constexpr double topDb = 20.0, bottomDb = -40.0;

// The speakers the standard ring uses, by bearing clockwise (90 = right), with their names.
struct RingSpeaker
{
    int speaker;
    const char* name;
};
// `speaker` is the renderer's speaker index. The order of this array sets both the order of the
// curves and their colours.
const RingSpeaker ring[] = { { 2, "C 0\xc2\xb0" },     { 1, "R 30\xc2\xb0" },   { 7, "R 90\xc2\xb0" },
                             { 5, "R 120\xc2\xb0" },   { 4, "L 240\xc2\xb0" },  { 6, "L 270\xc2\xb0" },
                             { 0, "L 330\xc2\xb0" } };

// Curve c takes colour c modulo the array size, in both the panels and the legend.
const juce::Colour colours[] = { juce::Colour (0xff1f77b4), juce::Colour (0xffd62728), juce::Colour (0xff2ca02c),
                                 juce::Colour (0xffff7f0e), juce::Colour (0xff9467bd), juce::Colour (0xff8c564b),
                                 juce::Colour (0xffe377c2) };
} // namespace

namespace ResponsePlot
{
std::vector<Curve> curvesOf (SpeakerRenderer& renderer, int choice)
{
    constexpr int frame = PartitionedConvolver::frameLength;
    std::vector<Curve> curves;
    // A null bank, either because choice is not 1 or because nothing is published, makes both ears
    // read the built-in table.
    const FilterBank* bank = choice == 1 ? renderer.hrirSet.sofaFilters.acquire() : nullptr;
    FrameTransform transform;
    std::vector<float> samples (FrameTransform::fftSize);
    for (const auto& r : ring)
    {
        Curve curve;
        curve.name = r.name;
        for (int ear = 0; ear < 2; ++ear)
        {
            auto& out = curve.response[ear];
            if (bank == nullptr)
            {
                // The table is stored as [ear][speaker][tableLength]. For example, ear 1 and
                // speaker 2 start at (numSpeakers + 2) * tableLength.
                const float* table = renderer.hrirSet.defaultTable + (ear * HrirSet::numSpeakers + r.speaker) * HrirSet::tableLength;
                out.assign (table, table + HrirSet::tableLength);
                continue;
            }
            // Each partition holds 512 taps, zero-padded to the transform's 1024.
            for (int p = 0; p < bank->partitionCount; ++p)
            {
                // The inverse is unscaled, hence the division by fftSize. Only the first `frame`
                // samples of each partition are kept, and partitions are appended in order, so the
                // response holds partitionCount * frame taps.
                transform.inverse (bank->spectrum (ear, r.speaker, p), samples.data());
                for (int i = 0; i < frame; ++i)
                    out.push_back (samples[(size_t) i] / (float) FrameTransform::fftSize);
            }
        }
        curves.push_back (std::move (curve));
    }
    return curves;
}

double magnitudeDb (const std::vector<float>& response, double rate, double hz)
{
    // w is in radians per sample; 1 kHz at 48 kHz gives about 0.1309. The sums form the transform
    // at w, and 10 log10 of the power equals 20 log10 of the magnitude. The 1e-20 floor, which is
    // -200 dB, avoids the log of zero.
    const double w = 2.0 * pi * hz / rate;
    double re = 0.0, im = 0.0;
    for (size_t n = 0; n < response.size(); ++n)
    {
        re += response[n] * std::cos (w * (double) n);
        im -= response[n] * std::sin (w * (double) n);
    }
    return 10.0 * std::log10 (std::max (re * re + im * im, 1e-20));
}

juce::Image draw (const std::vector<Curve>& curves, double rate, const std::string& title, int width, int height)
{
    juce::Image image (juce::Image::RGB, width, height, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colours::white);

    const float margin = 70.0f, legendWidth = 150.0f, titleHeight = 50.0f;
    g.setColour (juce::Colours::black);
    g.setFont (22.0f);
    g.drawText (title, juce::Rectangle<float> (0.0f, 8.0f, (float) width, titleHeight - 8.0f),
                juce::Justification::centred);

    // With the default 1400 x 1000 image, each panel is (1000 - 50 - 140) / 2 = 405 high and 1400
    // - 140 - 150 = 1110 wide.
    const float panelHeight = ((float) height - titleHeight - 2.0f * margin) / 2.0f;
    const float plotWidth = (float) width - 2.0f * margin - legendWidth;
    const double topHz = std::min (highHz, rate / 2.0);
    // The log mapping puts 20 Hz at the left margin and 20 kHz at the right edge. For example, 2
    // kHz lies two thirds across, at 70 + 740 = 810.
    auto xOf = [&] (double hz) { return margin + plotWidth * (float) (std::log (hz / lowHz) / std::log (highHz / lowHz)); };

    for (int ear = 0; ear < 2; ++ear)
    {
        // The left-ear panel starts at y = 60 and the right-ear panel at 60 + 405 + 70 = 535.
        const juce::Rectangle<float> panel (margin, titleHeight + (float) ear * (panelHeight + margin) + 10.0f,
                                            plotWidth, panelHeight);
        // +20 dB maps to the panel's top and -40 dB to its bottom. Values outside that range are
        // pinned to the edge.
        auto yOf = [&] (double db) {
            const double clamped = std::clamp (db, bottomDb, topDb);
            return panel.getY() + panel.getHeight() * (float) ((topDb - clamped) / (topDb - bottomDb));
        };

        g.setFont (14.0f);
        for (double hz : { 20.0, 50.0, 100.0, 200.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0, 20000.0 })
        {
            g.setColour (juce::Colours::lightgrey);
            g.drawVerticalLine ((int) xOf (hz), panel.getY(), panel.getBottom());
            g.setColour (juce::Colours::black);
            const auto label = hz >= 1000.0 ? juce::String (hz / 1000.0) + "k" : juce::String (hz);
            g.drawText (label, juce::Rectangle<float> (xOf (hz) - 30.0f, panel.getBottom() + 4.0f, 60.0f, 18.0f),
                        juce::Justification::centredTop);
        }
        // Grid lines are drawn every 10 dB from -40 to +20, with the 0 dB line darker. The steps
        // are exact in double, so the equality test holds.
        for (double db = bottomDb; db <= topDb; db += 10.0)
        {
            g.setColour (db == 0.0 ? juce::Colours::grey : juce::Colours::lightgrey);
            g.drawHorizontalLine ((int) yOf (db), panel.getX(), panel.getRight());
            g.setColour (juce::Colours::black);
            g.drawText (juce::String ((int) db) + " dB", juce::Rectangle<float> (0.0f, yOf (db) - 9.0f, margin - 6.0f, 18.0f),
                        juce::Justification::centredRight);
        }
        g.setColour (juce::Colours::black);
        g.drawRect (panel, 1.0f);
        g.setFont (16.0f);
        g.drawText (ear == 0 ? "Left ear" : "Right ear", panel.reduced (8.0f), juce::Justification::topLeft);

        for (size_t c = 0; c < curves.size(); ++c)
        {
            juce::Path path;
            constexpr int points = 600;
            for (int i = 0; i <= points; ++i)
            {
                // There are 601 log-spaced points from 20 Hz to topHz. Each runs a full direct
                // transform, so the cost per curve and ear is 601 times the response length.
                const double hz = lowHz * std::pow (topHz / lowHz, (double) i / points);
                const auto point = juce::Point<float> (xOf (hz), yOf (magnitudeDb (curves[c].response[ear], rate, hz)));
                if (i == 0)
                    path.startNewSubPath (point);
                else
                    path.lineTo (point);
            }
            g.setColour (colours[c % std::size (colours)]);
            g.strokePath (path, juce::PathStrokeType (1.6f));
        }
    }

    g.setFont (16.0f);
    for (size_t c = 0; c < curves.size(); ++c)
    {
        // Legend rows are spaced 26 pixels apart, to the right of the panels.
        const float y = titleHeight + 20.0f + 26.0f * (float) c;
        const float x = (float) width - legendWidth - margin / 2.0f;
        g.setColour (colours[c % std::size (colours)]);
        g.fillRect (juce::Rectangle<float> (x, y + 7.0f, 28.0f, 4.0f));
        g.setColour (juce::Colours::black);
        g.drawText (juce::String::fromUTF8 (curves[c].name.c_str()), juce::Rectangle<float> (x + 36.0f, y, 110.0f, 18.0f),
                    juce::Justification::centredLeft);
    }
    return image;
}

bool write (const juce::File& file, const std::vector<Curve>& curves, double rate, const std::string& title,
            std::string& error)
{
    // The image uses draw()'s default 1400 x 1000 size.
    const auto image = draw (curves, rate, title);
    juce::MemoryOutputStream bytes;
    juce::PNGImageFormat png;
    if (! png.writeImageToStream (image, bytes))
    {
        error = "cannot encode the plot";
        return false;
    }
    // OutputFile::writeBytes supplies the reason when the file cannot be written.
    return OutputFile::writeBytes (file, bytes.getData(), bytes.getDataSize(), error);
}
} // namespace ResponsePlot
