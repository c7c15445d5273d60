#pragma once

#include <juce_graphics/juce_graphics.h>

/**
    Knob film strips: 127 frames of 70 x 70 stacked top to bottom (70 x 8890). Frame f shows the pointer at
    -135 + 270 * f / 126 degrees from straight up, so frame 0 points lower left, 63 up and 126 lower right.
    [generator thread]
*/
namespace KnobStrips
{
constexpr int frameSize = 70, frameCount = 127;

/** Light metal knob with a fixed marker above it; drawn whole, frame by floor. */
juce::Image silver();
/** Dark knob with a blue arc growing from empty to full; drawn inside a 5-pixel margin. */
juce::Image blue();
/** The blue knob with its arc and pointer in grey (locked). */
juce::Image grey();
} // namespace KnobStrips
