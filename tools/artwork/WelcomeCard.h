#pragma once

#include <juce_graphics/juce_graphics.h>

/**
    The 220 x 280 welcome card (transparent around a white card with a soft shadow). The red panel holds the maker's
    mark, room for the title label (card y 75 to 99), a thin white rule at y 107 and a small picture of the eight
    virtual loudspeakers; the white strip below it leaves room for the link (card y 239 to 261).
    [generator thread]
*/
namespace WelcomeCard
{
juce::Image render();
}
