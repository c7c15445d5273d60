/*
 * Writes a render's two channels through a framework audio writer into a hidden temporary file
 * beside the target, then renames it onto the target once all data has reached the file. open()
 * picks the format and bit depth and builds the writer over a stream that the writer then owns.
 * write() measures peak and over-range samples before handing each span to the writer. commit()
 * closes the writer, patches 32-bit WAV headers in place and renames. Every failure path goes
 * through abandon(), which the destructor also calls, so only a committed file survives.
 */
#include "cli/OutputFile.h"

#include "cli/CommandLine.h"

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <unistd.h>

namespace
{
// Reads errno as the call just before left it, so no other system call may come between that call
// and this one.
std::string systemReason()
{
    return std::strerror (errno);
}

// rename(2) replaces a file atomically and refuses to replace a folder.
bool renameOnto (const juce::File& from, const juce::File& to, std::string& error)
{
    // On failure the temporary file stays for the caller to delete, and the error names the target
    // rather than the temporary name.
    if (std::rename (from.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8()) == 0)
        return true;
    error = "cannot write " + to.getFullPathName().toStdString() + ": " + systemReason();
    return false;
}
// Reads four bytes as an unsigned value, least significant first, which is how RIFF stores its
// sizes.
uint32_t littleEndian32 (const unsigned char* p)
{
    return (uint32_t) p[0] | (uint32_t) p[1] << 8 | (uint32_t) p[2] << 16 | (uint32_t) p[3] << 24;
}

// Stores the low bytes of value, least significant first; bytes 2 writes a 16-bit field and bytes
// 4 a 32-bit one.
void putLittleEndian (unsigned char* p, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        p[i] = (unsigned char) (value >> (8 * i));
}

// The framework writes a stereo float WAV with the 16-byte format chunk of integer PCM and no fact chunk, which
// readers warn about. Its header keeps a 52-byte JUNK chunk in front of the format chunk (room for a 64-bit
// header), so the same 84 bytes can hold a 38-byte JUNK chunk, the 18-byte float format chunk (with its extension
// size, 0) and the fact chunk (the number of frames) instead: the data chunk stays where it is. Files over 4 GiB,
// written as RF64 with the extensible format, are left alone.
bool writeFloatFormatAndFact (const juce::File& file, std::string& error)
{
    // Expected layout: RIFF header at 0 to 11, JUNK at 12 (8 + 52 bytes, ending at 72), fmt at 72
    // (8 + 16, ending at 96), data at 96. After the rewrite, JUNK spans 12 to 57, fmt 58 to 83 and
    // fact 84 to 95, so data still starts at 96.
    constexpr int junkAt = 12, oldFormatAt = 72, headerEnd = 96;
    std::fstream stream (file.getFullPathName().toStdString(), std::ios::in | std::ios::out | std::ios::binary);
    // The 96 header bytes plus the data chunk's id and size, which give the frame count.
    unsigned char header[headerEnd + 8];
    if (! stream.read (reinterpret_cast<char*> (header), sizeof (header)))
        return (error = "cannot rewrite the WAV header"), false;
    // RF64 means the file outgrew 4 GiB; that counts as success and the file is left unchanged.
    if (std::memcmp (header, "RF64", 4) == 0)
        return true;
    // Only the exact layout above is patched, and any other is refused rather than shifted; format
    // tag 3 is IEEE float, so an integer file is never rewritten.
    if (std::memcmp (header, "RIFF", 4) != 0 || std::memcmp (header + 8, "WAVE", 4) != 0
        || std::memcmp (header + junkAt, "JUNK", 4) != 0 || littleEndian32 (header + junkAt + 4) != 52
        || std::memcmp (header + oldFormatAt, "fmt ", 4) != 0 || littleEndian32 (header + oldFormatAt + 4) != 16
        || header[oldFormatAt + 8] != 3 || std::memcmp (header + headerEnd, "data", 4) != 0)
        return (error = "unexpected WAV header layout"), false;

    unsigned char format[16]; // format tag, channels, rate, bytes per second, block align, bits: unchanged
    std::memcpy (format, header + oldFormatAt + 8, sizeof (format));
    const uint32_t blockAlign = (uint32_t) (format[12] | format[13] << 8);
    // Frames are data size divided by block align: 800 data bytes at 8 bytes per stereo float
    // frame give 100. A zero block align writes 0 instead of dividing.
    const uint32_t frames = blockAlign > 0 ? littleEndian32 (header + headerEnd + 4) / blockAlign : 0;

    unsigned char* p = header + junkAt;
    std::memcpy (p, "JUNK", 4);
    putLittleEndian (p + 4, 38, 4);
    std::memset (p + 8, 0, 38);
    // 46 is the 8-byte JUNK header plus 38 padding bytes, which lands on 58, where the new format
    // chunk starts.
    p += 46;
    std::memcpy (p, "fmt ", 4);
    putLittleEndian (p + 4, 18, 4);
    std::memcpy (p + 8, format, sizeof (format));
    putLittleEndian (p + 24, 0, 2); // no extension
    // 26 is 8 + 18, so fact starts at 84 and its 12 bytes end exactly at 96, in front of data.
    p += 26;
    std::memcpy (p, "fact", 4);
    putLittleEndian (p + 4, 4, 4);
    putLittleEndian (p + 8, frames, 4);

    // Only the first 96 bytes are written back; the data chunk's header and the audio are
    // untouched.
    stream.seekp (0);
    if (! stream.write (reinterpret_cast<const char*> (header), headerEnd) || ! stream.flush())
        return (error = "cannot rewrite the WAV header"), false;
    return true;
}
} // namespace

