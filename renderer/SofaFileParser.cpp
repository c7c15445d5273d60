/*
 * Reads a SimpleFreeFieldHRIR SOFA file into SofaData. SofaFileParser::read vets the path with
 * SofaFileCheck, then holds netcdfMutex while the netCDF id is open and runs Reading's steps in a
 * fixed order. findDimensions supplies M and N, which checkShapes, readArrays and finish all rely
 * on. checkShapes also records the variable ids and the delay layout that readArrays uses. A
 * failing step sets reason and stops the chain, read resets out to empty, and NetcdfFile closes
 * the id on every way out.
 */
#include "renderer/SofaFileParser.h"

#include "renderer/NetcdfLock.h"
#include "renderer/SofaArrays.h"
#include "renderer/SofaFileCheck.h"
#include "renderer/SofaData.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <netcdf.h>

namespace
{
// At most 500 characters plus the terminator readGlobalText appends, which fits its 512-byte
// buffers.
constexpr std::size_t maxAttributeLength = 500;
// Above this count inquireShape reads no lengths, and text() reports only the number of
// dimensions.
constexpr int maxShapeDims = 4;

/** Owns one open netCDF id: every early return closes the file. */
class NetcdfFile
{
public:
    NetcdfFile() = default;
    ~NetcdfFile()
    {
        if (isOpen)
            nc_close (id);
    }
    NetcdfFile (const NetcdfFile&) = delete;
    NetcdfFile& operator= (const NetcdfFile&) = delete;

    int open (const std::string& path)
    {
        const int status = nc_open (path.c_str(), NC_NOWRITE, &id);
        // isOpen is set only on success, so the destructor never closes an id that nc_open did not
        // give.
        isOpen = status == NC_NOERR;
        return status;
    }

    int id = 0;
    bool isOpen = false;
};

/** A text from the file, made safe and short for a reason. */
std::string printable (const char* text, std::size_t length)
{
    std::string out;
    for (std::size_t i = 0; i < length && text[i] != '\0'; ++i)
    {
        // The check comes before the next character is added. Exactly 40 characters come back
        // without "...", and a 41st turns into the first 40 plus "...". A tab or other control
        // byte becomes '?'.
        if (out.size() == 40)
            return out + "...";
        const auto c = static_cast<unsigned char> (text[i]);
        out += (c >= 0x20 && c < 0x7f) ? static_cast<char> (c) : '?';
    }
    return out;
}

struct Shape
{
    int numDims = 0;
    std::size_t lengths[maxShapeDims] {};
    char firstDimName[NC_MAX_NAME + 1] {};

    // True only for a 2-D shape, so a 1 x 2 x 1 delay variable does not match 1 x 2.
    bool is (std::size_t a, std::size_t b) const noexcept { return numDims == 2 && lengths[0] == a && lengths[1] == b; }

    std::string text() const
    {
        if (numDims == 0)
            return "a single value";
        if (numDims > maxShapeDims)
            return std::to_string (numDims) + "-dimensional";
        std::string out;
        for (int d = 0; d < numDims; ++d)
            out += (d > 0 ? " x " : "") + std::to_string (lengths[d]);
        return out;
    }
};

/** The steps of one read, each returning false with reason set. */
class Reading
{
public:
    Reading (int ncidToUse, std::string& reasonToSet) : ncid (ncidToUse), reason (reasonToSet) {}

    bool findDimensions()
    {
        int numDims = 0;
        int status = nc_inq (ncid, &numDims, nullptr, nullptr, nullptr);
        if (status != NC_NOERR)
            return fail ("cannot read the header", status);
        if (numDims < 1)
            return fail ("no dimensions");

        // Only the first letter counts; among several the last one wins.
        bool haveM = false, haveN = false;
        for (int d = 0; d < numDims; ++d)
        {
            char name[NC_MAX_NAME + 1] {};
            std::size_t length = 0;
            status = nc_inq_dim (ncid, d, name, &length);
            if (status != NC_NOERR)
                return fail ("cannot read dimension " + std::to_string (d), status);
            if (name[0] == 'M')
            {
                m = length;
                haveM = true;
            }
            else if (name[0] == 'N')
            {
                n = length;
                haveN = true;
            }
        }
        // A dimension that is present but has length 0 passes here, and checkSize rejects it
        // later.
        if (! haveM)
            return fail ("no dimension starting with M");
        if (! haveN)
            return fail ("no dimension starting with N");
        return true;
    }

