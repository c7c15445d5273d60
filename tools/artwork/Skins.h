#pragma once

#include <juce_graphics/juce_graphics.h>

/**
    The five 500 x 380 skin pictures. All share one layout (header with logo and name, grey knob panel with captions,
    the dial under the spat view, the emblem); only the surface differs.
    [generator thread]
*/
namespace Skins
{
enum class Surface
{
    wood,
    beigeHexagons,
    brushedMetal,
    greenHexagons,
    goldHexagons
};

/** The whole skin, opaque RGB. */
juce::Image render (Surface surface);
} // namespace Skins
