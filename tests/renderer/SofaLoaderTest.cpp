#include "renderer/HrirSet.h"
#include "renderer/SofaArrays.h"
#include "renderer/SofaHelperClient.h"
#include "renderer/SofaHelperProtocol.h"
#include "renderer/SofaLoader.h"
#include "support/SofaCdl.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
const std::string sofaData = std::string (ORVALINTH_TEST_DATA) + "/sofa/";

using Clock = std::chrono::steady_clock;

double secondsSince (Clock::time_point start)
{
    return std::chrono::duration<double> (Clock::now() - start).count();
}

void expectEmpty (const SofaData& data)
{
    EXPECT_EQ (0, data.fileId);
    EXPECT_EQ (0, data.irLength);
    EXPECT_EQ (0u, data.sampleRate);
    EXPECT_EQ (0, data.measurementCount);
    EXPECT_TRUE (data.delays.empty());
    EXPECT_TRUE (data.azimuth.empty());
    EXPECT_TRUE (data.elevation.empty());
    EXPECT_TRUE (data.distance.empty());
    EXPECT_TRUE (data.ir.empty());
}

/** What every loaded set holds, whatever the file. */
void expectLoadedInvariants (const SofaLoadResult& result)
{
    const SofaData& data = result.data;
    ASSERT_NE (0, data.fileId);
    ASSERT_GT (data.measurementCount, 0);
    ASSERT_GT (data.irLength, 0);
    const auto m = static_cast<size_t> (data.measurementCount);
    const size_t samples = m * 2 * static_cast<size_t> (data.irLength);
    ASSERT_EQ (2 * m, data.delays.size());
    ASSERT_EQ (m, data.azimuth.size());
    ASSERT_EQ (m, data.elevation.size());
    ASSERT_EQ (m, data.distance.size());
    ASSERT_EQ (samples, data.ir.size());
    EXPECT_TRUE (result.failureReason.empty());
    for (size_t i = 0; i < 2 * m; ++i)
        ASSERT_GE (data.delays[i], 0) << "delay " << i;
    for (size_t i = 0; i < samples; ++i)
        ASSERT_LE (std::fabs (data.ir[i]), 1.0f) << "sample " << i;
}

void expectSameData (const SofaData& a, const SofaData& b)
{
    ASSERT_EQ (a.irLength, b.irLength);
    ASSERT_EQ (a.measurementCount, b.measurementCount);
    EXPECT_EQ (a.sampleRate, b.sampleRate);
    EXPECT_EQ (a.delays, b.delays);
    EXPECT_EQ (a.azimuth, b.azimuth);
    EXPECT_EQ (a.elevation, b.elevation);
    EXPECT_EQ (a.distance, b.distance);
    EXPECT_EQ (a.ir, b.ir);
}

float largestMagnitude (const SofaData& data)
{
    float peak = 0.0f;
    for (const float sample : data.ir)
        peak = std::max (peak, std::fabs (sample));
    return peak;
}

/** Puts the helper lookup and time limit back after a test that changed them. */
struct HelperSettingsGuard
{
    ~HelperSettingsGuard()
    {
        SofaLoader::setHelperPath ("");
        SofaLoader::setHelperTimeout (SofaHelperClient::defaultTimeoutMs);
    }
};

std::string makeScript (const TempDirectory& directory, const std::string& name, const std::string& body)
{
    const std::string path = directory.file (name);
    EXPECT_TRUE (writeFile (path, "#!/bin/sh\n" + body + "\n"));
    ::chmod (path.c_str(), 0755);
    return path;
}

std::string quoted (const std::string& text)
{
    return "\"" + text + "\"";
}

std::string irValues (int count, float value)
{
    std::string out;
    for (int i = 0; i < count; ++i)
        out += (i > 0 ? ", " : "") + std::to_string (value);
    return out;
}

//==============================================================================
// The acceptance rules and failure causes of the format, one file per row.

struct FixtureCase
{
    const char* name;
    std::function<void (SofaCdl&)> change;
    const char* reason; // a part of failureReason; nullptr: the file loads
    std::function<void (const SofaData&)> check = {};
};

