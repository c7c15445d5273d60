/*
 * Low-passes the LFE slot with two identical biquads in series, writes the result into a circular
 * delay line and reads it back at the current alignment's delay and gain, while also scaling the
 * slot itself by a rear gain. setMode() and prepare() only store atomics. setFilter() redesigns
 * the filter when a new rate is pending, which clears all history, and turns a CentreAnalysis from
 * analyseCentre() into a pending alignment. process() adopts that alignment at some sample,
 * crossfades from the old one over glideLength samples and glides both mode gains. silentRun lets
 * process() skip the filter, and return null, while the filter and delay line hold only zeros.
 */
#include "renderer/LfeMonitor.h"

#include <algorithm>
#include <cmath>
#include <complex>

namespace
{
    constexpr double pi = 3.14159265358979323846;
    constexpr float glideStep = 1.0f / (float) LfeMonitor::glideLength;   // exact in binary: glides end on 0 and 1
    constexpr double flushBelow = 1.0e-30;

    // Discrete-time Fourier transform of h at one angular frequency in radians per sample, the sum
    // of h[n]·e^(−iωn); a length of zero gives 0.
    std::complex<double> responseAt (const float* h, int length, double omega) noexcept
    {
        std::complex<double> sum;
        for (int n = 0; n < length; ++n)
            sum += (double) h[n] * std::polar (1.0, -omega * n);
        return sum;
    }

    // Steps toward target by at most glideStep and never past it, so a glide from 0 lands exactly
    // on 1 after glideLength calls and then stays there.
    float glide (float value, float target) noexcept
    {
        if (value < target)
            return std::min (value + glideStep, target);
        if (value > target)
            return std::max (value - glideStep, target);
        return value;
    }
}

LfeMonitor::LfeMonitor()
    : storage (new float[(size_t) delayLength + maxBlock]())
{
    delayLine = storage.get();
    output = storage.get() + delayLength;
    silentRun = delayLength + 1;
    // Coefficients exist before any prepare(). designRate then equals the default requested rate,
    // so the first setFilter() redesigns only if prepare() gave another rate.
    design (44100.0);
}

void LfeMonitor::setMode (int newMode) noexcept
{
    requestedMode.store ((newMode == monitor || newMode == off) ? newMode : rear);
}

void LfeMonitor::prepare (double rate) noexcept
{
    // Zero, negative, NaN and infinite rates are ignored, and the last valid rate stays requested.
    if (rate > 0.0 && std::isfinite (rate))
        requestedRate.store (rate);
}

void LfeMonitor::design (double rate) noexcept
{
    designRate = rate;

    // Butterworth low-pass biquad (Q = 1/sqrt 2) by the bilinear transform, cutoff prewarped; two in series make
    // the Linkwitz-Riley response, -6 dB at the cutoff.
    const double k = std::tan (pi * cutoffHz / rate);
    const double q = 1.0 / std::sqrt (2.0);
    const double norm = 1.0 / (1.0 + k / q + k * k);
    coefficients[0] = k * k * norm;
    coefficients[1] = 2.0 * coefficients[0];
    coefficients[2] = coefficients[0];
    coefficients[3] = 2.0 * (k * k - 1.0) * norm;
    coefficients[4] = (1.0 - k / q + k * k) * norm;

    const auto response = [this, rate] (double f) {
        const auto z = std::polar (1.0, -2.0 * pi * f / rate);
        const auto section = (coefficients[0] + coefficients[1] * z + coefficients[2] * z * z)
                             / (1.0 + coefficients[3] * z + coefficients[4] * z * z);
        return section * section;
    };
    // Phase delay in samples is the negated phase divided by ω = 2π·60/rate; setFilter() subtracts
    // it because the filter already delays the signal by that much.
    lowPassPhaseDelay = -std::arg (response (60.0)) / (2.0 * pi * 60.0 / rate);

    // The level is set over the same band as the centre's (analyseCentre), where the low-pass is already 0.6 dB down.
    double power = 0.0;
    int bands = 0;
    for (double f = bandLowHz; f <= bandHighHz; f += bandStepHz, ++bands)
        power += std::norm (response (f));
    // With a 5 Hz step the loop visits 40, 45, …, 80 Hz, nine points, so this is the rms of |H|
    // over them.
    lowPassBandGain = std::sqrt (power / bands);

    // The old state and delayed samples belong to the old rate. Clearing them and dropping any
    // fade lets the next setFilter() apply its alignment at once.
    std::fill (delayLine, delayLine + delayLength, 0.0f);
    for (auto& s : state)
        s[0] = s[1] = 0.0;
    silentRun = delayLength + 1;
    isFading = false;
}

