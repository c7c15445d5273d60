#pragma once

#include <juce_graphics/juce_graphics.h>

#include <string>
#include <vector>

class SpeakerRenderer;

/**
    A picture of the HRIRs a renderer applies: the magnitude responses (20 Hz - 20 kHz, log frequency, dB) of both
    ears of each virtual speaker in use, one panel per ear, a colour per speaker with a legend, and a title.

    Threads: [main thread]; reads the renderer's built-in table or its published SOFA bank, never while it plays.
*/
namespace ResponsePlot
{
struct Curve
{
    std::string name;                 // "C 0°", "R 30°", ...
    std::vector<float> response[2];   // [ear], at the plot's rate
};

/** The curves of the set the renderer would use: choice 1 the SOFA set (its published bank), otherwise the
    built-in table selected for the rate. Speakers in the order of the bearings, clockwise from the front. */
std::vector<Curve> curvesOf (SpeakerRenderer& renderer, int choice);

/** Magnitude in dB of a response at a frequency (direct transform). */
double magnitudeDb (const std::vector<float>& response, double rate, double hz);

/** Draws the curves into a width x height image. */
juce::Image draw (const std::vector<Curve>& curves, double rate, const std::string& title, int width = 1400,
                  int height = 1000);

/** Draws and writes a PNG; false with a reason when the file cannot be written. */
bool write (const juce::File& file, const std::vector<Curve>& curves, double rate, const std::string& title,
            std::string& error);
} // namespace ResponsePlot