const FixtureCase fixtureCases[] {
    { "Valid", [] (SofaCdl&) {}, nullptr, [] (const SofaData& r) {
         EXPECT_EQ (2, r.measurementCount);
         EXPECT_EQ (4, r.irLength);
         EXPECT_EQ (48000u, r.sampleRate);
         for (int i = 0; i < 4; ++i)
             EXPECT_EQ (0, r.delays[i]); // no Data.Delay
         EXPECT_FLOAT_EQ (0.0114f, r.ir[(2 * 1 + 1) * 4 + 3]); // [measurement 1][right][sample 3]
         EXPECT_FLOAT_EQ (10.0f, r.azimuth[1]);
         EXPECT_FLOAT_EQ (5.0f, r.elevation[1]);
         EXPECT_FLOAT_EQ (1.5f, r.distance[1]);
     } },

    { "ConventionsWithContinuation", [] (SofaCdl& c) { c.attributes["Conventions"] = quoted ("SOFA 1.0, CF-1.0"); }, nullptr },
    { "ConventionsOther", [] (SofaCdl& c) { c.attributes["Conventions"] = quoted ("CF-1.6"); }, "Conventions is CF-1.6, not SOFA" },
    { "ConventionsShort", [] (SofaCdl& c) { c.attributes["Conventions"] = quoted ("SOF"); }, "not SOFA" },
    { "ConventionsMissing", [] (SofaCdl& c) { c.attributes.erase ("Conventions"); }, "Conventions is missing" },
    { "Conventions500", [] (SofaCdl& c) { c.attributes["Conventions"] = quoted ("SOFA" + std::string (496, 'x')); }, nullptr },
    { "Conventions501", [] (SofaCdl& c) { c.attributes["Conventions"] = quoted ("SOFA" + std::string (497, 'x')); }, "Conventions is longer than 500" },
    { "ConventionsNumber", [] (SofaCdl& c) { c.attributes["Conventions"] = "1"; }, "Conventions unreadable" },

    { "SofaConventionsOther", [] (SofaCdl& c) { c.attributes["SOFAConventions"] = quoted ("GeneralFIR-E"); }, "SOFAConventions is GeneralFIR-E" },
    { "SofaConventionsTrailingZero", [] (SofaCdl& c) { c.attributes["SOFAConventions"] = quoted ("SimpleFreeFieldHRIR\\000"); }, nullptr },
    { "SofaConventionsEmpty", [] (SofaCdl& c) {
         c.attributes.erase ("SOFAConventions");
         c.emptyTextAttributes.push_back ("SOFAConventions");
     }, nullptr },
    { "SofaConventionsOneZeroByte", [] (SofaCdl& c) { c.attributes["SOFAConventions"] = quoted (""); }, "SOFAConventions is \"\"" },
    { "SofaConventionsPrefix", [] (SofaCdl& c) { c.attributes["SOFAConventions"] = quoted ("Simple"); }, nullptr },
    { "SofaConventionsLonger", [] (SofaCdl& c) { c.attributes["SOFAConventions"] = quoted ("SimpleFreeFieldHRIRs"); }, "SOFAConventions is SimpleFreeFieldHRIRs" },
    { "SofaConventionsMissing", [] (SofaCdl& c) { c.attributes.erase ("SOFAConventions"); }, "SOFAConventions is missing" },
    { "SofaConventions501", [] (SofaCdl& c) { c.attributes["SOFAConventions"] = quoted (std::string (501, 'S')); }, "SOFAConventions is longer than 500" },

    { "NoDimensions", [] (SofaCdl& c) {
         c.dimensions.clear();
         c.variables = { { "Data.SamplingRate", { "double Data.SamplingRate", "48000" } } };
     }, "no dimensions" },
    { "NoMeasurementDimension", [] (SofaCdl& c) {
         c.dimensions = "K = 2 ; R = 2 ; N = 4 ; I = 1 ; C = 3 ;";
         c.variables["Data.IR"].declaration = "double Data.IR(K, R, N)";
         c.variables["SourcePosition"].declaration = "double SourcePosition(K, C)";
     }, "no dimension starting with M" },
    { "NoSampleDimension", [] (SofaCdl& c) {
         c.dimensions = "M = 2 ; R = 2 ; L = 4 ; I = 1 ; C = 3 ;";
         c.variables["Data.IR"].declaration = "double Data.IR(M, R, L)";
     }, "no dimension starting with N" },
    { "LaterMeasurementDimensionWins", [] (SofaCdl& c) { c.dimensions = "MA = 7 ; " + c.dimensions; }, nullptr,
      [] (const SofaData& r) { EXPECT_EQ (2, r.measurementCount); } },
    { "LastMeasurementDimensionCounts", [] (SofaCdl& c) { c.dimensions += " MZ = 7 ;"; }, "Data.IR is 2 x 2 x 4, expected M x 2 x N (7 x 2 x 4)" },

    { "SamplingRateMissing", [] (SofaCdl& c) { c.variables.erase ("Data.SamplingRate"); }, "Data.SamplingRate is missing" },
    { "SamplingRateScalar", [] (SofaCdl& c) { c.variables["Data.SamplingRate"] = { "double Data.SamplingRate", "96000" }; }, nullptr,
      [] (const SofaData& r) { EXPECT_EQ (96000u, r.sampleRate); } },
    { "SamplingRatePerMeasurementTakesTheFirst", [] (SofaCdl& c) { c.variables["Data.SamplingRate"] = { "double Data.SamplingRate(M)", "44100, 48000" }; }, nullptr,
      [] (const SofaData& r) { EXPECT_EQ (44100u, r.sampleRate); } },
    { "SamplingRateNegative", [] (SofaCdl& c) { c.variables["Data.SamplingRate"].data = "-48000"; }, "Data.SamplingRate unreadable" },
    { "SamplingRateWithoutValue", [] (SofaCdl& c) {
         c.dimensions += " S = UNLIMITED ;";
         c.variables["Data.SamplingRate"] = { "double Data.SamplingRate(S)", "" };
     }, "Data.SamplingRate has no value" },

    { "NoMeasurements", [] (SofaCdl& c) {
         c.dimensions = "M = UNLIMITED ; R = 2 ; N = 4 ; I = 1 ; C = 3 ;";
         c.variables["Data.IR"].data.clear();
         c.variables["SourcePosition"].data.clear();
     }, "no measurements (M is 0)" },
    { "EmptyResponses", [] (SofaCdl& c) {
         c.dimensions = "M = 2 ; R = 2 ; N = UNLIMITED ; I = 1 ; C = 3 ;";
         c.variables["Data.IR"].data.clear();
     }, "empty responses (N is 0)" },
    { "HugeDimensions", [] (SofaCdl& c) {
         // A few KB on disk that declare 40 G samples of fill values.
         c.dimensions = "M = 200000 ; R = 2 ; N = 100000 ; I = 1 ; C = 3 ;";
         c.variables["Data.IR"].data.clear();
         c.variables["SourcePosition"].data.clear();
     }, "file would need 149.0 GiB" },
    { "TooManyMeasurements", [] (SofaCdl& c) {
         c.dimensions = "M = 2000000 ; R = 2 ; N = 1 ; I = 1 ; C = 3 ;";
         c.variables["Data.IR"].data.clear();
         c.variables["SourcePosition"].data.clear();
     }, "too many measurements (M is 2000000" },

    { "ResponsesMissing", [] (SofaCdl& c) { c.variables.erase ("Data.IR"); }, "Data.IR is missing" },
    { "ThreeReceivers", [] (SofaCdl& c) {
         c.dimensions = "M = 2 ; R = 3 ; N = 4 ; I = 1 ; C = 3 ;";
         c.variables["Data.IR"].data.clear();
     }, "Data.IR is 2 x 3 x 4, expected M x 2 x N (2 x 2 x 4)" },
    { "ResponsesInOtherOrder", [] (SofaCdl& c) { c.variables["Data.IR"] = { "double Data.IR(M, N, R)", "" }; }, "Data.IR is 2 x 4 x 2" },
    { "ResponsesWithFourDimensions", [] (SofaCdl& c) { c.variables["Data.IR"] = { "double Data.IR(M, R, N, I)", "" }; }, "Data.IR is 2 x 2 x 4 x 1" },
    { "ResponsesAsText", [] (SofaCdl& c) { c.variables["Data.IR"] = { "char Data.IR(M, R, N)", "" }; }, "Data.IR unreadable" },
    { "ResponsesBeyondFloat", [] (SofaCdl& c) { c.variables["Data.IR"].data = "1e300, " + irValues (15, 0.0f); }, "Data.IR unreadable" },
    { "ResponsesNotANumber", [] (SofaCdl& c) { c.variables["Data.IR"].data = irValues (15, 0.1f) + ", NaN"; }, "not a finite number" },
    { "ResponsesInfinite", [] (SofaCdl& c) { c.variables["Data.IR"] = { "float Data.IR(M, R, N)", "-Infinity, " + irValues (15, 0.1f) }; }, "not a finite number" },
    { "PeakAboveOneIsScaledToOne", [] (SofaCdl& c) { c.variables["Data.IR"].data = irValues (15, 0.5f) + ", 2.0"; }, nullptr,
      [] (const SofaData& r) {
          EXPECT_EQ (1.0f, r.ir[15]);
          EXPECT_EQ (0.25f, r.ir[0]);
      } },
    { "NegativePeakIsScaled", [] (SofaCdl& c) { c.variables["Data.IR"].data = "-4.0, " + irValues (15, 1.0f); }, nullptr,
      [] (const SofaData& r) {
          EXPECT_EQ (-1.0f, r.ir[0]);
          EXPECT_EQ (0.25f, r.ir[1]);
      } },
    { "QuietSetIsNotScaledUp", [] (SofaCdl& c) { c.variables["Data.IR"].data = irValues (15, 0.5f) + ", -0.8"; }, nullptr,
      [] (const SofaData& r) {
          EXPECT_EQ (-0.8f, r.ir[15]);
          EXPECT_EQ (0.5f, r.ir[0]);
      } },

    { "PositionsMissing", [] (SofaCdl& c) { c.variables.erase ("SourcePosition"); }, "SourcePosition is missing" },
    { "PositionsSharedRow", [] (SofaCdl& c) { c.variables["SourcePosition"] = { "double SourcePosition(I, C)", "0, 0, 1" }; },
      "SourcePosition is 1 x 3, expected M x C with C >= 3 (M is 2)" },
    { "PositionsTwoColumns", [] (SofaCdl& c) {
         c.dimensions += " D = 2 ;";
         c.variables["SourcePosition"] = { "double SourcePosition(M, D)", "0, 0, 10, 0" };
     }, "SourcePosition is 2 x 2" },
    { "PositionsFourColumns", [] (SofaCdl& c) {
         c.dimensions += " Q = 4 ;";
         c.variables["SourcePosition"] = { "double SourcePosition(M, Q)", "1, 2, 3, 4, 5, 6, 7, 8" };
     }, nullptr, [] (const SofaData& r) {
         EXPECT_EQ (5.0f, r.azimuth[1]);
         EXPECT_EQ (6.0f, r.elevation[1]);
         EXPECT_EQ (7.0f, r.distance[1]);
     } },
    { "AzimuthWrap", [] (SofaCdl& c) {
         c.dimensions = "M = 4 ; R = 2 ; N = 1 ; I = 1 ; C = 3 ;";
         c.variables["Data.IR"].data = irValues (8, 0.5f);
         c.variables["SourcePosition"].data = "-90, 0, 1, -400, 0, 1, 400, 0, 1, -360, 0, 1";
     }, nullptr, [] (const SofaData& r) {
         EXPECT_EQ (270.0f, r.azimuth[0]);
         EXPECT_EQ (-40.0f, r.azimuth[1]);
         EXPECT_EQ (400.0f, r.azimuth[2]);
         EXPECT_EQ (0.0f, r.azimuth[3]);
     } },

    { "DelayPerFile", [] (SofaCdl& c) { c.variables["Data.Delay"] = { "double Data.Delay(I, R)", "3, 5" }; }, nullptr,
      [] (const SofaData& r) {
          const int32_t expected[] { 3, 5, 3, 5 };
          EXPECT_EQ (0, std::memcmp (expected, r.delays.data(), sizeof (expected)));
      } },
    { "DelayPerMeasurement", [] (SofaCdl& c) { c.variables["Data.Delay"] = { "double Data.Delay(M, R)", "1, 2, 3, 4" }; }, nullptr,
      [] (const SofaData& r) {
          const int32_t expected[] { 1, 2, 3, 4 };
          EXPECT_EQ (0, std::memcmp (expected, r.delays.data(), sizeof (expected)));
      } },
    { "NegativeDelaysAreClamped", [] (SofaCdl& c) { c.variables["Data.Delay"] = { "double Data.Delay(M, R)", "-7, 2, 3, -1" }; }, nullptr,
      [] (const SofaData& r) {
          const int32_t expected[] { 0, 2, 3, 0 };
          EXPECT_EQ (0, std::memcmp (expected, r.delays.data(), sizeof (expected)));
      } },
    { "DelayOtherFirstDimension", [] (SofaCdl& c) { c.variables["Data.Delay"] = { "double Data.Delay(R, I)", "1, 2" }; },
      "Data.Delay's first dimension is R, expected I or M" },
    { "DelayWrongShape", [] (SofaCdl& c) { c.variables["Data.Delay"] = { "double Data.Delay(I, C)", "1, 2, 3" }; },
      "Data.Delay is 1 x 3, expected I x 2 or M x 2" },
    { "DelayPerFileWithTwoRows", [] (SofaCdl& c) {
         c.dimensions = "M = 2 ; R = 2 ; N = 4 ; I = 2 ; C = 3 ;";
         c.variables["Data.Delay"] = { "double Data.Delay(I, R)", "1, 2, 3, 4" };
     }, "Data.Delay is 2 x 2, expected I x 2 or M x 2" },
    { "DelayOutOfRange", [] (SofaCdl& c) { c.variables["Data.Delay"] = { "double Data.Delay(I, R)", "1e20, 0" }; }, "Data.Delay unreadable" },
};

