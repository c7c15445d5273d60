// Makes the five built-in HRIR tables from the MIT KEMAR normal-pinna SOFA file (Debian's libmysofa1 data).
//
//   orvalinth_hrir_tables <output folder> [SOFA file]
//
// Writes hrir_44100.bin, hrir_48000.bin, hrir_88200.bin, hrir_96000.bin and hrir_192000.bin into the folder:
// each 2 x 8 x 512 float32 little-endian, [ear][speaker][sample], ear 0 left; response (e, s) starts at float
// (8e + s) x 512. Speakers at azimuths 30, 330, 0, 180, 120, 240, 90, 270 (counterclockwise, 90 = left),
// elevation 0.
//
// And hrir_dense_44100.bin, the dense set for head tracking: every measurement of the file, equalised exactly as
// the 44.1 kHz table (the eight speakers' entries are that table's responses). float32 little-endian: M x 2
// directions [measurement][azimuth counterclockwise, elevation] in degrees, then M x 2 x 512 responses
// [measurement][ear][sample], in the file's order.
//
// 44.1 kHz: each measured response shifted by its onset delay, the lead-in that all responses share (the sound's
// travel time) dropped, then low-frequency extended and diffuse-field equalised by the engine's HrirEqualiser
// (the diffuse-field average over all measurements of the file, so that the set's average is 0 dB between
// 200 Hz and 2 kHz), 512 samples. Other rates: that table band-limited resampled, scaled by 44100 / rate so that
// the sum of the samples (the gain at 0 Hz) stays the same, cut at 512 samples.
//
// A single-threaded command-line tool; it is not part of the plug-in.

#include "renderer/HrirEqualiser.h"

