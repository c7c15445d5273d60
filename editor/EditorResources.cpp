/*
 * Returns the editor's embedded images and font, each function naming one array from
 * EditorBinaryData. Every picture goes through one file-local helper, so all of them share the
 * same image-cache lookup.
 */
#include "editor/EditorResources.h"

#include "EditorBinaryData.h"

namespace EditorResources
{
namespace
{
// The lookup uses the data pointer, so a second call for the same array returns the cached image
// instead of decoding it again.
juce::Image cached (const char* data, int size) { return juce::ImageCache::getFromMemory (data, size); }
} // namespace

juce::Image skin (int index)
{
    // Any index outside 1..4 falls to the default case, so skin(0), skin(7) and skin(-1) all
    // return the same picture.
    switch (index)
    {
        case 1: return cached (EditorBinaryData::skin_beige_hexagons_jpg, EditorBinaryData::skin_beige_hexagons_jpgSize);
        case 2: return cached (EditorBinaryData::skin_brushed_metal_jpg, EditorBinaryData::skin_brushed_metal_jpgSize);
        case 3: return cached (EditorBinaryData::skin_green_hexagons_jpg, EditorBinaryData::skin_green_hexagons_jpgSize);
        case 4: return cached (EditorBinaryData::skin_gold_hexagons_jpg, EditorBinaryData::skin_gold_hexagons_jpgSize);
        default: return cached (EditorBinaryData::skin_wood_jpg, EditorBinaryData::skin_wood_jpgSize);
    }
}

juce::Image silverKnobStrip() { return cached (EditorBinaryData::knob_silver_png, EditorBinaryData::knob_silver_pngSize); }
juce::Image blueKnobStrip() { return cached (EditorBinaryData::knob_blue_png, EditorBinaryData::knob_blue_pngSize); }
juce::Image greyKnobStrip() { return cached (EditorBinaryData::knob_grey_png, EditorBinaryData::knob_grey_pngSize); }
juce::Image gear() { return cached (EditorBinaryData::gear_png, EditorBinaryData::gear_pngSize); }
juce::Image padlockOpen() { return cached (EditorBinaryData::padlock_open_png, EditorBinaryData::padlock_open_pngSize); }
juce::Image padlockClosed() { return cached (EditorBinaryData::padlock_closed_png, EditorBinaryData::padlock_closed_pngSize); }
juce::Image welcomeCard() { return cached (EditorBinaryData::welcome_card_png, EditorBinaryData::welcome_card_pngSize); }

// No caching happens here: every call makes a new Typeface from the bytes. The size is cast
// because the embedded size is an int.
juce::Typeface::Ptr robotoRegular()
{
    return juce::Typeface::createSystemTypefaceFor (EditorBinaryData::RobotoRegular_ttf,
                                                    (size_t) EditorBinaryData::RobotoRegular_ttfSize);
}
} // namespace EditorResources