void PrintTo (const FixtureCase& row, std::ostream* out)
{
    *out << row.name;
}

class SofaLoaderFixtures : public ::testing::TestWithParam<FixtureCase>
{
};

TEST_P (SofaLoaderFixtures, LoadsOrRefusesWithItsReason)
{
    const FixtureCase& row = GetParam();
    TempDirectory directory;
    SofaCdl cdl = SofaCdl::simple (2, 4);
    row.change (cdl);
    const std::string path = cdl.make (directory, row.name);
    ASSERT_FALSE (path.empty());

    const SofaLoadResult result = SofaLoader::load (path.c_str());
    EXPECT_TRUE (result.readByHelper);
    if (row.reason == nullptr)
    {
        ASSERT_TRUE (result.loaded()) << result.failureReason;
        expectLoadedInvariants (result);
        if (row.check)
            row.check (result.data);
    }
    else
    {
        EXPECT_FALSE (result.loaded());
        EXPECT_NE (std::string::npos, result.failureReason.find (row.reason)) << result.failureReason;
        expectEmpty (result.data);
    }
}

INSTANTIATE_TEST_SUITE_P (Rules, SofaLoaderFixtures, ::testing::ValuesIn (fixtureCases),
                          [] (const auto& row) { return std::string (row.param.name); });