OutputFile::OutputFile (const juce::File& targetFile)
    : target (targetFile)
{
}

OutputFile::~OutputFile()
{
    // An uncommitted file is removed here, so an early return in the caller leaves nothing behind.
    abandon();
}

juce::File OutputFile::temporaryNameFor (const juce::File& target)
{
    // The process id and counter together keep names apart across jobs and processes: out.wav from
    // process 4242 gets .out.wav.partial-4242-0, then -1.
    static std::atomic<int> counter { 0 };
    const auto name = "." + target.getFileName() + ".partial-" + juce::String ((int) getpid()) + "-"
                      + juce::String (counter.fetch_add (1));
    return target.getSiblingFile (name);
}

bool OutputFile::open (double sampleRate, int bits, std::string& error)
{
    // A second open first drops any writer and temporary file left from the previous one.
    abandon();
    const auto targetName = target.getFullPathName().toStdString();
    if (target.isDirectory())
    {
        error = "cannot write " + targetName + ": it is a folder";
        return false;
    }

    kind = CommandLine::outputKind (targetName);
    // 0 picks 32-bit float for WAV and 24 bits for AIFF and FLAC.
    if (bits == 0)
        bits = kind == OutputKind::wav ? 32 : 24;
    bitsPerSample = bits;
    // Peak and clip count start over with each open.
    peak = 0.0f;
    clippedSamples = 0;

    temporary = temporaryNameFor (target);
    temporary.deleteFile(); // a stream would append to a leftover
    auto stream = std::make_unique<juce::FileOutputStream> (temporary);
    if (! stream->openedOk())
    {
        error = "cannot write " + targetName + ": " + stream->getStatus().getErrorMessage().toStdString();
        temporary = juce::File();
        return false;
    }

    std::unique_ptr<juce::AudioFormat> format;
    if (kind == OutputKind::flac)
        format = std::make_unique<juce::FlacAudioFormat>();
    else if (kind == OutputKind::aiff)
        format = std::make_unique<juce::AiffAudioFormat>();
    else
        format = std::make_unique<juce::WavAudioFormat>();

    // On success the writer takes over the stream; on failure the stream is still owned here.
    writer.reset (format->createWriterFor (stream.get(), sampleRate, 2, bits, {}, 0));
    if (writer == nullptr)
    {
        // Closes the stream before abandon() deletes its file.
        stream.reset();
        abandon();
        error = "cannot write " + targetName + ": " + format->getFormatName().toStdString() + " does not take "
                + std::to_string (bits) + "-bit samples at " + std::to_string ((long long) sampleRate) + " Hz";
        return false;
    }
    fileStream = stream.release(); // the writer owns it now
    return true;
}