void LfeMonitor::setFilter (const CentreAnalysis& centre, float sourceGain) noexcept
{
    if (const double rate = requestedRate.load(); rate != designRate)
        design (rate);

    // The band level is set 10 dB over the centre's, times the source gain, and divided by the
    // low-pass's own band gain. A non-finite result, such as from a zero band gain, mutes the
    // monitor.
    const float gain = (float) (gainAboveCentre * centre.magnitude * sourceGain / lowPassBandGain);
    pending.gain = std::isfinite (gain) ? gain : 0.0f;
    // Example: a centre delay of 20 and a phase delay of 30.4 give 512 + 20 − 30.4 = 501.6,
    // rounded to 502. The clamp keeps the tap inside the line.
    pending.delay = std::clamp ((int) std::lround (convolverLatency + centre.delay - lowPassPhaseDelay), 0,
                                delayLength - 1);

    // Nothing sounds while the monitor is idle: no crossfade needed (and a first set is not faded in).
    if (silentRun > delayLength && ! isFading)
    {
        active = pending;
        hasPending = false;
        return;
    }
    // A later setFilter() before process() overwrites this pending alignment, so only the latest
    // one is crossfaded in.
    hasPending = true;
}

float LfeMonitor::lowPass (float x) noexcept
{
    double v = x;
    for (auto& s : state)
    {
        // Transposed direct form II: the output is b0·x plus the first state, and each state
        // carries the remaining feed-forward and feedback terms one sample ahead.
        const double y = coefficients[0] * v + s[0];
        s[0] = coefficients[1] * v - coefficients[3] * y + s[1];
        s[1] = coefficients[2] * v - coefficients[4] * y;
        if (std::abs (s[0]) < flushBelow && std::abs (s[1]) < flushBelow)
            s[0] = s[1] = 0.0;   // a decayed tail ends in exact zeros, so the monitor can fall silent
        // The section output is flushed too, so the next section and silentRun see an exact zero.
        v = std::abs (y) < flushBelow ? 0.0 : y;
    }
    return (float) v;
}