//==============================================================================
// Paths refused before netCDF (or the helper) sees them, in both ways of loading.

TEST (SofaLoaderPaths, RefusedBeforeParsing)
{
    TempDirectory directory;
    const std::string fifo = directory.file ("pipe.sofa");
    ASSERT_EQ (0, ::mkfifo (fifo.c_str(), 0600));

    const std::string text = directory.file ("notes.sofa");
    writeFile (text, "not a SOFA file\n");
    const std::string wav = directory.file ("sound.sofa");
    writeFile (wav, std::string ("RIFF\x24\x00\x00\x00WAVEfmt ", 16) + std::string (28, '\0'));
    const std::string shortFile = directory.file ("short.sofa");
    writeFile (shortFile, "\x89HDF\r\n\x1a");

    SofaCdl classic = SofaCdl::simple (2, 4);
    const std::string cdlPath = directory.file ("classic.cdl");
    const std::string netcdf3 = directory.file ("classic.sofa");
    writeFile (cdlPath, classic.text());
    ASSERT_EQ (0, std::system ((std::string (ORVALINTH_NCGEN) + " -k classic -o " + netcdf3 + " " + cdlPath).c_str()));

    // Sparse: 256 MiB and one byte, HDF5 signature in front.
    const std::string oversized = directory.file ("big.sofa");
    writeFile (oversized, "\x89HDF\r\n\x1a\n");
    std::filesystem::resize_file (oversized, (std::uintmax_t { 256 } << 20) + 1);

    const struct
    {
        std::string path;
        const char* reason;
    } rows[] {
        { "", "empty path" },
        { directory.file ("absent.sofa"), "cannot open: No such file or directory" },
        { directory.path, "not a regular file (a directory)" },
        { fifo, "not a regular file (a FIFO)" },
        { "/dev/null", "not a regular file (a device)" },
        { "http://127.0.0.1:9/set.sofa", "path is a URL" },
        { "HTTPS://127.0.0.1:9/set.sofa", "path is a URL" },
        { "file://" + text, "path is a URL" },
        { "[log]http://127.0.0.1:9/set.sofa", "path is a URL" },
        { text, "no HDF5 signature" },
        { wav, "no HDF5 signature" },
        { shortFile, "no HDF5 signature" },
        { netcdf3, "no HDF5 signature" },
        { oversized, "file is larger than 256 MiB" },
    };

    for (const auto& row : rows)
    {
        for (const bool inProcess : { false, true })
        {
            SCOPED_TRACE (row.path + (inProcess ? " (in-process)" : ""));
            const auto start = Clock::now();
            const SofaLoadResult result = inProcess ? SofaLoader::loadInProcess (row.path.c_str()) : SofaLoader::load (row.path.c_str());
            EXPECT_LT (secondsSince (start), 2.0);
            EXPECT_FALSE (result.loaded());
            EXPECT_NE (std::string::npos, result.failureReason.find (row.reason)) << result.failureReason;
            expectEmpty (result.data);
        }
    }
}

