#pragma once

#include "renderer/RealFft.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

/** Measurements of impulse responses for the sound tests: band levels and interaural time differences. */
namespace Spectrum
{
/** Power spectrum of a response zero-padded to `size` (a power of two at least the length), size / 2 + 1 bins. */
inline std::vector<std::complex<double>> transform (const float* response, int length, int size)
{
    std::vector<float> padded (static_cast<size_t> (size), 0.0f);
    std::copy (response, response + std::min (length, size), padded.begin());
    RealFft fft (size);
    fft.forward (padded.data());
    return std::vector<std::complex<double>> (fft.bins.begin(), fft.bins.end());
}

inline int sizeFor (int length)
{
    int size = 1 << 16;
    while (size < 2 * length)
        size *= 2;
    return size;
}

/** Mean power over [lo, hi) Hz, dB. */
inline double bandDb (const float* response, int length, double rate, double lo, double hi)
{
    const int size = sizeFor (length);
    const auto bins = transform (response, length, size);
    double sum = 0.0;
    int count = 0;
    for (size_t k = 0; k < bins.size(); ++k)
    {
        const double hz = static_cast<double> (k) * rate / size;
        if (hz >= lo && hz < hi)
        {
            sum += std::norm (bins[k]);
            ++count;
        }
    }
    return 10.0 * std::log10 (std::max (sum / std::max (count, 1), 1e-30));
}

/** Third-octave band centred on `hz`, dB. */
inline double thirdOctaveDb (const float* response, int length, double rate, double hz)
{
    return bandDb (response, length, rate, hz / std::pow (2.0, 1.0 / 6.0), hz * std::pow (2.0, 1.0 / 6.0));
}

/** Octave band centred on `hz`, dB. */
inline double octaveDb (const float* response, int length, double rate, double hz)
{
    return bandDb (response, length, rate, hz / std::sqrt (2.0), hz * std::sqrt (2.0));
}

/** Octave-band level difference of two responses, dB: the mean of the differences in its three third-octave
    bands. A filter common to both (an equaliser) leaves it where it was as long as it is smooth over a third of
    an octave; an energy ratio over the whole octave would move with the filter's slope across the band. */
inline double octaveDifferenceDb (const float* a, const float* b, int length, double rate, double hz)
{
    double sum = 0.0;
    for (double band : { hz / std::pow (2.0, 1.0 / 3.0), hz, hz * std::pow (2.0, 1.0 / 3.0) })
        sum += thirdOctaveDb (a, length, rate, band) - thirdOctaveDb (b, length, rate, band);
    return sum / 3.0;
}

/** Arrival of the sound, samples: the first time the response reaches -20 dB re its peak, on an eightfold
    band-limited upsampling (zero-padded spectrum). */
inline double onsetSamples (const float* response, int length)
{
    const int size = sizeFor (length);
    auto bins = transform (response, length, size);
    RealFft wide (8 * size);
    for (size_t k = 0; k < bins.size(); ++k)
        wide.bins[k] = { static_cast<float> (bins[k].real()), static_cast<float> (bins[k].imag()) };
    std::vector<float> fine (static_cast<size_t> (8 * size));
    wide.inverse (fine.data());
    const size_t end = static_cast<size_t> (8 * length);
    float peak = 0.0f;
    for (size_t i = 0; i < end; ++i)
        peak = std::max (peak, std::abs (fine[i]));
    for (size_t i = 0; i < end; ++i)
        if (std::abs (fine[i]) >= 0.1f * peak)
            return static_cast<double> (i) / 8.0;
    return 0.0;
}

/** Left ear's lag behind the right, seconds: the cross-correlation maximum of the two ears between 500 Hz and
    1.5 kHz (above any low-frequency extension), refined by a parabola. Positive when the sound is on the right. */
inline double itdSeconds (const float* left, const float* right, int length, double rate)
{
    const int size = sizeFor (length);
    const auto l = transform (left, length, size);
    const auto r = transform (right, length, size);
    RealFft cross (size);
    for (size_t k = 0; k < l.size(); ++k)
    {
        const double hz = static_cast<double> (k) * rate / size;
        if (hz >= 500.0 && hz <= 1500.0)
        {
            const auto c = l[k] * std::conj (r[k]);
            cross.bins[k] = { static_cast<float> (c.real()), static_cast<float> (c.imag()) };
        }
    }
    std::vector<float> correlation (static_cast<size_t> (size));
    cross.inverse (correlation.data());

    // Lags within +-2 ms.
    const int reach = static_cast<int> (0.002 * rate);
    auto at = [&] (int lag) { return static_cast<double> (correlation[static_cast<size_t> ((lag + size) % size)]); };
    int best = 0;
    for (int lag = -reach; lag <= reach; ++lag)
        if (at (lag) > at (best))
            best = lag;
    const double a = at (best - 1), b = at (best), c = at (best + 1);
    const double curvature = a - 2.0 * b + c;
    const double refined = best + (curvature < 0.0 ? 0.5 * (a - c) / curvature : 0.0);
    return refined / rate;
}
} // namespace Spectrum