const float* LfeMonitor::process (float* lfe, int numSamples) noexcept
{
    // The clamp keeps writes to output within its maxBlock floats; a negative count does nothing.
    numSamples = std::clamp (numSamples, 0, maxBlock);
    const int m = requestedMode.load();
    const float rearTarget = m == rear ? 1.0f : 0.0f;
    const float monitorTarget = m == monitor ? 1.0f : 0.0f;
    bool written = false;
    // Nothing has played before the first non-empty call, so the gains jump to their targets
    // instead of gliding from their defaults.
    if (! started)
    {
        rearGain = rearTarget;
        monitorGain = monitorTarget;
        started = numSamples > 0;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        // An alignment is taken only between fades. One arriving mid-fade waits for the running
        // fade to end, while fading keeps the alignment being faded out.
        if (hasPending && ! isFading)
        {
            fading = active;
            active = pending;
            hasPending = false;
            isFading = true;
            fadePosition = 0;
        }

        rearGain = glide (rearGain, rearTarget);
        monitorGain = glide (monitorGain, monitorTarget);

        const float x = lfe[i];
        const float input = x * monitorGain;
        if (rearGain != 1.0f)
            lfe[i] = x * rearGain;

        // A silent low-pass with a delay line of zeros gives zeros: skip the work, leave the ears as they are.
        const bool idle = input == 0.0f && silentRun > delayLength;
        if (! idle)
        {
            const float v = lowPass (input);
            // Once more than delayLength exact zeros have been written, every cell is zero. Zero
            // input is then idle, and writeIndex stops, which changes nothing in an all-zero line.
            silentRun = v == 0.0f ? silentRun + 1 : 0;
            delayLine[writeIndex] = v;

            const auto tap = [this] (int delay) {
                // The delay lies in 0..delayLength−1, so one wrap is enough; a delay of 0 reads
                // the sample just written.
                const int at = writeIndex - delay;
                return delayLine[at < 0 ? at + delayLength : at];
            };
            float y = active.gain * tap (active.delay);
            if (isFading)
            {
                const float old = fading.gain * tap (fading.delay);
                // The new alignment's weight is (fadePosition+1)/512: 1/512 on the first sample
                // and exactly 1 on the 512th, when the fade ends.
                y = old + (float) (fadePosition + 1) * glideStep * (y - old);
            }
            output[i] = y;
            written = true;
            writeIndex = writeIndex + 1 == delayLength ? 0 : writeIndex + 1;
        }
        else
        {
            output[i] = 0.0f;
        }

        // The fade also advances on idle samples, so it still finishes while the monitor is
        // silent.
        if (isFading && ++fadePosition >= glideLength)
            isFading = false;
    }

    // Null only when every sample was idle; otherwise the idle samples in output hold zeros.
    return written ? output : nullptr;
}

LfeMonitor::CentreAnalysis LfeMonitor::analyseCentre (const float* left, const float* right, int length,
                                                      double rate) noexcept
{
    CentreAnalysis result;
    // An empty response or a rate that is not positive, NaN included, gives the defaults: delay 0
    // and magnitude 1.
    if (length <= 0 || ! (rate > 0.0))
        return result;

    double power = 0.0;
    int bands = 0;
    for (double f = bandLowHz; f <= bandHighHz; f += bandStepHz, ++bands)
    {
        const double omega = 2.0 * pi * f / rate;
        power += std::norm (responseAt (left, length, omega)) + std::norm (responseAt (right, length, omega));
    }
    result.magnitude = (float) std::sqrt (power / (2.0 * bands));

    // Phase delay at 60 Hz of the two ears together, unwrapped to the period nearest the onset (the first sample
    // within 20 dB of the peak), where a low-frequency extended response has its delay.
    const double omega = 2.0 * pi * 60.0 / rate;
    const auto sum = responseAt (left, length, omega) + responseAt (right, length, omega);
    double peak = 0.0;
    for (int n = 0; n < length; ++n)
        peak = std::max ({ peak, (double) std::abs (left[n]), (double) std::abs (right[n]) });
    int onset = 0;
    // The onset is the first sample where either ear reaches a tenth of the peak. For an all-zero
    // pair the test fails at once, so the onset is 0.
    while (onset < length && std::abs (left[onset]) < 0.1 * peak && std::abs (right[onset]) < 0.1 * peak)
        ++onset;

    const double period = rate / 60.0;
    // arg yields the delay only within half a period of zero. Without any 60 Hz content the onset
    // is used instead.
    double delay = std::abs (sum) > 0.0 ? -std::arg (sum) / omega : (double) onset;
    // Example: at 48 kHz the period is 800 samples, and a wrapped delay of −350 with onset 420
    // gives round(770/800) = 1 period, so 450.
    delay += period * std::round ((onset - delay) / period);
    result.delay = (int) std::clamp (std::lround (delay), -256L, (long) maxExtraDelay);
    return result;
}
