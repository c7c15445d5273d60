#include "renderer/HrirEqualiser.h"

#include "renderer/RealFft.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numeric>

namespace
{
constexpr double pi = 3.14159265358979323846;
constexpr double tinyPower = 1e-24;

int powerOfTwoAtLeast (double value)
{
    int size = 1;
    while (size < value)
        size *= 2;
    return size;
}

double powerOf (const std::complex<float>& bin)
{
    return static_cast<double> (bin.real()) * bin.real() + static_cast<double> (bin.imag()) * bin.imag();
}

/** Third-octave smoothing of a power spectrum on a linear grid: each bin becomes the mean over
    [f / 2^(1/6), f * 2^(1/6)], itself at least. */
std::vector<double> smoothThirdOctave (const std::vector<double>& power)
{
    const size_t count = power.size();
    std::vector<double> prefix (count + 1, 0.0);
    for (size_t k = 0; k < count; ++k)
        prefix[k + 1] = prefix[k] + power[k];

    const double edge = std::pow (2.0, 1.0 / 6.0);
    std::vector<double> smoothed (count);
    for (size_t k = 0; k < count; ++k)
    {
        const auto lo = std::min (k, static_cast<size_t> (std::ceil (static_cast<double> (k) / edge)));
        const auto hi = std::max (k, std::min (count - 1, static_cast<size_t> (std::floor (static_cast<double> (k) * edge))));
        smoothed[k] = (prefix[hi + 1] - prefix[lo]) / static_cast<double> (hi - lo + 1);
    }
    return smoothed;
}

double toDb (double power)
{
    return 10.0 * std::log10 (std::max (power, tinyPower));
}

/** Raised-cosine weight rising from 0 at `from` to 1 at `to` (either order of the two). */
double blend (double x, double from, double to)
{
    const double t = (x - from) / (to - from);
    if (! (t > 0.0))
        return 0.0;
    if (t >= 1.0)
        return 1.0;   // what the cosine gives there, without computing it for every bin outside the ramp
    return 0.5 - 0.5 * std::cos (pi * t);
}

struct Vector3
{
    double x, y, z;
};

Vector3 unitVector (double azimuthDegrees, double elevationDegrees)
{
    const double az = azimuthDegrees * pi / 180.0, el = elevationDegrees * pi / 180.0;
    return { std::cos (el) * std::cos (az), std::cos (el) * std::sin (az), std::sin (el) };
}

double dot (const Vector3& a, const Vector3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

/** Hann-windowed sinc interpolation of a sampled signal at a fractional position. The sines and the window's
    cosines of the taps come from one of each, stepped by rotation: sin (pi (p - j)) only changes sign from one j to
    the next. */
double interpolate (const float* x, int length, double position)
{
    constexpr int halfWidth = 16;
    const int centre = static_cast<int> (std::floor (position));
    const int first = centre - halfWidth + 1;
    const double firstD = position - first;
    double sine = std::sin (pi * firstD);
    const std::complex<double> windowStep = std::polar (1.0, -pi / halfWidth);
    std::complex<double> windowPhase = std::polar (1.0, pi * firstD / halfWidth);
    double sum = 0.0;
    for (int j = first; j <= centre + halfWidth; ++j, sine = -sine, windowPhase *= windowStep)
    {
        if (j < 0 || j >= length)
            continue;
        const double d = position - j;
        const double sinc = std::abs (d) < 1e-12 ? 1.0 : sine / (pi * d);
        const double window = 0.5 + 0.5 * windowPhase.real();
        sum += x[j] * sinc * window;
    }
    return sum;
}
} // namespace

//==============================================================================
HrirEqualiser::HrirEqualiser (const float* responses, int measurements, int length, const float* azimuths,
                              const float* elevations, double rate)
    : sampleRate (rate),
      analysisSize (std::max (2048, powerOfTwoAtLeast (rate / 12.0)))
{
    const auto weights = directionWeights (azimuths, elevations, measurements);
    const int numBins = analysisSize / 2 + 1;
    std::vector<double> power (static_cast<size_t> (numBins), 0.0);

    // A response longer than the analysis size is taken in segments whose power spectra add: its energy per
    // band stays right at the analysis resolution.
    RealFft fft (analysisSize);
    std::vector<float> segment (static_cast<size_t> (analysisSize));
    for (int m = 0; m < measurements; ++m)
        for (int ear = 0; ear < 2; ++ear)
        {
            const float* r = responses + (static_cast<size_t> (m) * 2 + static_cast<size_t> (ear)) * static_cast<size_t> (length);
            for (int start = 0; start < length; start += analysisSize)
            {
                const int count = std::min (analysisSize, length - start);
                std::fill (segment.begin(), segment.end(), 0.0f);
                std::copy (r + start, r + start + count, segment.begin());
                fft.forward (segment.data());
                for (int k = 0; k < numBins; ++k)
                    power[static_cast<size_t> (k)] += 0.5 * weights[static_cast<size_t> (m)] * powerOf (fft.bins[static_cast<size_t> (k)]);
            }
        }

    const auto smoothed = smoothThirdOctave (power);
    averageDb.resize (smoothed.size());
    std::transform (smoothed.begin(), smoothed.end(), averageDb.begin(), toDb);

    // The inverse, held below the crossover: the extended band is flat, so a held correction keeps it flat.
    const double binHz = sampleRate / analysisSize;
    const auto crossoverBin = static_cast<size_t> (std::lround (crossoverHz / binHz));
    correction.resize (averageDb.size());
    for (size_t k = 0; k < correction.size(); ++k)
        correction[k] = -averageDb[std::max (k, std::min (crossoverBin, correction.size() - 1))];

    // The mid level (log-frequency mean over the reference band) anchors the boost cap and the fade.
    double weightedSum = 0.0, weightSum = 0.0;
    for (size_t k = 1; k < correction.size(); ++k)
    {
        const double hz = static_cast<double> (k) * binHz;
        if (hz >= referenceLowHz && hz <= referenceHighHz)
        {
            weightedSum += correction[k] / hz;
            weightSum += 1.0 / hz;
        }
    }
    const double midDb = weightSum > 0.0 ? weightedSum / weightSum : correction[crossoverBin];
    for (size_t k = 0; k < correction.size(); ++k)
    {
        const double hz = static_cast<double> (k) * binHz;
        const double capped = std::min (correction[k], midDb + maxBoostDb);
        correction[k] = midDb + (1.0 - blend (hz, fadeStartHz, fadeEndHz)) * (capped - midDb);
    }
}

double HrirEqualiser::valueAt (const std::vector<double>& db, double hz) const
{
    const double position = std::clamp (hz * analysisSize / sampleRate, 0.0, static_cast<double> (db.size() - 1));
    const auto below = static_cast<size_t> (position);
    const auto above = std::min (below + 1, db.size() - 1);
    const double t = position - static_cast<double> (below);
    return db[below] + t * (db[above] - db[below]);
}

double HrirEqualiser::diffuseFieldDb (double hz) const
{
    return valueAt (averageDb, hz);
}

double HrirEqualiser::correctionDb (double hz) const
{
    return valueAt (correction, hz);
}

HrirEqualiser::Workspace::Workspace() = default;
HrirEqualiser::Workspace::~Workspace() = default;

void HrirEqualiser::process (const float* input, int inputLength, float* output, int outputLength) const
{
    Workspace work;
    process (input, inputLength, output, outputLength, work);
}

void HrirEqualiser::process (const float* input, int inputLength, float* output, int outputLength, Workspace& work) const
{
    std::fill (output, output + outputLength, 0.0f);
    if (inputLength <= 0 || outputLength <= 0
        || std::none_of (input, input + inputLength, [] (float v) { return v != 0.0f; }))
        return;

    // Long enough that the minimum-phase cepstrum does not alias and the delay does not wrap.
    const int size = std::max (2 * analysisSize, powerOfTwoAtLeast (4.0 * std::max (inputLength, outputLength)));
    const int numBins = size / 2 + 1;
    const double binHz = sampleRate / size;
    if (work.fft == nullptr || work.fft->size != size)
    {
        work.fft = std::make_unique<RealFft> (size);
        work.samples.resize (static_cast<size_t> (size));
        work.power.resize (static_cast<size_t> (numBins));
        work.targetDb.resize (static_cast<size_t> (numBins));
        work.spectrum.resize (static_cast<size_t> (numBins));
        work.minimumPhase.resize (static_cast<size_t> (numBins));
    }
    RealFft& fft = *work.fft;
    auto& samples = work.samples;
    auto& power = work.power;
    auto& spectrum = work.spectrum;
    auto& targetDb = work.targetDb;
    auto& minimumPhase = work.minimumPhase;
    std::fill (samples.begin(), samples.end(), 0.0f);

    std::copy (input, input + inputLength, samples.begin());
    fft.forward (samples.data());
    for (size_t k = 0; k < power.size(); ++k)
    {
        power[k] = powerOf (fft.bins[k]);
        spectrum[k] = { fft.bins[k].real(), fft.bins[k].imag() };
    }

    // Target magnitude, dB: the response's own above the crossover, its smoothed level at the crossover below,
    // blended over the half octave beneath the crossover; then the correction. A long response (a room in it)
    // keeps its own phase: it gets a minimum-phase filter of target over its smoothed magnitude instead, the bass
    // lift capped at maxBassLiftDb.
    const bool keepsPhase = inputLength > longResponseSeconds * sampleRate;
    const auto smoothed = keepsPhase ? smoothThirdOctave (power) : std::vector<double>();
    double bandPower = 0.0;
    int bandBins = 0;
    for (size_t k = 0; k < power.size(); ++k)
    {
        const double hz = static_cast<double> (k) * binHz;
        if (hz >= crossoverHz / std::pow (2.0, 1.0 / 6.0) && hz <= crossoverHz * std::pow (2.0, 1.0 / 6.0))
        {
            bandPower += power[k];
            ++bandBins;
        }
    }
    const double levelDb = toDb (bandPower / std::max (bandBins, 1));
    double peakDb = -1e9;
    for (size_t k = 0; k < targetDb.size(); ++k)
    {
        const double hz = static_cast<double> (k) * binHz;
        const double own = blend (hz, crossoverHz / std::sqrt (2.0), crossoverHz);
        targetDb[k] = keepsPhase ? (1.0 - own) * std::min (levelDb - toDb (smoothed[k]), maxBassLiftDb) + correctionDb (hz)
                                 : levelDb + own * (toDb (power[k]) - levelDb) + correctionDb (hz);
        peakDb = std::max (peakDb, targetDb[k]);
    }

    // Real cepstrum of the log magnitude (floored 160 dB below its peak), folded onto positive quefrencies.
    constexpr double nepersPerDb = 0.11512925464970229; // ln(10) / 20
    for (size_t k = 0; k < targetDb.size(); ++k)
        fft.bins[k] = { static_cast<float> (std::max (targetDb[k], peakDb - 160.0) * nepersPerDb), 0.0f };
    fft.inverse (samples.data());
    const float scale = 1.0f / static_cast<float> (size);
    for (int n = 1; n < size / 2; ++n)
        samples[static_cast<size_t> (n)] *= 2.0f * scale;
    samples[0] *= scale;
    samples[static_cast<size_t> (size / 2)] *= scale;
    std::fill (samples.begin() + size / 2 + 1, samples.end(), 0.0f);
    fft.forward (samples.data());
    for (size_t k = 0; k < minimumPhase.size(); ++k)
        minimumPhase[k] = std::exp (std::complex<double> (fft.bins[k].real(), fft.bins[k].imag()));

    // The delay's phase per bin stepped by rotation (in double, its drift stays far below float rounding).
    auto toTime = [&] (double delay) {
        const std::complex<double> step = std::polar (1.0, -2.0 * pi * delay / size);
        std::complex<double> phase = 1.0;
        for (size_t k = 0; k < minimumPhase.size(); ++k, phase *= step)
        {
            const auto shifted = keepsPhase ? minimumPhase[k] * spectrum[k] : minimumPhase[k] * phase;
            fft.bins[k] = { static_cast<float> (shifted.real()), static_cast<float> (shifted.imag()) };
        }
        fft.inverse (samples.data());
        for (auto& v : samples)
            v *= scale;
    };

    // Put the onset back where the input had it: that carries the interaural time difference.
    toTime (0.0);
    if (! keepsPhase)
    {
        const double delay = onsetOf (input, inputLength) - onsetOf (samples.data(), std::min (size, outputLength));
        toTime (std::max (0.0, delay));
    }

    std::copy (samples.begin(), samples.begin() + outputLength, output);
    const int fadeLength = std::max (1, outputLength / 16);
    for (int i = 0; i < fadeLength; ++i)
        output[outputLength - 1 - i] *= static_cast<float> (blend (i, 0.0, fadeLength));
}

//==============================================================================
std::vector<double> HrirEqualiser::directionWeights (const float* azimuths, const float* elevations, int count)
{
    const auto n = static_cast<size_t> (std::max (count, 0));
    std::vector<double> equal (n, n > 0 ? 1.0 / static_cast<double> (n) : 0.0);
    if (azimuths == nullptr || elevations == nullptr || n < 4)
        return equal;

    std::vector<Vector3> directions (n);
    for (size_t m = 0; m < n; ++m)
    {
        if (! std::isfinite (azimuths[m]) || ! std::isfinite (elevations[m]))
            return equal;
        directions[m] = unitVector (azimuths[m], elevations[m]);
    }

    // The grid's spacing: a high percentile of each direction's angle to its nearest distinct neighbour.
    std::vector<double> nearest;
    for (size_t a = 0; a < n; ++a)
    {
        double best = -2.0;
        for (size_t b = 0; b < n; ++b)
        {
            const double c = dot (directions[a], directions[b]);
            if (b != a && c < 1.0 - 1e-9)
                best = std::max (best, c);
        }
        if (best > -2.0)
            nearest.push_back (std::acos (std::min (1.0, best)));
    }
    if (nearest.size() < 4)
        return equal;
    std::sort (nearest.begin(), nearest.end());
    const double reach = 1.5 * nearest[nearest.size() * 9 / 10];
    const double reachCos = std::cos (std::min (reach, pi));

    // Cells counted on a Fibonacci lattice of about 32 points per direction, bounded in work.
    constexpr double maxWork = 4e8;
    const auto points = static_cast<size_t> (std::min (std::max (32.0 * n, 10000.0), maxWork / n));
    if (points < 8 * n)
        return equal;
    std::vector<double> cells (n, 0.0);
    const double golden = pi * (3.0 - std::sqrt (5.0));
    for (size_t p = 0; p < points; ++p)
    {
        const double z = 1.0 - (2.0 * static_cast<double> (p) + 1.0) / static_cast<double> (points);
        const double radius = std::sqrt (std::max (0.0, 1.0 - z * z));
        const Vector3 point { radius * std::cos (golden * p), radius * std::sin (golden * p), z };
        size_t best = 0;
        double bestCos = -2.0;
        for (size_t m = 0; m < n; ++m)
        {
            const double c = dot (point, directions[m]);
            if (c > bestCos)
            {
                bestCos = c;
                best = m;
            }
        }
        if (bestCos >= reachCos)
            cells[best] += 1.0;
    }

    // Coincident directions share their cell.
    std::vector<double> weights (n, 0.0);
    for (size_t m = 0; m < n; ++m)
    {
        if (cells[m] == 0.0)
            continue;
        std::vector<size_t> same;
        for (size_t other = 0; other < n; ++other)
            if (dot (directions[m], directions[other]) >= 1.0 - 1e-9)
                same.push_back (other);
        for (size_t other : same)
            weights[other] += cells[m] / static_cast<double> (same.size());
    }
    const double total = std::accumulate (weights.begin(), weights.end(), 0.0);
    if (! (total > 0.0))
        return equal;
    for (auto& w : weights)
        w /= total;
    return weights;
}

double HrirEqualiser::onsetOf (const float* response, int length)
{
    float peak = 0.0f;
    for (int i = 0; i < length; ++i)
        peak = std::max (peak, std::abs (response[i]));
    if (! (peak > 0.0f))
        return 0.0;
    const double threshold = 0.1 * peak;
    int first = 0;
    while (std::abs (response[first]) < threshold)
        ++first;

    // Between samples the band-limited signal may reach the threshold a little earlier.
    constexpr int steps = 32;
    double previous = 0.0;
    for (int s = 0; s <= 2 * steps; ++s)
    {
        const double position = first - 2.0 + static_cast<double> (s) / steps;
        if (position < 0.0)
            continue;
        const double value = std::abs (interpolate (response, length, position));
        if (value >= threshold)
        {
            if (s == 0 || position <= 0.0)
                return position;
            const double before = position - 1.0 / steps;
            const double t = (threshold - previous) / (value - previous);
            return before + std::clamp (t, 0.0, 1.0) / steps;
        }
        previous = value;
    }
    return first;
}
