// orvalinth-test-signal: writes the signals that the demo and the benchmark render (32-bit float WAV).
//   orvalinth-test-signal demo OUT.wav                        5.1 noise burst stepping round the loudspeakers
//   orvalinth-test-signal noise CHANNELS SECONDS RATE OUT.wav independent noise on every channel

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// Deterministic noise in [-1, 1): the same file on every machine.
struct Noise
{
    uint32_t state = 0x12345678u;
    float next()
    {
        state = state * 1664525u + 1013904223u;
        return (float) (state >> 8) / 8388608.0f - 1.0f;
    }
};

void put16 (std::FILE* f, uint16_t v)
{
    unsigned char b[2] = { (unsigned char) v, (unsigned char) (v >> 8) };
    std::fwrite (b, 1, 2, f);
}

void put32 (std::FILE* f, uint32_t v)
{
    unsigned char b[4] = { (unsigned char) v, (unsigned char) (v >> 8), (unsigned char) (v >> 16), (unsigned char) (v >> 24) };
    std::fwrite (b, 1, 4, f);
}

// Speaker positions of the usual channel orders, so that other programs read the layout too.
uint32_t channelMaskFor (int channels)
{
    switch (channels)
    {
        case 1: return 0x4;
        case 2: return 0x3;
        case 6: return 0x3F;
        case 8: return 0x63F;
        default: return 0;
    }
}

// samples: interleaved frames.
bool writeWav (const std::string& path, int channels, int rate, const std::vector<float>& samples)
{
    std::FILE* f = std::fopen (path.c_str(), "wb");
    if (f == nullptr)
        return false;
    const uint32_t dataBytes = (uint32_t) (samples.size() * 4);
    std::fwrite ("RIFF", 1, 4, f);
    put32 (f, 4 + 8 + 40 + 8 + dataBytes);
    std::fwrite ("WAVEfmt ", 1, 8, f);
    put32 (f, 40);
    put16 (f, 0xFFFE); // extensible
    put16 (f, (uint16_t) channels);
    put32 (f, (uint32_t) rate);
    put32 (f, (uint32_t) (rate * channels * 4));
    put16 (f, (uint16_t) (channels * 4));
    put16 (f, 32);
    put16 (f, 22);
    put16 (f, 32);
    put32 (f, channelMaskFor (channels));
    // KSDATAFORMAT_SUBTYPE_IEEE_FLOAT
    const unsigned char guid[16] = { 3, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71 };
    std::fwrite (guid, 1, 16, f);
    std::fwrite ("data", 1, 4, f);
    put32 (f, dataBytes);
    for (float s : samples)
    {
        uint32_t bits;
        static_assert (sizeof (bits) == sizeof (s));
        std::memcpy (&bits, &s, 4);
        put32 (f, bits);
    }
    const bool ok = std::ferror (f) == 0;
    return std::fclose (f) == 0 && ok;
}

// 5.1 in the order L R C LFE Lsr Rsr at 48 kHz: a burst on L, C, R, Rsr, Lsr in turn (round the listener),
// then a low rumble on LFE.
std::vector<float> demoSignal (int rate)
{
    const int channels = 6;
    const int order[] = { 0, 2, 1, 5, 4, 3 };
    const int burst = rate / 2, gap = rate * 3 / 20, fade = rate / 100;
    const int total = 6 * (burst + gap) + rate / 2;
    std::vector<float> out ((size_t) total * channels, 0.0f);
    Noise noise;
    float low = 0.0f;
    for (int step = 0; step < 6; ++step)
    {
        const int ch = order[step], start = step * (burst + gap);
        for (int i = 0; i < burst; ++i)
        {
            const float envelope = std::min (1.0f, (float) std::min (i, burst - 1 - i) / (float) fade);
            float x = noise.next();
            if (ch == 3)
            {
                low += 0.01f * (x - low); // one-pole low-pass: LFE carries only the lows
                x = 6.0f * low;
            }
            out[(size_t) (start + i) * channels + ch] = 0.25f * envelope * x;
        }
    }
    return out;
}

std::vector<float> noiseSignal (int channels, double seconds, int rate)
{
    const auto frames = (size_t) std::llround (seconds * rate);
    std::vector<float> out (frames * (size_t) channels);
    Noise noise;
    for (auto& s : out)
        s = 0.1f * noise.next();
    return out;
}

int usage()
{
    std::fputs ("usage: orvalinth-test-signal demo OUT.wav\n"
                "       orvalinth-test-signal noise CHANNELS SECONDS RATE OUT.wav\n",
                stderr);
    return 2;
}
} // namespace

int main (int argc, char* argv[])
{
    const std::vector<std::string> args (argv + 1, argv + argc);
    int channels = 6, rate = 48000;
    std::vector<float> samples;
    std::string path;

    if (args.size() == 2 && args[0] == "demo")
    {
        samples = demoSignal (rate);
        path = args[1];
    }
    else if (args.size() == 5 && args[0] == "noise")
    {
        channels = std::atoi (args[1].c_str());
        const double seconds = std::atof (args[2].c_str());
        rate = std::atoi (args[3].c_str());
        if (channels < 1 || channels > 64 || seconds <= 0.0 || seconds > 3600.0 || rate < 1000 || rate > 768000)
            return usage();
        samples = noiseSignal (channels, seconds, rate);
        path = args[4];
    }
    else
    {
        return usage();
    }

    if (! writeWav (path, channels, rate, samples))
    {
        std::fprintf (stderr, "orvalinth-test-signal: cannot write %s\n", path.c_str());
        return 1;
    }
    return 0;
}
