#pragma once

/**
    Pans one source at one bearing onto the ring of virtual speakers: linear amplitude panning between the two
    neighbouring ring entries, every gain smoothed per sample (new = 0.995 old + 0.005 target, in double, stored as
    float; states below 1e-6 flush to 0).

    Bearings: degrees clockwise from straight ahead (90 = right).
    gainStates: [pan index][virtual speaker], 16 x 8; pan index 2i is the near part of source i, 2i + 1 its far part.

    Real-time contract: pan() runs on the audio thread, allocates and locks nothing. setRing() is called by the
    renderer on the thread that owns it, between blocks.
*/
class SpeakerPanner
{
public:
    static constexpr int maxRing = 8;
    static constexpr int numSpeakers = 8;
    static constexpr int numPanIndices = 16;

    /** Installs ring entries: bearings ascending in [0, 360), with the speaker at each. Gain states stay. */
    void setRing (const float* bearings, const int* speakers, int size) noexcept;

    /** [audio thread] feeds += smoothed gains x source, for numSamples samples. */
    void pan (const float* source, float* const* feeds, int numSamples, int panIndex, float bearing, float gain) noexcept;

    int ringSize = 0;
    float ringBearings[maxRing] {};
    int ringSpeakers[maxRing] {};
    float gainStates[numPanIndices][numSpeakers] {};
    float speakerWeights[numSpeakers] {};   // per-call scratch

    /** The ring of seven entries that every speaker layout installs (virtual speaker 3, rear centre, is not on it). */
    static constexpr int standardRingSize = 7;
    static constexpr float standardRingBearings[standardRingSize] { 0.0f, 30.0f, 90.0f, 120.0f, 240.0f, 270.0f, 330.0f };
    static constexpr int standardRingSpeakers[standardRingSize] { 2, 1, 7, 5, 4, 6, 0 };

    /** Fills speakerWeights for a bearing (wrapped into [0, 360)); exposed for tests of the panning law. */
    void computeWeights (float bearing) noexcept;
};
