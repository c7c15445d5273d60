#pragma once

#include <complex>
#include <memory>
#include <vector>

class RealFft;

/**
    Low-frequency extension and diffuse-field equalisation of a set of HRIRs: one implementation for the built-in
    tables (tools/hrir-tables), SOFA sets chosen with "HRIR EQ: Diffuse-field" and any denser set made later.

    The constructor measures the set's diffuse-field average: the power spectra of every response, both ears,
    averaged with the solid angle each direction stands for (directionWeights), smoothed over a third of an
    octave. Its inverse is the correction: held below the crossover at its value there, boost capped at
    maxBoostDb above the 200 Hz - 2 kHz mean, faded to that mean between 13 and 16 kHz, and offset so that the
    equalised set's diffuse-field average is 0 dB (unit gain) on average between 200 Hz and 2 kHz. Every set
    equalised here therefore has the same diffuse-field level: that is the level match between sets.

    process() treats one ear's response: below crossoverHz its magnitude is replaced by the (smoothed) level at
    the crossover, blended over half an octave, as a real head is nearly transparent there; the correction is
    applied; the result is rebuilt as minimum phase and delayed so that its onset (-20 dB re its peak) falls
    where the input's did, to a fraction of a sample. Both ears of a direction get the same correction, and each keeps its own onset, so the
    interaural time and level differences above the crossover are kept. A response longer than
    longResponseSeconds holds a room, whose time structure a minimum-phase rebuild would destroy: it keeps its own
    phase and is filtered instead (minimum phase, the same magnitude change, the bass lift capped).

    Threads: [non-audio thread] only; allocates. A built equaliser is read-only, so several threads may call
    process() on one instance.

    Layouts: responses [measurement][ear][sample], M x 2 x N floats at sampleRate; azimuths and elevations M
    floats in degrees (either azimuth direction, as long as it is the same for all).
*/
class HrirEqualiser
{
public:
    static constexpr double crossoverHz = 300.0;
    static constexpr double maxBoostDb = 15.0;
    static constexpr double fadeStartHz = 13000.0;
    static constexpr double fadeEndHz = 16000.0;
    static constexpr double referenceLowHz = 200.0;
    static constexpr double referenceHighHz = 2000.0;
    static constexpr double longResponseSeconds = 0.05;
    static constexpr double maxBassLiftDb = 24.0;

    /** [non-audio thread] Measures the diffuse-field average of M x 2 x N responses and designs the correction.
        measurements, length >= 1 and sampleRate > 0; directions may be null (equal weights). */
    HrirEqualiser (const float* responses, int measurements, int length, const float* azimuths,
                   const float* elevations, double sampleRate);

    /** Scratch for process(): the transform and buffers of the size last used. Reusing one over a run of responses
        spares planning and allocating for each; one thread at a time per workspace. */
    class Workspace
    {
    public:
        Workspace();
        ~Workspace();

    private:
        friend class HrirEqualiser;
        std::unique_ptr<RealFft> fft;
        std::vector<float> samples;
        std::vector<double> power, targetDb;
        std::vector<std::complex<double>> spectrum, minimumPhase;
    };

    /** [non-audio thread] One ear's response of inputLength samples (its onset delay included) -> outputLength
        samples, low-frequency extended, equalised and minimum phase plus the input's onset. A silent input gives
        a silent output. */
    void process (const float* input, int inputLength, float* output, int outputLength) const;
    void process (const float* input, int inputLength, float* output, int outputLength, Workspace& work) const;

    /** The smoothed diffuse-field average of the input set, dB re unit gain, at a frequency (0..Nyquist). */
    double diffuseFieldDb (double hz) const;

    /** The correction process() applies at a frequency, dB. */
    double correctionDb (double hz) const;

    /** Solid-angle weight of each direction, summing to 1: the share of the sphere nearer to it than to any
        other direction (spherical Voronoi cells, counted on a dense even grid of points), leaving out points
        farther from every direction than the grid's own spacing, so that a set that stops at -40 degrees does
        not stand for the whole sphere below it. Equal weights where the directions cannot give cells (null,
        not finite, fewer than four distinct directions, or too many directions to count in reasonable time). */
    static std::vector<double> directionWeights (const float* azimuths, const float* elevations, int count);

    /** The first time the response reaches -20 dB re its peak, in samples, refined between samples by
        band-limited interpolation; 0 for a silent response. */
    static double onsetOf (const float* response, int length);

    double sampleRate;

private:
    double valueAt (const std::vector<double>& db, double hz) const;

    int analysisSize;
    std::vector<double> averageDb;    // [bin], analysisSize / 2 + 1
    std::vector<double> correction;   // [bin], dB
};