//==============================================================================
// Real sets.

TEST (SofaLoaderRealFiles, LoadWithTheirSizesRatesAndDelaysTheSameThroughTheHelperAndInProcess)
{
    const struct
    {
        const char* file;
        int m, n;
        unsigned rate;
        std::function<int32_t (int)> delay; // expected delay at index 2m + ear
    } rows[] {
        { "Pulse.sofa", 1250, 256, 48000, [] (int) { return 0; } },
        { "CIPIC_subject_003_hrir_final.sofa", 1250, 200, 44100, [] (int) { return 0; } },
        { "LISTEN_1002_IRC_1002_C_HRIR.sofa", 187, 512, 48000, [] (int) { return 0; } },
        // Per measurement: left m, right -m (clamped to 0).
        { "tester2.sofa", 1250, 256, 48000, [] (int i) { return i % 2 == 0 ? i / 2 : 0; } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.file);
        const std::string path = sofaData + row.file;
        const SofaLoadResult helped = SofaLoader::load (path.c_str());
        ASSERT_TRUE (helped.loaded()) << helped.failureReason;
        EXPECT_TRUE (helped.readByHelper);
        expectLoadedInvariants (helped);
        EXPECT_EQ (row.m, helped.data.measurementCount);
        EXPECT_EQ (row.n, helped.data.irLength);
        EXPECT_EQ (row.rate, helped.data.sampleRate);
        for (int i = 0; i < 2 * row.m; ++i)
            ASSERT_EQ (row.delay (i), helped.data.delays[(size_t) i]) << "delay " << i;
        EXPECT_GT (largestMagnitude (helped.data), 0.0f);

        const SofaLoadResult inProcess = SofaLoader::loadInProcess (path.c_str());
        ASSERT_TRUE (inProcess.loaded()) << inProcess.failureReason;
        EXPECT_FALSE (inProcess.readByHelper);
        expectSameData (helped.data, inProcess.data);
    }
}

