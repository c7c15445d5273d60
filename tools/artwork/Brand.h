#pragma once

#include <juce_graphics/juce_graphics.h>

/**
    The maker's marks, shared by the skins and the welcome card: a ring crossed by a quill (the "quill ring"),
    the lower-case wordmark "quillory", and the round emblem at the skins' bottom right.
    [generator thread] Drawing only.
*/
namespace Brand
{
const juce::Colour accent { 0xff5ec5da };   // the spat band's cyan
const juce::Colour ink { 0xfff2f4f5 };

/** Font of the given height set in the typeface the generator embeds. */
juce::Font font (float height, float kerning = 0.0f);
void setTypeface (juce::Typeface::Ptr roboto);

/** The quill ring centred on centre with outer radius radius; ringColour and quillColour fill its two parts,
    cutColour draws the quill's split (use the colour under the mark). */
void drawQuillRing (juce::Graphics& g, juce::Point<float> centre, float radius, juce::Colour ringColour,
                    juce::Colour quillColour, juce::Colour cutColour);

/** Mark plus wordmark, laid out in area (height drives the size). */
void drawLogo (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour wordColour, juce::Colour background);

/** The round emblem filling area (a square). */
void drawEmblem (juce::Graphics& g, juce::Rectangle<float> area);
} // namespace Brand
