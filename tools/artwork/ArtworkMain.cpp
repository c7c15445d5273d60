// Draws every picture the editor embeds and writes it into a resources folder:
//   orvalinth-artwork <resources folder>
// The folder must already hold Roboto-Regular.ttf, which the pictures' text is set in.

#include "Brand.h"
#include "Icons.h"
#include "KnobStrips.h"
#include "Skins.h"
#include "WelcomeCard.h"

#include <juce_graphics/juce_graphics.h>

#include <iostream>

namespace
{
// Encodes by extension: files ending in jpg get JPEG at quality 0.93 on a 0 to 1 scale, and
// everything else gets PNG. Returns false when the file cannot be opened or the encoder fails.
bool write (const juce::File& file, const juce::Image& image)
{
    // JUCE's FileOutputStream writes after any existing content, so the old file is removed first
    // to keep a rerun from appending to it.
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (! out.openedOk())
        return false;

    if (file.hasFileExtension ("jpg"))
    {
        juce::JPEGImageFormat jpeg;
        jpeg.setQuality (0.93f);
        return jpeg.writeImageToStream (image, out);
    }
    juce::PNGImageFormat png;
    return png.writeImageToStream (image, out);
}
} // namespace

int main (int argc, char* argv[])
{
    if (argc != 2)
    {
        std::cerr << "usage: orvalinth-artwork <resources folder>\n";
        return 2;
    }
    // A relative argument resolves against the working directory; an absolute one is taken as it
    // stands.
    const juce::File folder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    const auto fontFile = folder.getChildFile ("Roboto-Regular.ttf");
    juce::MemoryBlock fontData;
    // An empty font file is refused as well as an unreadable one.
    if (! fontFile.loadFileAsData (fontData) || fontData.getSize() == 0)
    {
        std::cerr << "cannot read " << fontFile.getFullPathName() << "\n";
        return 1;
    }
    // Must happen before any picture is drawn, since Brand::font sets text in this typeface.
    Brand::setTypeface (juce::Typeface::createSystemTypefaceFor (fontData.getData(), fontData.getSize()));

    // Each file name's extension also picks its encoder in write.
    const std::pair<const char*, std::function<juce::Image()>> pictures[] = {
        { "skin_wood.jpg", [] { return Skins::render (Skins::Surface::wood); } },
        { "skin_beige_hexagons.jpg", [] { return Skins::render (Skins::Surface::beigeHexagons); } },
        { "skin_brushed_metal.jpg", [] { return Skins::render (Skins::Surface::brushedMetal); } },
        { "skin_green_hexagons.jpg", [] { return Skins::render (Skins::Surface::greenHexagons); } },
        { "skin_gold_hexagons.jpg", [] { return Skins::render (Skins::Surface::goldHexagons); } },
        { "knob_silver.png", [] { return KnobStrips::silver(); } },
        { "knob_blue.png", [] { return KnobStrips::blue(); } },
        { "knob_grey.png", [] { return KnobStrips::grey(); } },
        { "gear.png", [] { return Icons::gear(); } },
        { "padlock_open.png", [] { return Icons::padlock (false); } },
        { "padlock_closed.png", [] { return Icons::padlock (true); } },
        { "welcome_card.png", [] { return WelcomeCard::render(); } },
    };

    // Stops at the first file that cannot be written and exits with 1; files written before it
    // stay. A wrong argument count exits with 2.
    for (const auto& [name, draw] : pictures)
    {
        const auto file = folder.getChildFile (name);
        if (! write (file, draw()))
        {
            std::cerr << "cannot write " << file.getFullPathName() << "\n";
            return 1;
        }
        std::cout << "wrote " << file.getFullPathName() << "\n";
    }
    return 0;
}