#include <netcdf.h>
#include <samplerate.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace
{
constexpr int numEars = 2;
constexpr int numSpeakers = 8;
constexpr int tableLength = 512;
constexpr int measuredLength = 256; // the shortest measurement taken
constexpr int measuredRate = 44100;
constexpr double speakerAzimuths[numSpeakers] = { 30, 330, 0, 180, 120, 240, 90, 270 };
constexpr int tableRates[] = { 44100, 48000, 88200, 96000, 192000 };

// [ear][speaker][sample], numEars x numSpeakers x tableLength.
using Table = std::vector<float>;

size_t responseStart (int ear, int speaker)
{
    return static_cast<size_t> (ear * numSpeakers + speaker) * tableLength;
}

//==============================================================================
// Closes the netCDF file on every return path.
struct NcFile
{
    ~NcFile()
    {
        if (id >= 0)
            nc_close (id);
    }
    int id = -1;
};

// The parts of a SimpleFreeFieldHRIR file the tables need.
struct Measurements
{
    size_t m = 0, n = 0, c = 0;
    size_t delayRows = 0;       // 1 (one delay pair for all) or m
    std::vector<double> ir;     // [m][ear][n]
    std::vector<double> source; // [m][c]: azimuth, elevation, distance
    std::vector<double> delay;  // [delayRows][ear], in samples
    double sampleRate = 0;
};

bool ncFailed (int status, const std::string& what, std::string& error)
{
    if (status == NC_NOERR)
        return false;
    error = what + ": " + nc_strerror (status);
    return true;
}

bool variableShape (int ncid, const char* name, int& varId, std::vector<size_t>& shape, std::string& error)
{
    if (ncFailed (nc_inq_varid (ncid, name, &varId), std::string ("no variable ") + name, error))
        return false;
    int numDims = 0;
    int dimIds[NC_MAX_VAR_DIMS] {};
    if (ncFailed (nc_inq_var (ncid, varId, nullptr, nullptr, &numDims, dimIds, nullptr), name, error))
        return false;
    shape.assign (static_cast<size_t> (numDims), 0);
    for (int d = 0; d < numDims; ++d)
        if (ncFailed (nc_inq_dimlen (ncid, dimIds[d], &shape[static_cast<size_t> (d)]), name, error))
            return false;
    return true;
}

std::string textAttribute (int ncid, int varId, const char* name)
{
    size_t length = 0;
    if (nc_inq_attlen (ncid, varId, name, &length) != NC_NOERR)
        return {};
    std::string text (length, '\0');
    if (nc_get_att_text (ncid, varId, name, text.data()) != NC_NOERR)
        return {};
    return text.c_str(); // drops a trailing NUL some writers store
}

bool readMeasurements (const char* path, Measurements& out, std::string& error)
{
    NcFile file;
    if (ncFailed (nc_open (path, NC_NOWRITE, &file.id), std::string ("cannot open ") + path, error))
        return false;

    if (textAttribute (file.id, NC_GLOBAL, "SOFAConventions") != "SimpleFreeFieldHRIR")
    {
        error = "SOFAConventions is not SimpleFreeFieldHRIR";
        return false;
    }

    int irId = 0, sourceId = 0, delayId = 0, rateId = 0;
    std::vector<size_t> irShape, sourceShape, delayShape, rateShape;
    if (! variableShape (file.id, "Data.IR", irId, irShape, error)
        || ! variableShape (file.id, "SourcePosition", sourceId, sourceShape, error)
        || ! variableShape (file.id, "Data.Delay", delayId, delayShape, error)
        || ! variableShape (file.id, "Data.SamplingRate", rateId, rateShape, error))
        return false;

    if (irShape.size() != 3 || irShape[1] != numEars || irShape[0] == 0 || irShape[2] < measuredLength)
    {
        error = "Data.IR must be M x 2 x N with N >= 256";
        return false;
    }
    out.m = irShape[0];
    out.n = irShape[2];
    if (sourceShape.size() != 2 || sourceShape[0] != out.m || sourceShape[1] < 3)
    {
        error = "SourcePosition must be M x C with C >= 3";
        return false;
    }
    out.c = sourceShape[1];
    if (delayShape.size() != 2 || delayShape[1] != numEars || (delayShape[0] != 1 && delayShape[0] != out.m))
    {
        error = "Data.Delay must be I x 2 or M x 2";
        return false;
    }
    out.delayRows = delayShape[0];
    if (rateShape.size() != 1 || rateShape[0] != 1)
    {
        error = "Data.SamplingRate must be a single value";
        return false;
    }

    // Spherical source positions in degrees are what the azimuth search below compares against.
    const auto type = textAttribute (file.id, sourceId, "Type");
    const auto units = textAttribute (file.id, sourceId, "Units");
    if (type != "spherical" || units.rfind ("degree", 0) != 0)
    {
        error = "SourcePosition is '" + type + "' in '" + units + "', expected spherical in degrees";
        return false;
    }

    out.ir.resize (out.m * numEars * out.n);
    out.source.resize (out.m * out.c);
    out.delay.resize (out.delayRows * numEars);
    if (ncFailed (nc_get_var_double (file.id, irId, out.ir.data()), "Data.IR", error)
        || ncFailed (nc_get_var_double (file.id, sourceId, out.source.data()), "SourcePosition", error)
        || ncFailed (nc_get_var_double (file.id, delayId, out.delay.data()), "Data.Delay", error)
        || ncFailed (nc_get_var_double (file.id, rateId, &out.sampleRate), "Data.SamplingRate", error))
        return false;

    if (out.sampleRate != measuredRate)
    {
        error = "the file is measured at " + std::to_string (out.sampleRate) + " Hz, expected 44100 Hz";
        return false;
    }
    return true;
}

// The one measurement at exactly this azimuth and elevation 0, or -1 with a reason.
long findMeasurement (const Measurements& data, double azimuth, std::string& error)
{
    long found = -1;
    int count = 0;
    for (size_t m = 0; m < data.m; ++m)
    {
        const double az = std::fmod (std::fmod (data.source[m * data.c], 360.0) + 360.0, 360.0);
        const double el = data.source[m * data.c + 1];
        if (std::abs (az - azimuth) < 1e-6 && std::abs (el) < 1e-6)
        {
            found = static_cast<long> (m);
            ++count;
        }
    }
    if (count != 1)
    {
        error = std::to_string (count) + " measurements at azimuth " + std::to_string (azimuth)
                + ", elevation 0; expected exactly one";
        return -1;
    }
    return found;
}

// Samples before the earliest direct sound, common to all responses: the sound's travel from the loudspeaker.
// Dropping them (less a margin for the measurement's own pre-ringing) keeps the interaural delays, brings the
// direct sound into the first few dozen samples and keeps more of each response within the 512-sample cut.
size_t commonLeadIn (const std::vector<double>& responses, size_t length)
{
    constexpr double onsetLevel = 0.01; // -40 dB re the largest sample of the set; the noise floor is near -66 dB
    constexpr size_t margin = 8;
    double largest = 0.0;
    for (double v : responses)
        largest = std::max (largest, std::abs (v));
    size_t earliest = length;
    for (size_t start = 0; start < responses.size(); start += length)
        for (size_t i = 0; i < std::min (earliest, length); ++i)
            if (std::abs (responses[start + i]) >= onsetLevel * largest)
            {
                earliest = i;
                break;
            }
    return earliest > margin && earliest < length ? earliest - margin : 0;
}

// Each measured response shifted by its onset delay, with the common lead-in dropped: [m][ear][sample],
// M x 2 x (N - lead-in) floats, the equaliser's input.
std::vector<float> alignedResponses (const Measurements& data, size_t& length, std::string& error)
{
    std::vector<double> shifted (data.m * numEars * data.n, 0.0);
    for (size_t m = 0; m < data.m; ++m)
    {
        const size_t delayRow = data.delayRows == 1 ? 0 : m;
        for (size_t e = 0; e < numEars; ++e)
        {
            const double delay = std::round (data.delay[delayRow * numEars + e]);
            if (! (delay >= 0.0))
            {
                error = "negative or invalid delay in Data.Delay";
                return {};
            }
            const auto shift = static_cast<size_t> (std::min (delay, static_cast<double> (data.n)));
            const double* source = data.ir.data() + (m * numEars + e) * data.n;
            double* target = shifted.data() + (m * numEars + e) * data.n;
            for (size_t i = shift; i < data.n; ++i)
                target[i] = source[i - shift];
        }
    }

    const size_t leadIn = std::min (commonLeadIn (shifted, data.n), data.n - measuredLength);
    std::printf ("common lead-in dropped: %zu samples\n", leadIn);
    length = data.n - leadIn;
    std::vector<float> responses (data.m * numEars * length);
    for (size_t r = 0; r < data.m * numEars; ++r)
        for (size_t i = 0; i < length; ++i)
            responses[r * length + i] = static_cast<float> (shifted[r * data.n + leadIn + i]);
    return responses;
}

// The chosen measurements, equalised: [direction][ear][sample], directions x 2 x tableLength. The eight
// speakers make the tables; all measurements would make a dense set.
std::vector<float> equalisedDirections (const HrirEqualiser& equaliser, const std::vector<float>& responses,
                                        size_t length, const std::vector<long>& measurements)
{
    std::vector<float> out (measurements.size() * numEars * tableLength);
    for (size_t d = 0; d < measurements.size(); ++d)
        for (size_t e = 0; e < numEars; ++e)
            equaliser.process (responses.data() + (static_cast<size_t> (measurements[d]) * numEars + e) * length,
                               static_cast<int> (length), out.data() + (d * numEars + e) * tableLength, tableLength);
    return out;
}

// The 44.1 kHz table: the eight speakers' responses, low-frequency extended and diffuse-field equalised (the
// equaliser's level: the diffuse-field average of the set at 0 dB between 200 Hz and 2 kHz).
bool makeMeasuredTable (const Measurements& data, Table& table, std::vector<float>& dense, std::string& error)
{
    std::vector<long> speakers;
    for (double azimuth : speakerAzimuths)
    {
        speakers.push_back (findMeasurement (data, azimuth, error));
        if (speakers.back() < 0)
            return false;
    }

    size_t length = 0;
    const auto responses = alignedResponses (data, length, error);
    if (responses.empty())
        return false;
    std::vector<float> azimuths (data.m), elevations (data.m);
    for (size_t m = 0; m < data.m; ++m)
    {
        azimuths[m] = static_cast<float> (data.source[m * data.c]);
        elevations[m] = static_cast<float> (data.source[m * data.c + 1]);
    }
    const HrirEqualiser equaliser (responses.data(), static_cast<int> (data.m), static_cast<int> (length),
                                   azimuths.data(), elevations.data(), measuredRate);
    std::printf ("diffuse-field average re 500 Hz: 31.5 Hz %+.1f dB, 250 Hz %+.1f dB, 2 kHz %+.1f dB, 8 kHz %+.1f dB\n",
                 equaliser.diffuseFieldDb (31.5) - equaliser.diffuseFieldDb (500.0),
                 equaliser.diffuseFieldDb (250.0) - equaliser.diffuseFieldDb (500.0),
                 equaliser.diffuseFieldDb (2000.0) - equaliser.diffuseFieldDb (500.0),
                 equaliser.diffuseFieldDb (8000.0) - equaliser.diffuseFieldDb (500.0));

    std::vector<long> all (data.m);
    for (size_t m = 0; m < data.m; ++m)
        all[m] = static_cast<long> (m);
    dense = equalisedDirections (equaliser, responses, length, all);

    const auto equalised = equalisedDirections (equaliser, responses, length, speakers);
    table.assign (static_cast<size_t> (numEars * numSpeakers * tableLength), 0.0f);
    for (int s = 0; s < numSpeakers; ++s)
        for (int e = 0; e < numEars; ++e)
            std::copy_n (equalised.data() + static_cast<size_t> (s * numEars + e) * tableLength, tableLength,
                         table.data() + responseStart (e, s));
    return true;
}

//==============================================================================
// Band-limited resampling of a whole signal, flushed to its end (end_of_input set until nothing more comes out).
bool resampleRaw (const std::vector<float>& input, double ratio, std::vector<float>& output, std::string& error)
{
    int status = 0;
    SRC_STATE* state = src_new (SRC_SINC_BEST_QUALITY, 1, &status);
    if (state == nullptr)
    {
        error = std::string ("resampler: ") + src_strerror (status);
        return false;
    }

    output.clear();
    std::vector<float> chunk (4096);
    long consumed = 0;
    const long total = static_cast<long> (input.size());
    for (int round = 0; round < 1000; ++round)
    {
        SRC_DATA block {};
        block.data_in = input.data() + consumed;
        block.input_frames = total - consumed;
        block.data_out = chunk.data();
        block.output_frames = static_cast<long> (chunk.size());
        block.end_of_input = 1;
        block.src_ratio = ratio;
        status = src_process (state, &block);
        if (status != 0)
            break;
        consumed += block.input_frames_used;
        output.insert (output.end(), chunk.begin(), chunk.begin() + block.output_frames_gen);
        if (block.output_frames_gen == 0 && consumed == total)
            break;
    }
    src_delete (state);
    if (status != 0)
    {
        error = std::string ("resampler: ") + src_strerror (status);
        return false;
    }
    return true;
}

// Where the resampler puts an impulse, against where it belongs (input index x ratio), in whole output samples.
// Measured rather than assumed so that any latency of the converter is taken out of the tables.
bool resamplerDelay (double ratio, long& delay, std::string& error)
{
    constexpr int impulseAt = 64;
    std::vector<float> impulse (256, 0.0f), response;
    impulse[impulseAt] = 1.0f;
    if (! resampleRaw (impulse, ratio, response, error))
        return false;
    const auto peak = std::max_element (response.begin(), response.end()) - response.begin();
    double position = static_cast<double> (peak);
    if (peak > 0 && static_cast<size_t> (peak) + 1 < response.size())
    {
        const double a = response[static_cast<size_t> (peak - 1)], b = response[static_cast<size_t> (peak)],
                     c = response[static_cast<size_t> (peak + 1)];
        const double curvature = a - 2.0 * b + c;
        if (curvature < 0.0)
            position += 0.5 * (a - c) / curvature;
    }
    delay = std::lround (position - impulseAt * ratio);
    return true;
}

// One response of the measured table at another rate: delay-compensated, scaled by 1 / ratio so that the sum of
// the samples stays the same, cut at the table length.
bool resampleResponse (const float* measured, double ratio, long delay, float* target, std::string& error)
{
    // The whole zero-padded 512-sample response goes in so that the ringing after sample 256 is kept.
    const std::vector<float> input (measured, measured + tableLength);
    std::vector<float> output;
    if (! resampleRaw (input, ratio, output, error))
        return false;
    for (int i = 0; i < tableLength; ++i)
    {
        const long from = i + delay;
        const float value = from >= 0 && from < static_cast<long> (output.size()) ? output[static_cast<size_t> (from)] : 0.0f;
        target[i] = static_cast<float> (static_cast<double> (value) / ratio);
    }
    return true;
}

bool makeResampledTable (const Table& measured, int rate, Table& table, std::string& error)
{
    const double ratio = static_cast<double> (rate) / measuredRate;
    long delay = 0;
    if (! resamplerDelay (ratio, delay, error))
        return false;
    std::printf ("resampler delay at %d Hz: %ld samples (compensated)\n", rate, delay);

    table.assign (measured.size(), 0.0f);
    for (int e = 0; e < numEars; ++e)
        for (int s = 0; s < numSpeakers; ++s)
            if (! resampleResponse (measured.data() + responseStart (e, s), ratio, delay,
                                    table.data() + responseStart (e, s), error))
                return false;
    return true;
}

//==============================================================================
bool writeFloats (const std::vector<float>& table, const std::string& path, std::string& error)
{
    std::vector<unsigned char> bytes (table.size() * 4);
    for (size_t i = 0; i < table.size(); ++i)
    {
        std::uint32_t bits = 0;
        std::memcpy (&bits, &table[i], 4);
        for (int b = 0; b < 4; ++b)
            bytes[4 * i + static_cast<size_t> (b)] = static_cast<unsigned char> ((bits >> (8 * b)) & 0xffu);
    }
    std::ofstream stream (path, std::ios::binary | std::ios::trunc);
    stream.write (reinterpret_cast<const char*> (bytes.data()), static_cast<std::streamsize> (bytes.size()));
    stream.close();
    if (! stream)
    {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

// The dense set's file: directions, then the equalised responses.
bool writeDenseSet (const Measurements& data, const std::vector<float>& dense, const std::string& path, std::string& error)
{
    std::vector<float> floats;
    for (size_t m = 0; m < data.m; ++m)
    {
        floats.push_back (static_cast<float> (std::fmod (std::fmod (data.source[m * data.c], 360.0) + 360.0, 360.0)));
        floats.push_back (static_cast<float> (data.source[m * data.c + 1]));
    }
    floats.insert (floats.end(), dense.begin(), dense.end());
    return writeFloats (floats, path, error);
}

// How much of the dense set's energy lies after a shorter cut: the worst response, in dB re its whole energy.
void printDenseTail (const std::vector<float>& dense)
{
    std::printf ("dense set: %zu responses; energy after a cut, worst response:", dense.size() / tableLength);
    for (int cut : { 128, 256, 384 })
    {
        double worst = 0.0;
        for (size_t start = 0; start < dense.size(); start += tableLength)
        {
            double total = 0.0, tail = 0.0;
            for (int i = 0; i < tableLength; ++i)
            {
                const double v = dense[start + static_cast<size_t> (i)];
                total += v * v;
                if (i >= cut)
                    tail += v * v;
            }
            if (total > 0.0)
                worst = std::max (worst, tail / total);
        }
        std::printf (" %d: %.1f dB", cut, 10.0 * std::log10 (std::max (worst, 1e-30)));
    }
    std::printf ("\n");
}

// The figures worth checking by eye: peaks and L2 norms of speakers 0, 2 and 6, the largest magnitude, where
// the responses end and the sum of the samples against the 44.1 kHz table.
void printSummary (const Table& table, const Table& measured, int rate)
{
    auto peakOf = [&] (int e, int s) {
        const float* r = table.data() + responseStart (e, s);
        return std::max_element (r, r + tableLength, [] (float a, float b) { return std::abs (a) < std::abs (b); }) - r;
    };
    auto normOf = [&] (const Table& t, int e, int s) {
        double sum = 0.0;
        for (int i = 0; i < tableLength; ++i)
            {
            const double v = t[responseStart (e, s) + size_t (i)];
            sum += v * v;
        }
        return std::sqrt (sum);
    };
    auto dcOf = [&] (const Table& t, int e, int s) {
        double sum = 0.0;
        for (int i = 0; i < tableLength; ++i)
            sum += static_cast<double> (t[responseStart (e, s) + size_t (i)]);
        return sum;
    };

    std::printf ("%d Hz:\n", rate);
    for (int s : { 0, 2, 6 })
        std::printf ("  speaker %d: left peak %ld norm %.3f, right peak %ld norm %.3f\n", s, peakOf (0, s),
                     normOf (table, 0, s), peakOf (1, s), normOf (table, 1, s));

    float largest = 0.0f;
    int lastNonZero = -1;
    double worstDcDb = 0.0;
    for (int e = 0; e < numEars; ++e)
        for (int s = 0; s < numSpeakers; ++s)
        {
            for (int i = 0; i < tableLength; ++i)
            {
                const float v = std::abs (table[responseStart (e, s) + size_t (i)]);
                largest = std::max (largest, v);
                if (v > 1e-5f)
                    lastNonZero = std::max (lastNonZero, i);
            }
            const double db = 20.0 * std::log10 (std::abs (dcOf (table, e, s) / dcOf (measured, e, s)));
            if (std::abs (db) > std::abs (worstDcDb))
                worstDcDb = db;
        }
    std::printf ("  largest magnitude %.3f, last sample above 1e-5 at %d, worst DC gain change %+.3f dB\n",
                 static_cast<double> (largest),
                 lastNonZero, worstDcDb);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2 || argc > 3)
    {
        std::fprintf (stderr, "usage: %s <output folder> [SOFA file]\n", argv[0]);
        return 2;
    }
    const std::string outputFolder = argv[1];
    const char* sofaPath = argc == 3 ? argv[2] : "/usr/share/libmysofa/MIT_KEMAR_normal_pinna.sofa";

    std::string error;
    Measurements data;
    Table measured;
    std::vector<float> dense;
    if (! readMeasurements (sofaPath, data, error) || ! makeMeasuredTable (data, measured, dense, error))
    {
        std::fprintf (stderr, "%s: %s\n", sofaPath, error.c_str());
        return 1;
    }
    printDenseTail (dense);
    if (! writeDenseSet (data, dense, outputFolder + "/hrir_dense_44100.bin", error))
    {
        std::fprintf (stderr, "%s\n", error.c_str());
        return 1;
    }

    for (int rate : tableRates)
    {
        Table table;
        if (rate == measuredRate)
            table = measured;
        else if (! makeResampledTable (measured, rate, table, error))
        {
            std::fprintf (stderr, "%d Hz: %s\n", rate, error.c_str());
            return 1;
        }
        const std::string path = outputFolder + "/hrir_" + std::to_string (rate) + ".bin";
        if (! writeFloats (table, path, error))
        {
            std::fprintf (stderr, "%s\n", error.c_str());
            return 1;
        }
        printSummary (table, measured, rate);
    }
    return 0;
}