    bool checkConventions()
    {
        char text[512];
        std::size_t length = 0;
        if (! readGlobalText ("Conventions", text, length))
            return false;
        // Any text starting with "SOFA" passes, and anything after those four characters is
        // ignored.
        if (std::strncmp (text, "SOFA", 4) != 0)
            return fail ("Conventions is " + printable (text, length) + ", not SOFA");

        if (! readGlobalText ("SOFAConventions", text, length))
            return false;
        // Over exactly the stored length, terminating zero included: a trailing zero byte and a stored prefix of
        // the name (even an empty one) pass, a longer or other name fails.
        if (std::strncmp (text, "SimpleFreeFieldHRIR", length) != 0)
            return fail ("SOFAConventions is " + (text[0] == '\0' ? std::string ("\"\"") : printable (text, length)));
        return true;
    }

    /** The first value where the file gives one per measurement. */
    bool readSamplingRate (std::uint32_t& rate)
    {
        int var = 0;
        Shape shape;
        if (! findVariable ("Data.SamplingRate", var, shape))
            return false;
        // inquireShape stops with no error above four dimensions and reads no lengths, so such a
        // variable fails here. A scalar has numDims 0 and skips the loop below.
        if (shape.numDims > maxShapeDims)
            return fail ("Data.SamplingRate is " + shape.text());

        std::size_t start[maxShapeDims] {}, count[maxShapeDims] {};
        for (int d = 0; d < shape.numDims; ++d)
        {
            if (shape.lengths[d] == 0)
                return fail ("Data.SamplingRate has no value");
            // A count of 1 at start 0 in every dimension reads exactly one value. For an M x 1
            // rate that value is row 0.
            count[d] = 1;
        }
        const int status = nc_get_vara_uint (ncid, var, start, count, &rate);
        if (status != NC_NOERR)
            return fail ("Data.SamplingRate unreadable", status);
        return true;
    }

    bool checkShapes()
    {
        // Sizes are checked first, so every shape compared below, and every array readArrays
        // allocates, is within checkSize's bounds.
        const std::string sizeProblem = SofaArrays::checkSize (m, n);
        if (! sizeProblem.empty())
            return fail (sizeProblem);

        Shape shape;
        if (! findVariable ("Data.IR", irVar, shape))
            return false;
        if (shape.numDims != 3 || shape.lengths[0] != m || shape.lengths[1] != 2 || shape.lengths[2] != n)
            return fail ("Data.IR is " + shape.text() + ", expected M x 2 x N (" + std::to_string (m) + " x 2 x "
                         + std::to_string (n) + ")");

        if (! findVariable ("SourcePosition", positionVar, shape))
            return false;
        // Only the first three columns are read. Any further columns are allowed and ignored.
        if (shape.numDims != 2 || shape.lengths[0] != m || shape.lengths[1] < 3)
            return fail ("SourcePosition is " + shape.text() + ", expected M x C with C >= 3 (M is "
                         + std::to_string (m) + ")");

        return checkDelayShape();
    }