TEST (SofaLoaderRealFiles, MalformedAndForeignFilesAreRefused)
{
    std::vector<std::pair<std::string, std::string>> rows {
        { sofaData + "testfile.sofa", "SOFAConventions is GeneralFIR-E" },
        { sofaData + "fail-issue-75.sofa", "" },
        { sofaData + "fail-issue-130.sofa", "" },
        { sofaData + "fail-issue-163.sofa", "" },
    };
    // Files that once crashed or hung a parse: each must end in a clean refusal.
    std::error_code missingIsFine;
    for (const auto& entry : std::filesystem::directory_iterator (sofaData + "regressions", missingIsFine))
        rows.emplace_back (entry.path().string(), "");

    for (const auto& [path, reason] : rows)
    {
        SCOPED_TRACE (path);
        const SofaLoadResult result = SofaLoader::load (path.c_str());
        EXPECT_FALSE (result.loaded());
        EXPECT_FALSE (result.failureReason.empty());
        EXPECT_NE (std::string::npos, result.failureReason.find (reason)) << result.failureReason;
        expectEmpty (result.data);
    }
}

TEST (SofaLoaderRealFiles, AFailedLoadAfterAGoodOneLeavesTheSetEmpty)
{
    // The set holds what the last load delivered: nothing of the earlier file may stay behind.
    HrirSet set;
    const std::string good = sofaData + "Pulse.sofa";
    for (const std::string& bad : { sofaData + "testfile.sofa", std::string() })
    {
        SCOPED_TRACE (bad);
        ASSERT_EQ (0, set.loadSofa (good.c_str())) << set.sofaFailureReason();
        EXPECT_EQ (1250, set.sofaData.measurementCount);
        EXPECT_EQ (-1, set.loadSofa (bad.c_str()));
        EXPECT_FALSE (set.sofaFailureReason().empty());
        expectEmpty (set.sofaData);
        EXPECT_EQ (0, set.sofaIrLength());
    }
}

//==============================================================================
// Damaged files: whatever netCDF does with them, the load ends cleanly and in time.

TEST (SofaLoaderRealFiles, MutatedFilesEndInACleanResultWithinTheTimeLimit)
{
    HelperSettingsGuard guard;
    constexpr int limitMs = 3000;
    SofaLoader::setHelperTimeout (limitMs);

    const std::string original = readFile (sofaData + "tester2.sofa");
    ASSERT_FALSE (original.empty());
    TempDirectory directory;
    std::mt19937 random (20240611);

    for (int i = 0; i < 64; ++i)
    {
        std::string bytes = original;
        if (i < 16)
        {
            bytes.resize (8 + (original.size() - 8) * static_cast<size_t> (i) / 16); // truncations
        }
        else
        {
            const int flips = 1 + i % 8;
            for (int f = 0; f < flips; ++f)
            {
                const size_t at = random() % bytes.size();
                bytes[at] = static_cast<char> (bytes[at] ^ (1 << (random() % 8)));
            }
            std::memcpy (bytes.data(), "\x89HDF\r\n\x1a\n", 8); // get past the pre-check
        }
        const std::string path = directory.file ("mutant" + std::to_string (i) + ".sofa");
        ASSERT_TRUE (writeFile (path, bytes));

        SCOPED_TRACE (path);
        const auto start = Clock::now();
        const SofaLoadResult result = SofaLoader::load (path.c_str());
        EXPECT_LT (secondsSince (start), limitMs / 1000.0 + 2.0);
        if (result.loaded())
        {
            expectLoadedInvariants (result);
        }
        else
        {
            EXPECT_FALSE (result.failureReason.empty());
            expectEmpty (result.data);
        }
    }
}

//==============================================================================
// The helper process: which path load() takes, and what a broken helper turns into.

TEST (SofaLoaderHelper, LoadRunsTheHelperWhenItExists)
{
    HelperSettingsGuard guard;
    const std::string path = sofaData + "Pulse.sofa";
    const SofaLoadResult found = SofaLoader::load (path.c_str());
    ASSERT_TRUE (found.loaded()) << found.failureReason;
    EXPECT_TRUE (found.readByHelper); // found next to this test binary

    // A stand-in helper whose reply can only come from the helper path.
    TempDirectory directory;
    SofaLoader::setHelperPath (makeScript (directory, "helper", R"(printf 'OSR1\001\000\000\000\015\000\000\000from a helperEND.')"));
    const SofaLoadResult standIn = SofaLoader::load (path.c_str());
    EXPECT_FALSE (standIn.loaded());
    EXPECT_EQ ("from a helper", standIn.failureReason);
    EXPECT_TRUE (standIn.readByHelper);
}

