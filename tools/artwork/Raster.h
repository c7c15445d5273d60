#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cmath>
#include <cstdint>
#include <functional>

/**
    Small pixel-level helpers for the artwork generator: seeded value noise and supersampled per-pixel fills.
    Everything is deterministic, so the generated pictures are the same on every machine.
    [any single thread] No shared state.
*/
namespace Raster
{
/** Seeded 2-D value noise in 0..1 with smooth interpolation, and its fractal sum. */
struct Noise
{
    uint32_t seed = 1;

    float lattice (int x, int y) const noexcept
    {
        uint32_t h = seed * 0x9e3779b9u + (uint32_t) x * 374761393u + (uint32_t) y * 668265263u;
        h = (h ^ (h >> 13)) * 1274126177u;
        h ^= h >> 16;
        return (float) (h & 0xffffffu) / (float) 0xffffff;
    }

    float value (float x, float y) const noexcept
    {
        const auto x0 = (int) std::floor (x), y0 = (int) std::floor (y);
        auto fx = x - (float) x0, fy = y - (float) y0;
        fx = fx * fx * (3.0f - 2.0f * fx);
        fy = fy * fy * (3.0f - 2.0f * fy);
        const auto a = lattice (x0, y0), b = lattice (x0 + 1, y0);
        const auto c = lattice (x0, y0 + 1), d = lattice (x0 + 1, y0 + 1);
        return (a + (b - a) * fx) + ((c + (d - c) * fx) - (a + (b - a) * fx)) * fy;
    }

    /** Sum of octaves, normalised to 0..1. */
    float fbm (float x, float y, int octaves) const noexcept
    {
        float sum = 0.0f, amplitude = 1.0f, norm = 0.0f;
        for (int i = 0; i < octaves; ++i)
        {
            sum += value (x, y) * amplitude;
            norm += amplitude;
            amplitude *= 0.5f;
            x = x * 2.03f + 17.1f;
            y = y * 2.03f + 5.3f;
        }
        return sum / norm;
    }
};

inline float clamp01 (float v) noexcept { return juce::jlimit (0.0f, 1.0f, v); }
inline float mix (float a, float b, float t) noexcept { return a + (b - a) * t; }
inline float smoothstep (float e0, float e1, float v) noexcept
{
    const auto t = clamp01 ((v - e0) / (e1 - e0));
    return t * t * (3.0f - 2.0f * t);
}

inline juce::Colour mixColour (juce::Colour a, juce::Colour b, float t) noexcept { return a.interpolatedWith (b, clamp01 (t)); }

/** Averages colours weighted by their alpha (straight colours in, straight colour out). */
struct ColourAverage
{
    float r = 0, g = 0, b = 0, a = 0;
    int count = 0;

    void add (juce::Colour c) noexcept
    {
        const auto alpha = c.getFloatAlpha();
        r += c.getFloatRed() * alpha;
        g += c.getFloatGreen() * alpha;
        b += c.getFloatBlue() * alpha;
        a += alpha;
        ++count;
    }

    juce::Colour result() const noexcept
    {
        return a > 0.0f ? juce::Colour::fromFloatRGBA (r / a, g / a, b / a, a / (float) count) : juce::Colours::transparentBlack;
    }
};

/** Colour of a point in pixel coordinates (the centre of pixel (i, j) is (i + 0.5, j + 0.5)). */
using Shader = std::function<juce::Colour (float x, float y)>;

/** Fills every pixel of the image with the average of ss x ss samples of the shader. */
inline void shade (juce::Image& image, const Shader& shader, int ss = 1)
{
    juce::Image::BitmapData data (image, juce::Image::BitmapData::writeOnly);
    for (int j = 0; j < image.getHeight(); ++j)
        for (int i = 0; i < image.getWidth(); ++i)
        {
            ColourAverage average;
            for (int sy = 0; sy < ss; ++sy)
                for (int sx = 0; sx < ss; ++sx)
                    average.add (shader ((float) i + ((float) sx + 0.5f) / (float) ss, (float) j + ((float) sy + 0.5f) / (float) ss));
            data.setPixelColour (i, j, average.result());
        }
}

/** Box-filter reduction by an integer factor, for crisp small icons drawn large. */
inline juce::Image reduce (const juce::Image& big, int factor)
{
    juce::Image small (juce::Image::ARGB, big.getWidth() / factor, big.getHeight() / factor, true);
    const juce::Image::BitmapData src (big, juce::Image::BitmapData::readOnly);
    juce::Image::BitmapData dst (small, juce::Image::BitmapData::writeOnly);
    for (int j = 0; j < small.getHeight(); ++j)
        for (int i = 0; i < small.getWidth(); ++i)
        {
            ColourAverage average;
            for (int y = 0; y < factor; ++y)
                for (int x = 0; x < factor; ++x)
                    average.add (src.getPixelColour (i * factor + x, j * factor + y));
            dst.setPixelColour (i, j, average.result());
        }
    return small;
}
} // namespace Raster
