#pragma once

#include <juce_graphics/juce_graphics.h>

/**
    The editor's embedded pictures and typeface. Pictures come through the framework's image cache, keyed by the
    address of the embedded data, so each is decoded once and shared while the cache keeps it. A picture that fails
    to decode is an invalid (empty) image, which draws nothing.

    [message thread] The image cache is not meant for other threads.
*/
namespace EditorResources
{
/** Skin picture by index: 1 beige hexagons, 2 brushed metal, 3 pale green hexagons, 4 gold hexagons; 0 and every
    other value the wood grain. 500 x 380. */
juce::Image skin (int index);

/** Knob film strips, 70 x 8890: 127 frames of 70 x 70 stacked top to bottom. */
juce::Image silverKnobStrip();
juce::Image blueKnobStrip();
juce::Image greyKnobStrip();

juce::Image gear();          // 22 x 22
juce::Image padlockOpen();   // 10 x 13, grey
juce::Image padlockClosed(); // 10 x 13, blue
juce::Image welcomeCard();   // 220 x 280

/** A new typeface made from the embedded Roboto Regular font file. [any thread] */
juce::Typeface::Ptr robotoRegular();
} // namespace EditorResources
