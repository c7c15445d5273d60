#pragma once

#include "renderer/HeadOrientation.h"
#include "renderer/HrirSet.h"
#include "renderer/PartitionedConvolver.h"
#include "renderer/SourcePlacement.h"
#include "renderer/SpeakerPanner.h"

#include <atomic>
#include <memory>

/**
    The engine: up to eight loudspeaker-format input channels -> eight input slots (by layout) -> placement and
    panning onto eight virtual speakers -> partitioned convolution with HRIR pairs -> left and right ear.
    The output is the input delayed by exactly 512 samples (plus the HRIRs' own delay).

    Owns all engine memory, allocated at construction (about 0.9 MB), plus the banks built on the loading thread
    (about 100 KB per 512-tap partition, history included; a tracked SOFA set also its dense bank).

    Threads:
      - [audio thread] process(), selectHrirSet(), setInputLayout(); never allocate, free, lock or wait.
      - [any thread] setHeadOrientation(): stores atomics; the audio thread reads the latest value once per
        process() call and changes the pairs of the loudspeakers it moves at the next frame (see below).
      - [any thread] setAngle(), setWidth(): store atomics; the audio thread applies them at the start of the next
        process() call, so the placement is never written while the mix reads it.
      - [prepare] setSpeakerLayout(), setMasterGain().
      - [non-audio thread] prepare() (resamples), loadSofa(), setHrirEq(), sofaSampleRate(), sofaIrLength().

    Head tracking (HeadOrientation.h states the axes): each virtual loudspeaker's direction is rotated into head
    coordinates and served by the nearest direction (great circle) of the set's dense bank; a loudspeaker whose
    nearest direction is its own untracked one keeps the bank's pair, so orientation 0 renders exactly as without
    tracking. A changed pair is crossfaded over one frame keeping the convolution's history. Sets without a dense
    bank (sets made before enableHeadTracking, the built-in set before prepare(), SOFA sets over the memory cap)
    render untracked.

    Layouts: slotBuffers [slot][sample] 8 x 1024 (slots L, R, C, Lss, Lsr, LFE, Rsr, Rss);
             speakerFeeds [virtual speaker][sample] 8 x 1024; they hold the last piece of the last process() call.
*/
class SpeakerRenderer
{
public:
    static constexpr int maxBlock = 8192;
    static constexpr int pieceLength = 1024;   // process() works in pieces of at most this many samples
    static constexpr int numSlots = 8;
    static constexpr int numSpeakers = 8;
    static constexpr int numLayouts = 10;
    static constexpr int lfeSlot = 5;

    /** Slots of input channels 0..7 for layout indices 0..9; any other index uses row 2. */
    static constexpr int routingTable[numLayouts][numSlots] {
        { 2, 0, 1, 3, 4, 5, 6, 7 }, { 0, 1, 2, 3, 4, 5, 6, 7 }, { 0, 1, 2, 5, 4, 6, 3, 7 },
        { 0, 2, 1, 4, 6, 5, 3, 7 }, { 2, 0, 1, 4, 6, 5, 3, 7 }, { 0, 1, 2, 5, 4, 6, 3, 7 },
        { 0, 2, 1, 3, 7, 4, 6, 5 }, { 2, 0, 1, 3, 7, 4, 6, 5 }, { 0, 1, 4, 6, 2, 5, 3, 7 },
        { 0, 1, 4, 6, 2, 5, 3, 7 }
    };

    explicit SpeakerRenderer (int layoutId);
    ~SpeakerRenderer();

    SpeakerRenderer (const SpeakerRenderer&) = delete;
    SpeakerRenderer& operator= (const SpeakerRenderer&) = delete;

    void setSpeakerLayout (int id) noexcept;
    void setMasterGain (float gain) noexcept;

    /** [any thread] Angle 0..1 (clamped; NaN counts as 0) -> focus bearing Angle x 360, applied at the next block. */
    void setAngle (float value) noexcept;
    /** [any thread] Width 0..1 (clamped; NaN counts as 0), applied at the next block. */
    void setWidth (float value) noexcept;

    /** [any thread] Head orientation in degrees: yaw and roll wrapped to -180..180, pitch clamped to -90..90; a
        non-finite value leaves that axis as it was. */
    void setHeadOrientation (float yawDegrees, float pitchDegrees, float rollDegrees) noexcept;

    /** [audio thread] Clears all slots and installs the routing row of the layout. */
    void setInputLayout (int layoutIndex) noexcept;
    /** [any thread] LFE slot: LfeMonitor::rear, monitor or off; glides in over 512 samples. */
    void setLfeMode (int mode) noexcept;

    /** [audio thread] 1: SOFA-derived set, anything else: default set; the convolver switches at its next frame. */
    void selectHrirSet (int choice) noexcept;
    /** [non-audio thread] Makes the HRIR sets for the session's rate (HrirSet::prepare); they take effect at the
        next selectHrirSet, the sets in use keep playing until then. */
    void prepare (double sampleRate);

    /** [non-audio thread] HRIR EQ of SOFA sets (HrirSet::SofaEq); a loaded set is prepared again. 0 / -1. */
    int setHrirEq (int eq) { return hrirSet.setSofaEq (eq); }

    /** [non-audio thread] The built-in set (made again when already prepared) and SOFA sets loaded or remade from
        now on follow the head (HrirSet::setHeadTracking). */
    void enableHeadTracking (bool enabled) { hrirSet.setHeadTracking (enabled); }

    /** [non-audio thread] Loads a SOFA file (0 / -1); the filters in use do not change. */
    int loadSofa (const char* path);
    int sofaSampleRate();
    int sofaIrLength();

    /** [audio thread] inputs and outputs may be the same array. numInputChannels 0..8, numOutputChannels >= 1,
        numSamples 0..8192. */
    void process (const float* const* inputs, float* const* outputs, int numInputChannels, int numOutputChannels,
                  int numSamples) noexcept;

    int speakerLayoutId = -1;
    int speakerCount = numSpeakers;
    std::unique_ptr<float[]> slotStorage;
    std::unique_ptr<float[]> feedStorage;
    float* slotBuffers[numSlots];
    float* speakerFeeds[numSpeakers];
    HrirSet hrirSet;
    PartitionedConvolver convolver;
    LfeMonitor lfeMonitor;
    SpeakerPanner panner;
    SourcePlacement placement;
    int routing[numSlots];

private:
    void applyPendingPlacement() noexcept;
    void applyHeadOrientation() noexcept;

    // Parameter hand-over: written on any thread, read by the audio thread at the start of a block.
    std::atomic<float> pendingAngle { 0.0f };
    std::atomic<float> pendingWidth { 1.0f };
    std::atomic<bool> placementChanged { false };

    // Head orientation hand-over; the audio thread keeps what it applied.
    std::atomic<float> pendingYaw { 0.0f };
    std::atomic<float> pendingPitch { 0.0f };
    std::atomic<float> pendingRoll { 0.0f };
    std::atomic<bool> orientationChanged { false };
    HeadOrientation orientation;
    bool pairsStale = false;
    unsigned pairsForSwitch = 0;   // convolver.bankSwitches the pairs were chosen for
};
