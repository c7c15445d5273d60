#pragma once

#include <juce_graphics/juce_graphics.h>

/**
    Small transparent icons: the 22 x 22 gear and the two 10 x 13 padlocks (open grey, closed blue).
    Each is drawn eight times larger and box-filtered down, which keeps tiny shapes crisp and even.
    [generator thread]
*/
namespace Icons
{
juce::Image gear();
juce::Image padlock (bool closed);
} // namespace Icons