TEST (SofaLoaderHelper, WithoutAHelperTheLoadRunsInProcessAndSaysSo)
{
    HelperSettingsGuard guard;
    TempDirectory directory;
    const std::string notExecutable = directory.file ("helper");
    writeFile (notExecutable, "#!/bin/sh\nexit 0\n");

    for (const std::string& helper : { directory.file ("absent"), notExecutable })
    {
        SCOPED_TRACE (helper);
        SofaLoader::setHelperPath (helper);
        const SofaLoadResult good = SofaLoader::load ((sofaData + "Pulse.sofa").c_str());
        ASSERT_TRUE (good.loaded()) << good.failureReason;
        EXPECT_FALSE (good.readByHelper);
        EXPECT_EQ (1250, good.data.measurementCount);

        const SofaLoadResult bad = SofaLoader::load ((sofaData + "testfile.sofa").c_str());
        EXPECT_FALSE (bad.loaded());
        EXPECT_EQ ("SOFAConventions is GeneralFIR-E (read in-process: orvalinth-sofa-helper not found)", bad.failureReason);
        expectEmpty (bad.data);
    }
}

TEST (SofaLoaderHelper, ABrokenHelperIsAFailureWithAReason)
{
    HelperSettingsGuard guard;
    constexpr int limitMs = 400;
    SofaLoader::setHelperTimeout (limitMs);
    TempDirectory directory;

    const struct
    {
        const char* name;
        const char* script;
        const char* reason;
    } rows[] {
        { "Crash", "kill -SEGV $$", "SOFA helper crashed (signal 11)" },
        { "Hang", "exec sleep 30", "SOFA helper took longer than 0.4 s" },
        { "HangMidReply", "printf 'OSR1'; exec sleep 30", "SOFA helper took longer than 0.4 s" },
        { "Garbage", "printf 'garbage in place of a reply'", "SOFA helper sent a malformed reply (no start mark)" },
        { "ShortReply", R"(printf 'OSR1\000\000\000\000')", "SOFA helper sent a malformed reply (short)" },
        { "HugeCounts", R"(printf 'OSR1\000\000\000\000\001\000\000\000\377\377\377\077\000\000\000\000\001\000\000\000')",
          "SOFA helper sent a malformed reply (file would need" },
        { "BytesAfterTheEnd", R"(printf 'OSR1\001\000\000\000\002\000\000\000noEND.more')", "SOFA helper sent a malformed reply (no end mark)" },
        { "SilentFailure", "exit 3", "SOFA helper failed (exit status 3)" },
        { "NotAProgram", "", "" }, // replaced below by a file the system cannot start
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        std::string helper = makeScript (directory, row.name, row.script);
        const char* expected = row.reason;
        if (std::string (row.name) == "NotAProgram")
        {
            writeFile (helper, "\x7f" "ELF broken");
            expected = "cannot start the SOFA helper";
        }
        SofaLoader::setHelperPath (helper);

        const auto start = Clock::now();
        const SofaLoadResult result = SofaLoader::load ((sofaData + "Pulse.sofa").c_str());
        EXPECT_LT (secondsSince (start), limitMs / 1000.0 + 2.0);
        EXPECT_FALSE (result.loaded());
        EXPECT_NE (std::string::npos, result.failureReason.find (expected)) << result.failureReason;
        expectEmpty (result.data);
    }
}

TEST (SofaLoaderHelper, ConcurrentLoadsTakeTurnsAtNetcdf)
{
    // Without the process-wide lock, netCDF/HDF5 state would be shared unguarded by these threads.
    const std::string path = sofaData + "tester2.sofa";
    const SofaLoadResult reference = SofaLoader::loadInProcess (path.c_str());
    ASSERT_TRUE (reference.loaded());

    std::vector<std::thread> threads;
    std::vector<int> failures (4, 0);
    std::vector<std::string> reasons (failures.size());
    for (size_t t = 0; t < failures.size(); ++t)
        threads.emplace_back ([&, t] {
            for (int i = 0; i < 3; ++i)
            {
                const SofaLoadResult result = t % 2 == 0 ? SofaLoader::loadInProcess (path.c_str()) : SofaLoader::load (path.c_str());
                if (! result.loaded() || result.data.measurementCount != reference.data.measurementCount
                    || result.data.ir != reference.data.ir)
                {
                    ++failures[t];
                    reasons[t] += (result.failureReason.empty() ? std::string ("other data") : result.failureReason) + "; ";
                }
            }
        });
    for (auto& thread : threads)
        thread.join();
    for (size_t t = 0; t < failures.size(); ++t)
        EXPECT_EQ (0, failures[t]) << reasons[t];
}

//==============================================================================
// The reply parser and the size limits: no byte sequence may make them read or allocate past the limits.

std::string replyFor (const SofaData& data)
{
    int fds[2];
    EXPECT_EQ (0, ::pipe (fds));
    std::string bytes;
    std::thread drain ([&] {
        char chunk[4096];
        ssize_t got;
        while ((got = ::read (fds[0], chunk, sizeof (chunk))) > 0)
            bytes.append (chunk, static_cast<size_t> (got));
    });
    EXPECT_TRUE (SofaHelperProtocol::writeLoaded (fds[1], data));
    ::close (fds[1]);
    drain.join();
    ::close (fds[0]);
    return bytes;
}

