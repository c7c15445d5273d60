#include "editor/Spat.h"

#include "processor/PluginProcessor.h"

#include <cmath>

Pad::Pad (VellicorAudioProcessor& processorToUse) : processor (processorToUse) {}

void Pad::resized() {}

Spat::Spat (VellicorAudioProcessor& processorToUse) : Pad (processorToUse) {}

void Spat::mouseDown (const juce::MouseEvent& e)
{
    processor.beginParameterChangeGesture (VellicorAudioProcessor::widthParameter);
    processor.beginParameterChangeGesture (VellicorAudioProcessor::angleParameter);
    takeMousePosition (e.position);
}

void Spat::mouseDrag (const juce::MouseEvent& e) { takeMousePosition (e.position); }

void Spat::mouseUp (const juce::MouseEvent&)
{
    processor.endParameterChangeGesture (VellicorAudioProcessor::widthParameter);
    processor.endParameterChangeGesture (VellicorAudioProcessor::angleParameter);
}

void Spat::takeMousePosition (juce::Point<float> position)
{
    padX = juce::jlimit (0.0f, 1.0f, position.x / (float) getWidth());
    padY = juce::jlimit (0.0f, 1.0f, position.y / (float) getHeight());
    repaint();

    const auto x = (padX - 0.5f) * 2.0f;
    const auto y = (0.5f - padY) * 2.0f; // upwards positive

    auto angle = (juce::MathConstants<float>::halfPi - std::atan2 (y, x)) / juce::MathConstants<float>::twoPi;
    if (angle < 0.0f)
        angle += 1.0f;

    const auto width = widthLocked ? processor.getParameter (VellicorAudioProcessor::widthParameter)
                                   : juce::jlimit (0.0f, 1.0f, 1.0f - std::sqrt (x * x + y * y));

    processor.setParameterNotifyingHost (VellicorAudioProcessor::angleParameter, angle);
    processor.setParameterNotifyingHost (VellicorAudioProcessor::widthParameter, width);
}

void Spat::paint (juce::Graphics& g)
{
    const auto x = (padX - 0.5f) * 2.0f;
    const auto v = (padY - 0.5f) * 2.0f; // downwards positive
    const auto theta = std::atan2 (v, x);

    auto r = std::sqrt (x * x + v * v);
    if (widthLocked)
        r = 1.0f - processor.getParameter (VellicorAudioProcessor::widthParameter);
    r = juce::jmin (1.0f, r);

    // 2 pi at r = 0.1 falling linearly to 0.1 radian at r = 1.
    const auto sweep = (r - 0.1f) / -0.9f * 6.1831856f + 6.2831855f;
    const auto half = r < 0.1f ? juce::MathConstants<float>::pi : sweep / 2.0f;

    const auto centre = theta + juce::MathConstants<float>::halfPi;
    arcPath.clear();
    arcPath.addPieSegment (bandBounds[0], bandBounds[1], bandBounds[2], bandBounds[3], centre + half, centre - half,
                           bandInnerProportion);

    g.setColour (juce::Colour (0x5ec5daf6));
    g.strokePath (arcPath, juce::PathStrokeType (3.0f));
    g.setColour (juce::Colour (0xf65ec5da));
    g.fillPath (arcPath);
}
