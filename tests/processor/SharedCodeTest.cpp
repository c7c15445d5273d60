// The shared code target carries JUCE's FLAC and Ogg Vorbis formats on Debian's codec libraries: programs that link
// it (the command-line renderer) read and write those files.

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

// Encodes a two-channel sine buffer into memory with each codec, decodes it back and checks the
// channel count, the sample rate, the length and the largest per-sample error on each channel.
// Each case supplies a factory for its format, the bit depth to write and the error it allows:
// FLAC at 24 bits must come back almost exactly, while lossy Vorbis is allowed 0.05. The writer
// sits in its own scope so it is destroyed, and finishes the stream, before the encoded block is
// read.
TEST (SharedCode, FlacAndOggFilesRoundTripThroughTheSystemCodecs)
{
    struct Case
    {
        const char* what;
        std::function<std::unique_ptr<juce::AudioFormat>()> make;
        int bits;
        float tolerance;
    };

    const Case cases[] {
        { "FLAC, 24 bits", [] { return std::make_unique<juce::FlacAudioFormat>(); }, 24, 1.0e-6f },
        { "Ogg Vorbis", [] { return std::make_unique<juce::OggVorbisAudioFormat>(); }, 16, 0.05f },
    };

    juce::AudioBuffer<float> original (2, 4800);

    // Channel c is a half-scale sine stepping 0.01·(c+1) radians per sample, so the two channels
    // differ and never clip; for example, sample 100 of channel 1 is 0.5·sin(2.0).
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < original.getNumSamples(); ++i)
            original.setSample (c, i, 0.5f * std::sin (0.01f * static_cast<float> ((c + 1) * i)));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto format = c.make();
        juce::MemoryBlock encoded;

        {
            auto* stream = new juce::MemoryOutputStream (encoded, false);
            // Passes the highest quality option index, or 0 when the format lists none; on success
            // the writer owns the stream.
            std::unique_ptr<juce::AudioFormatWriter> writer (format->createWriterFor (stream, 48000.0, 2, c.bits, {}, std::max (0, format->getQualityOptions().size() - 1)));
            ASSERT_NE (writer, nullptr);
            ASSERT_TRUE (writer->writeFromAudioSampleBuffer (original, 0, original.getNumSamples()));
        }

        ASSERT_GT (encoded.getSize(), 0u);
        std::unique_ptr<juce::AudioFormatReader> reader (
            format->createReaderFor (new juce::MemoryInputStream (encoded, false), true));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->numChannels, 2u);
        EXPECT_EQ (reader->sampleRate, 48000.0);
        // At least the written length is required, since a decoder may pad its last block.
        ASSERT_GE (reader->lengthInSamples, original.getNumSamples());

        juce::AudioBuffer<float> decoded (2, original.getNumSamples());
        // The two trues read the reader's left and right channels into the buffer's two channels.
        ASSERT_TRUE (reader->read (&decoded, 0, original.getNumSamples(), 0, true, true));

        for (int ch = 0; ch < 2; ++ch)
        {
            float largest = 0.0f;

            for (int i = 0; i < original.getNumSamples(); ++i)
                largest = std::max (largest, std::abs (decoded.getSample (ch, i) - original.getSample (ch, i)));

            EXPECT_LT (largest, c.tolerance) << "channel " << ch;
        }
    }
}