TEST (SofaHelperReply, RoundTripAndEveryTruncation)
{
    TempDirectory directory;
    SofaCdl cdl = SofaCdl::simple (3, 5);
    cdl.variables["Data.Delay"] = { "double Data.Delay(M, R)", "1, 2, 3, 4, 5, 6" };
    const std::string path = cdl.make (directory, "small");
    const SofaLoadResult original = SofaLoader::loadInProcess (path.c_str());
    ASSERT_TRUE (original.loaded()) << original.failureReason;
    const std::string reply = replyFor (original.data);

    SofaData parsed;
    std::string reason;
    MemoryReplySource whole (reply.data(), reply.size());
    ASSERT_EQ (SofaHelperProtocol::Reply::loaded, SofaHelperProtocol::parse (whole, parsed, reason)) << reason;
    EXPECT_EQ (original.data.fileId, parsed.fileId);
    expectSameData (original.data, parsed);

    for (size_t length = 0; length < reply.size(); ++length)
    {
        MemoryReplySource cut (reply.data(), length);
        ASSERT_EQ (SofaHelperProtocol::Reply::malformed, SofaHelperProtocol::parse (cut, parsed, reason)) << length;
        expectEmpty (parsed);
    }
    const std::string longer = reply + "x";
    MemoryReplySource extra (longer.data(), longer.size());
    EXPECT_EQ (SofaHelperProtocol::Reply::malformed, SofaHelperProtocol::parse (extra, parsed, reason));
}

TEST (SofaHelperReply, ContentsALoadCannotDeliverAreRefused)
{
    const SofaLoadResult original = SofaLoader::loadInProcess ((sofaData + "Pulse.sofa").c_str());
    ASSERT_TRUE (original.loaded());
    const std::string good = replyFor (original.data);
    const size_t header = 4 + 4 + 16, delaysAt = header, irAt = header + 1250 * 4 * 5;

    const struct
    {
        const char* name;
        size_t at;
        std::string bytes;
        const char* reason;
    } rows[] {
        { "UnknownStatus", 4, std::string ("\x07\0\0\0", 4), "unknown status" },
        { "ZeroFileId", 8, std::string (4, '\0'), "bad header" },
        { "NegativeN", 12, "\xff\xff\xff\xff", "bad header" },
        { "NegativeDelay", delaysAt, "\xff\xff\xff\xff", "negative delay" },
        { "SampleAboveOne", irAt, std::string ("\0\0\0\x40", 4), "sample out of range" }, // 2.0f
        { "SampleNaN", irAt, std::string ("\0\0\xc0\x7f", 4), "sample out of range" },
        { "TooManyMeasurements", 20, std::string ("\0\0\0\x40", 4), "too many measurements" },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        std::string bytes = good;
        bytes.replace (row.at, row.bytes.size(), row.bytes);
        SofaData parsed;
        std::string reason;
        MemoryReplySource source (bytes.data(), bytes.size());
        EXPECT_EQ (SofaHelperProtocol::Reply::malformed, SofaHelperProtocol::parse (source, parsed, reason));
        EXPECT_NE (std::string::npos, reason.find (row.reason)) << reason;
        expectEmpty (parsed);
    }

    const std::string tooLong = std::string ("OSR1\x01\0\0\0\x01\x10\0\0", 12) + std::string (4097, 'x') + "END.";
    SofaData parsed;
    std::string reason;
    MemoryReplySource source (tooLong.data(), tooLong.size());
    EXPECT_EQ (SofaHelperProtocol::Reply::malformed, SofaHelperProtocol::parse (source, parsed, reason));
    EXPECT_NE (std::string::npos, reason.find ("reason too long")) << reason;
}

TEST (SofaArrays, SizeLimitsHoldForAnyCounts)
{
    constexpr uint64_t huge = ~uint64_t { 0 };
    const struct
    {
        uint64_t m, n;
        const char* reason; // empty: allowed
    } rows[] {
        { 1, 1, "" },
        { 1250, 256, "" },
        { 1024, 32768, "" }, // exactly 2^26 samples
        { 1024, 32769, "file would need 0.3 GiB" },
        { 1u << 20, 32, "" },
        { (1u << 20) + 1, 1, "too many measurements" },
        { 0, 256, "no measurements (M is 0)" },
        { 1250, 0, "empty responses (N is 0)" },
        { 1, huge, "file would need" },
        { huge, huge, "too many measurements" },
        { 1u << 20, huge / 2, "file would need" },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (std::to_string (row.m) + " x 2 x " + std::to_string (row.n));
        const std::string reason = SofaArrays::checkSize (row.m, row.n);
        if (row.reason[0] == '\0')
            EXPECT_EQ ("", reason);
        else
            EXPECT_NE (std::string::npos, reason.find (row.reason)) << reason;
    }
}
} // namespace