    bool readArrays (SofaData& out)
    {
        // allocate zeroes every array, so with Delays::none the delays stay 0 for every
        // measurement.
        if (! SofaArrays::allocate (out, m, n))
            return fail ("out of memory");

        // One read fills ir in the variable's own M x 2 x N row-major order, which matches
        // SofaData's [measurement][ear][sample] layout.
        int status = nc_get_var_float (ncid, irVar, out.ir.data());
        if (status != NC_NOERR)
            return fail ("Data.IR unreadable", status);

        float* columns[3] { out.azimuth.data(), out.elevation.data(), out.distance.data() };
        for (std::size_t c = 0; c < 3; ++c)
        {
            // Start {0, c} and count {m, 1} take column c of every row: 0 goes to azimuth, 1 to
            // elevation and 2 to distance.
            const std::size_t start[2] { 0, c };
            const std::size_t count[2] { m, 1 };
            status = nc_get_vara_float (ncid, positionVar, start, count, columns[c]);
            if (status != NC_NOERR)
                return fail ("SourcePosition unreadable", status);
        }

        if (delays == Delays::perFile)
        {
            int pair[2] {};
            status = nc_get_var_int (ncid, delayVar, pair);
            // The single pair is copied to every measurement. A failed read skips the loop and
            // falls through to the status check below.
            for (std::size_t i = 0; i < m && status == NC_NOERR; ++i)
            {
                out.delays[2 * i] = pair[0];
                out.delays[2 * i + 1] = pair[1];
            }
        }
        else if (delays == Delays::perMeasurement)
        {
            status = nc_get_var_int (ncid, delayVar, out.delays.data());
        }
        // With Delays::none, status still holds the last SourcePosition read, which was NC_NOERR
        // here.
        if (status != NC_NOERR)
            return fail ("Data.Delay unreadable", status);
        return true;
    }

    /** Peak limit (never scaling up), negative delays to 0, azimuth wrap. */
    bool finish (SofaData& out)
    {
        // m x 2 x n is at most maxSamples after checkSize, so this product does not overflow.
        const std::size_t samples = m * 2 * n;
        float peak = 0.0f;
        for (std::size_t i = 0; i < samples; ++i)
        {
            // A NaN or infinity would break the peak and the scaling, so it rejects the whole
            // file.
            if (! std::isfinite (out.ir[i]))
                return fail ("Data.IR holds a value that is not a finite number");
            peak = std::max (peak, std::fabs (out.ir[i]));
        }
        // With peak 2.5 every sample is divided by 2.5, and the largest magnitude becomes 1.0.
        // With peak 0.8 nothing changes.
        if (peak > 1.0f)
            for (std::size_t i = 0; i < samples; ++i)
                out.ir[i] /= peak;

        for (std::size_t i = 0; i < 2 * m; ++i)
            out.delays[i] = std::max (out.delays[i], 0);

        for (std::size_t i = 0; i < m; ++i)
            if (out.azimuth[i] < 0.0f)
                out.azimuth[i] += 360.0f;

        // checkSize bounds m to 2^20 and n to 2^25, so both fit in int32_t.
        out.irLength = static_cast<int32_t> (n);
        out.measurementCount = static_cast<int32_t> (m);
        return true;
    }

private:
    enum class Delays
    {
        none,
        perFile,
        perMeasurement
    };

    bool fail (std::string text)
    {
        reason = std::move (text);
        return false;
    }

    bool fail (const std::string& what, int status) { return fail (what + ": " + nc_strerror (status)); }

    bool readGlobalText (const char* name, char (&text)[512], std::size_t& length)
    {
        int status = nc_inq_attlen (ncid, NC_GLOBAL, name, &length);
        if (status == NC_ENOTATT)
            return fail (std::string (name) + " is missing");
        if (status != NC_NOERR)
            return fail (std::string (name) + " unreadable", status);
        if (length > maxAttributeLength)
            return fail (std::string (name) + " is longer than 500 characters");
        // nc_get_att_text writes exactly length characters and no terminator. Since length is at
        // most 500, text[length] stays inside the buffer.
        status = nc_get_att_text (ncid, NC_GLOBAL, name, text);
        if (status != NC_NOERR)
            return fail (std::string (name) + " unreadable", status);
        text[length] = '\0';
        return true;
    }

    /** Variable id and shape; fails when absent or when its dimensions cannot be read. */
    bool findVariable (const char* name, int& var, Shape& shape)
    {
        int status = nc_inq_varid (ncid, name, &var);
        // A missing variable gets its own message. Any other status is reported through
        // nc_strerror.
        if (status == NC_ENOTVAR)
            return fail (std::string (name) + " is missing");
        if (status == NC_NOERR)
            status = inquireShape (var, shape);
        if (status != NC_NOERR)
            return fail (std::string (name) + " unreadable", status);
        return true;
    }

