#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <cstdint>

/**
    Checks of an input file that the framework's readers do not make.

    Threads: any; no state.
*/
namespace InputCheck
{
    /** The sample frames a WAV or AIFF file really holds: fewer than the reader's length when the file was cut
        short after its header was written (the reader would give silence for the rest). The reader's length for
        every other file, and for headers this check does not understand. */
    int64_t framesPresent (const juce::File& file, const juce::AudioFormatReader& reader);
}