bool OutputFile::write (const juce::AudioBuffer<float>& buffer, int startSample, int numSamples, std::string& error)
{
    // An empty span succeeds without touching the writer or the counters.
    if (numSamples <= 0)
        return true;
    // Measured before writing, on channels 0 and 1, each sample counted on its own: a frame of 1.2
    // and -1.5 adds 2 to the count and sets the peak to 1.5.
    for (int ch = 0; ch < 2; ++ch)
    {
        const float* samples = buffer.getReadPointer (ch, startSample);
        for (int i = 0; i < numSamples; ++i)
        {
            const float magnitude = std::abs (samples[i]);
            peak = std::max (peak, magnitude);
            clippedSamples += magnitude > 1.0f ? 1 : 0;
        }
    }
    // Also fails when open() did not succeed; the stream's status catches write errors that the
    // writer itself does not report.
    if (writer != nullptr && writer->writeFromAudioSampleBuffer (buffer, startSample, numSamples)
        && fileStream->getStatus().wasOk())
        return true;
    error = "cannot write " + target.getFullPathName().toStdString() + ": writing failed (disk full?)";
    return false;
}

bool OutputFile::commit (std::string& error)
{
    if (writer == nullptr)
    {
        error = "cannot write " + target.getFullPathName().toStdString() + ": not open";
        return false;
    }
    // Not every writer implements flush(); the stream's status tells whether the data reached the file.
    fileStream->flush();
    // Read before the writer is reset, because the reset destroys the stream.
    const bool written = fileStream->getStatus().wasOk();
    writer.reset(); // finishes the header in place and closes the file
    fileStream = nullptr;
    std::string reason;
    // Patched only after the writer has closed, so its own header finish cannot overwrite the
    // patch; a failed write skips this and is reported below.
    if (written && kind == OutputKind::wav && bitsPerSample == 32 && ! writeFloatFormatAndFact (temporary, reason))
    {
        abandon();
        error = "cannot write " + target.getFullPathName().toStdString() + ": " + reason;
        return false;
    }
    if (! written)
    {
        abandon();
        error = "cannot write " + target.getFullPathName().toStdString() + ": writing failed (disk full?)";
        return false;
    }
    // renameOnto fills error itself.
    if (! renameOnto (temporary, target, error))
    {
        abandon();
        return false;
    }
    // Cleared so that a later abandon(), including the destructor's, deletes nothing.
    temporary = juce::File();
    return true;
}

void OutputFile::abandon()
{
    // The writer goes first because it owns and closes the stream; the file is deleted only after
    // that.
    writer.reset();
    fileStream = nullptr;
    if (temporary != juce::File())
        temporary.deleteFile();
    temporary = juce::File();
}

bool OutputFile::writeBytes (const juce::File& target, const void* data, size_t size, std::string& error)
{
    const auto targetName = target.getFullPathName().toStdString();
    const auto temporary = temporaryNameFor (target);
    bool ok = false;
    {
        juce::FileOutputStream stream (temporary);
        if (! stream.openedOk())
        {
            error = "cannot write " + targetName + ": " + stream.getStatus().getErrorMessage().toStdString();
            return false;
        }
        ok = stream.write (data, size);
        stream.flush();
        ok = ok && stream.getStatus().wasOk();
    }
    if (! ok)
    {
        temporary.deleteFile();
        error = "cannot write " + targetName + ": writing failed (disk full?)";
        return false;
    }
    if (! renameOnto (temporary, target, error))
    {
        temporary.deleteFile();
        return false;
    }
    return true;
}
