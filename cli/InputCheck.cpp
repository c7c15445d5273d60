/*
 * Finds how many frames a truncated WAV or AIFF file really holds by reading its chunk headers
 * directly. findSampleData walks to the data or SSND chunk, and framesPresent divides the bytes
 * after it by the frame size. Any case it cannot confirm falls back to the reader's length.
 */
#include "cli/InputCheck.h"

#include <algorithm>
#include <cstring>
#include <fstream>

namespace
{
uint32_t read32 (const unsigned char* p, bool bigEndian)
{
    // AIFF sizes are big-endian and WAV sizes little-endian.
    return bigEndian ? (uint32_t) p[0] << 24 | (uint32_t) p[1] << 16 | (uint32_t) p[2] << 8 | (uint32_t) p[3]
                     : (uint32_t) p[3] << 24 | (uint32_t) p[2] << 16 | (uint32_t) p[1] << 8 | (uint32_t) p[0];
}

// Where the sample data starts and how many bytes the header announces, by walking the chunks; false when the
// file is not a plain RIFF WAV or AIFF (RF64 is left to the reader).
bool findSampleData (std::ifstream& in, int64_t fileSize, int64_t& start, int64_t& announced)
{
    unsigned char head[12];
    if (! in.read (reinterpret_cast<char*> (head), sizeof (head)))
        return false;
    const bool wav = std::memcmp (head, "RIFF", 4) == 0 && std::memcmp (head + 8, "WAVE", 4) == 0;
    const bool aiff = std::memcmp (head, "FORM", 4) == 0
                      && (std::memcmp (head + 8, "AIFF", 4) == 0 || std::memcmp (head + 8, "AIFC", 4) == 0);
    if (! wav && ! aiff)
        return false;

    // Each chunk starts with a 4-byte id and a 32-bit size, which is why at + 8 must fit in the
    // file.
    for (int64_t at = 12; at + 8 <= fileSize;)
    {
        unsigned char chunk[16];
        in.seekg (at);
        if (! in.read (reinterpret_cast<char*> (chunk), 8))
            return false;
        const int64_t size = read32 (chunk + 4, aiff);
        if (wav && std::memcmp (chunk, "data", 4) == 0)
        {
            start = at + 8;
            announced = size;
            return true;
        }
        if (aiff && std::memcmp (chunk, "SSND", 4) == 0)
        {
            // The SSND body begins with a 4-byte offset and a 4-byte block size before the
            // samples.
            if (! in.read (reinterpret_cast<char*> (chunk + 8), 8))
                return false;
            const int64_t offset = read32 (chunk + 8, true);
            start = at + 16 + offset;
            // The chunk size counts those 8 bytes and the offset as well as the samples.
            announced = size - 8 - offset;
            return true;
        }
        // Chunks are padded to an even length, so a chunk of size 7 at 12 puts the next one at 12
        // + 8 + 7 + 1 = 28.
        at += 8 + size + (size & 1);
    }
    return false;
}
} // namespace

int64_t InputCheck::framesPresent (const juce::File& file, const juce::AudioFormatReader& reader)
{
    const int64_t frameBytes = (int64_t) reader.numChannels * (int64_t) (reader.bitsPerSample / 8);
    if (frameBytes <= 0 || reader.lengthInSamples <= 0)
        return reader.lengthInSamples;

    std::ifstream in (file.getFullPathName().toStdString(), std::ios::binary);
    const int64_t fileSize = file.getSize();
    int64_t start = 0, announced = 0;
    // The announced size must match the reader's length, so a header the reader interprets
    // differently is left to the reader.
    if (! in || ! findSampleData (in, fileSize, start, announced) || announced / frameBytes != reader.lengthInSamples)
        return reader.lengthInSamples;
    // For 2 channels at 16 bits, frameBytes is 4, and a 1044-byte file with data at 44 gives 250
    // frames; the clamp stops chunks after the samples from raising the count.
    return std::clamp<int64_t> ((fileSize - start) / frameBytes, 0, reader.lengthInSamples);
}
