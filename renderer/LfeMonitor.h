#pragma once

#include <atomic>
#include <memory>

/**
    What happens to the LFE slot: played from behind as a source (rear), as a monitoring system plays it (monitor),
    or not at all (off).

    Monitor: the LFE signal is low-passed as bass management does it (4th-order Linkwitz-Riley, -6 dB at 120 Hz,
    24 dB/octave: two Butterworth biquads, bilinear with the cutoff prewarped), then delayed so that at 60 Hz it
    arrives with the rendered direct sound (the convolver's 512 samples plus the centre response's low-frequency
    delay, less the low-pass's own phase delay, about 4.0 ms; over 20-100 Hz that delay varies by only 0.4 ms).
    Its level over 40-80 Hz is 10 dB above the level at which the HRIR set in use renders the centre channel there;
    the same signal goes to both ears. At 176.4 and 192 kHz the 512-sample latency is shorter than the low-pass's
    delay, so the LFE arrives up to about 0.9 ms late there.

    Mode changes (after the first block) glide the LFE slot's rear gain and the monitor's input gain linearly over 512 samples, and a new
    delay and gain (another HRIR set) are crossfaded with the old over 512 samples; both are decided sample by
    sample, so the output does not depend on block sizes. While the monitor is silent it costs nothing and adds
    nothing (rear mode is then exactly the plain renderer).

    Threads:
      - [any thread] setMode(), prepare(): atomics; the mode is taken at the next process(), the rate at the next
        setFilter() (the HRIR set for that rate arrives with it).
      - [audio thread] setFilter(), process(); they allocate, free and lock nothing.
      - [any thread] analyseCentre(): pure.

    Layouts: delayLine [sample] delayLength; output [sample] maxBlock.
*/
class LfeMonitor
{
public:
    enum Mode
    {
        rear = 0,
        monitor = 1,
        off = 2
    };

    static constexpr int convolverLatency = 512;
    static constexpr int maxExtraDelay = 2048;
    static constexpr int delayLength = convolverLatency + maxExtraDelay + 1;
    static constexpr int glideLength = 512;
    static constexpr int maxBlock = 8192;
    static constexpr double cutoffHz = 120.0;
    static constexpr double gainAboveCentre = 3.16227766016838;   // +10 dB
    // The band over which the LFE's level is set against the centre's.
    static constexpr double bandLowHz = 40.0, bandHighHz = 80.0, bandStepHz = 5.0;

    /** The centre response's low frequencies, as the monitor needs them. */
    struct CentreAnalysis
    {
        int delay = 0;             // phase delay at 60 Hz in samples, rounded, within -256..maxExtraDelay
        float magnitude = 1.0f;    // rms of both ears' magnitude between 40 and 80 Hz
    };

    /** The delay and gain one HRIR set asks for. */
    struct Alignment
    {
        int delay = 0;
        float gain = 0.0f;
    };

    LfeMonitor();

    /** [any thread] rear, monitor or off; anything else counts as rear. */
    void setMode (int mode) noexcept;
    int mode() const noexcept { return requestedMode.load(); }

    /** [any thread] The session's rate; the low-pass is designed for it at the next setFilter(). */
    void prepare (double rate) noexcept;

    /** [audio thread] The alignment for a set whose centre was analysed as given; crossfaded in at the next
        process() (at once while the monitor is silent). sourceGain is the renderer's gain of one source (its level
        on the centre speaker). A new rate clears the monitor's history. */
    void setFilter (const CentreAnalysis& centre, float sourceGain) noexcept;

    /** [audio thread] lfe: the LFE slot, scaled in place by the rear gain (untouched while that is settled at 1).
        Returns the monitor's output for both ears (numSamples <= maxBlock samples), or null when the monitor had
        nothing to add in this call. */
    const float* process (float* lfe, int numSamples) noexcept;

    /** Low-frequency delay and level of a centre pair [ear][sample] of the given length at the given rate. */
    static CentreAnalysis analyseCentre (const float* left, const float* right, int length, double rate) noexcept;

    // Plain state, read by tests and benchmarks.
    double lowPassPhaseDelay = 0.0;   // samples, at 60 Hz
    double lowPassBandGain = 1.0;     // rms over the level band
    Alignment active, fading, pending;
    bool isFading = false, hasPending = false;
    int fadePosition = 0;
    float rearGain = 1.0f;
    float monitorGain = 0.0f;
    int silentRun = 0;   // consecutive exact zeros out of the low-pass; > delayLength: the delay line is all zero

private:
    float lowPass (float x) noexcept;
    void design (double rate) noexcept;

    std::unique_ptr<float[]> storage;
    float* delayLine;
    float* output;
    int writeIndex = 0;
    double coefficients[5] {};   // b0 b1 b2 a1 a2 of each of the two identical sections
    double state[2][2] {};       // [section][z1, z2], transposed direct form II
    std::atomic<int> requestedMode { rear };
    std::atomic<double> requestedRate { 44100.0 };
    double designRate = 0.0;
    bool started = false;   // the first process() takes the requested mode at once: nothing played before
};