    int inquireShape (int var, Shape& shape)
    {
        int status = nc_inq_varndims (ncid, var, &shape.numDims);
        // A scalar or a variable with more than four dimensions returns NC_NOERR with lengths and
        // firstDimName left empty. Callers must check numDims.
        if (status != NC_NOERR || shape.numDims < 1 || shape.numDims > maxShapeDims)
            return status;
        int dimIds[maxShapeDims] {};
        status = nc_inq_vardimid (ncid, var, dimIds);
        for (int d = 0; d < shape.numDims && status == NC_NOERR; ++d)
            status = nc_inq_dimlen (ncid, dimIds[d], &shape.lengths[d]);
        if (status == NC_NOERR)
            status = nc_inq_dimname (ncid, dimIds[0], shape.firstDimName);
        return status;
    }

    /** Optional: absent or uninquirable means no delays. By its first dimension's whole name: "I" one pair for
        the file (I x 2 with I = 1), "M" one pair per measurement (M x 2). */
    bool checkDelayShape()
    {
        if (nc_inq_varid (ncid, "Data.Delay", &delayVar) != NC_NOERR)
            return true;
        Shape shape;
        if (inquireShape (delayVar, shape) != NC_NOERR)
            return true;
        if (shape.numDims < 1 || shape.numDims > maxShapeDims)
            return fail ("Data.Delay is " + shape.text() + ", expected I x 2 or M x 2");

        // The whole name is compared here, unlike findDimensions, which looks at the first letter
        // only.
        const std::string first = shape.firstDimName;
        if (first == "I")
            delays = Delays::perFile;
        else if (first == "M")
            delays = Delays::perMeasurement;
        else
            return fail ("Data.Delay's first dimension is " + printable (first.c_str(), first.size()) + ", expected I or M");

        // Per-file delays must be 1 x 2 and per-measurement delays must be M x 2. With M = 100, a
        // 100 x 1 shape fails.
        if (! shape.is (delays == Delays::perFile ? 1 : m, 2))
            return fail ("Data.Delay is " + shape.text() + ", expected I x 2 or M x 2");
        return true;
    }

    int ncid;
    std::string& reason;
    std::size_t m = 0, n = 0;
    int irVar = -1, positionVar = -1, delayVar = -1;
    Delays delays = Delays::none;
};
} // namespace

int SofaFileParser::read (const char* path, SofaData& out, std::string& reason)
{
    // out is cleared first, so a failure in the path check also leaves it empty.
    out = SofaData {};
    reason.clear();

    SofaFileCheck file;
    if (file.open (path) != 0)
    {
        reason = file.failureReason;
        return -1;
    }

    // The path checks run before the lock, so only netCDF work is serialised. file lives until
    // return, which keeps the descriptor behind netcdfPath open while netCDF reads it.
    const std::lock_guard<std::mutex> lock (netcdfMutex());
    NetcdfFile nc; // closed before the lock is given back

    const int status = nc.open (file.netcdfPath);
    if (status != NC_NOERR)
    {
        reason = std::string ("cannot open: ") + nc_strerror (status);
        return -1;
    }

    Reading reading (nc.id, reason);
    std::uint32_t rate = 0;
    // && stops at the first failing step. The order matters because later steps use m, n and the
    // variable ids from earlier ones.
    const bool ok = reading.findDimensions() && reading.checkConventions() && reading.readSamplingRate (rate)
                 && reading.checkShapes() && reading.readArrays (out) && reading.finish (out);
    if (! ok)
    {
        // The arrays are discarded as well, so the caller never sees a partly filled result.
        out = SofaData {};
        return -1;
    }
    out.fileId = nc.id != 0 ? nc.id : 1; // the loaded marker must not read as empty
    // The rate is stored only after every step succeeded.
    out.sampleRate = rate;
    return 0;
}
