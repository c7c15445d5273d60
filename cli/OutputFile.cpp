#include "cli/OutputFile.h"

#include "cli/CommandLine.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace
{
std::string systemReason()
{
    return std::strerror (errno);
}

// rename(2) replaces a file atomically and refuses to replace a folder.
bool renameOnto (const juce::File& from, const juce::File& to, std::string& error)
{
    if (std::rename (from.getFullPathName().toRawUTF8(), to.getFullPathName().toRawUTF8()) == 0)
        return true;
    error = "cannot write " + to.getFullPathName().toStdString() + ": " + systemReason();
    return false;
}
} // namespace

OutputFile::OutputFile (const juce::File& targetFile)
    : target (targetFile)
{
}

OutputFile::~OutputFile()
{
    abandon();
}

juce::File OutputFile::temporaryNameFor (const juce::File& target)
{
    static std::atomic<int> counter { 0 };
    const auto name = "." + target.getFileName() + ".partial-" + juce::String ((int) getpid()) + "-"
                      + juce::String (counter.fetch_add (1));
    return target.getSiblingFile (name);
}

bool OutputFile::open (double sampleRate, int bits, std::string& error)
{
    abandon();
    const auto targetName = target.getFullPathName().toStdString();
    if (target.isDirectory())
    {
        error = "cannot write " + targetName + ": it is a folder";
        return false;
    }

    const bool flac = CommandLine::isFlacName (targetName);
    if (bits == 0)
        bits = flac ? 24 : 32;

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
    if (flac)
        format = std::make_unique<juce::FlacAudioFormat>();
    else
        format = std::make_unique<juce::WavAudioFormat>();

    writer.reset (format->createWriterFor (stream.get(), sampleRate, 2, bits, {}, 0));
    if (writer == nullptr)
    {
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
    if (numSamples <= 0)
        return true;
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
    const bool written = fileStream->getStatus().wasOk();
    writer.reset(); // finishes the header in place and closes the file
    fileStream = nullptr;
    if (! written)
    {
        abandon();
        error = "cannot write " + target.getFullPathName().toStdString() + ": writing failed (disk full?)";
        return false;
    }
    if (! renameOnto (temporary, target, error))
    {
        abandon();
        return false;
    }
    temporary = juce::File();
    return true;
}

void OutputFile::abandon()
{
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
