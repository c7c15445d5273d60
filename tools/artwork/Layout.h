#pragma once

#include <juce_graphics/juce_graphics.h>

/**
    Where the editor puts its controls in the 500 x 380 window. The skins are painted around these spots, so the
    values follow the editor's fixed child bounds (editor/VellicorAudioProcessorEditor.cpp).
*/
namespace Layout
{
constexpr int windowWidth = 500, windowHeight = 380, headerHeight = 30;
constexpr int logoWidth = 192; // the invisible welcome button covers the header's left 192 pixels

// Knob bounds; each knob has a 15-pixel value box below its rotary area.
const juce::Rectangle<int> angleKnob { 74, 87, 60, 77 };
const juce::Rectangle<int> widthKnob { 74, 165, 60, 77 };
const juce::Rectangle<int> gainKnob { 69, 255, 70, 87 };
constexpr int valueBoxHeight = 15;

const juce::Rectangle<int> spatView { 183, 54, 300, 300 };
const juce::Rectangle<int> emblem { 448, 336, 32, 32 };
const juce::Rectangle<int> gear { 461, 7, 18, 18 };
const juce::Rectangle<int> widthLock { 131, 212, 10, 13 };

/** Centre of a knob's rotary area. */
inline juce::Point<float> knobCentre (juce::Rectangle<int> knob)
{
    return knob.withTrimmedBottom (valueBoxHeight).toFloat().getCentre();
}

/** The spat view draws its band between radius 120.6 and 129 around its centre. */
inline juce::Point<float> dialCentre() { return spatView.toFloat().getCentre(); }
constexpr float bandOuterRadius = 129.0f, bandInnerRadius = 129.0f * 0.935f;
} // namespace Layout
