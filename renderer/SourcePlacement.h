#pragma once

class SpeakerPanner;

/**
    The eight sources of the renderer (one per input slot) and where each is heard: drawn from its home bearing
    toward the focus bearing by 1 - width, along the shorter arc (near) and the longer arc (far) at once, with
    weights 1 - |d|/360 and |d|/360.

    Arrays are indexed by slot: L, R, C, Lss, Lsr, LFE, Rsr, Rss. Bearings in degrees clockwise (90 = right).

    Threads: the renderer calls every method on the audio thread (parameter changes from other threads reach it
    through atomics in SpeakerRenderer), so these plain fields are never written while mix() reads them.
*/
class SourcePlacement
{
public:
    static constexpr int maxSources = 8;

    SourcePlacement();

    void setFocusBearing (float bearing) noexcept;
    void setWidth (float newWidth) noexcept;
    void setMasterGain (float gain) noexcept { masterGain = gain; }

    /** [audio thread] Adds every source into the feeds through the panner; the caller clears the feeds. */
    void mix (const float* const* slots, float* const* feeds, int numSamples) noexcept;

    SpeakerPanner* panner = nullptr;
    float masterGain = 1.0f;
    int sourceCount = maxSources;
    float focusBearing = 0.0f;
    float width = 1.0f;
    float homeBearings[maxSources] { 330.0f, 30.0f, 0.0f, 270.0f, 240.0f, 180.0f, 120.0f, 90.0f };
    float nearBearings[maxSources];
    float farBearings[maxSources];
    float nearWeights[maxSources] {};
    float farWeights[maxSources] {};

private:
    void recompute() noexcept;
};
