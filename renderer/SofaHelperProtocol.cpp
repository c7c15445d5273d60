/*
 * Writes and reads the byte stream the helper program sends back. The write side emits the start
 * mark, a status and then either a reason or the header and arrays, followed by the end mark.
 * parse reads the start mark and status and hands off to the refused or loaded branch. Both
 * branches require the end mark followed by the end of the stream. Every failure goes through
 * malformed, which empties out, so only a loaded reply leaves data behind.
 */
#include "renderer/SofaHelperProtocol.h"

#include "renderer/SofaArrays.h"
#include "renderer/SofaData.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace
{
// The four-byte marks that open and close every reply; parse compares them with memcmp, so writer
// and reader must use the same bytes.
constexpr char startMark[4] { 'O', 'S', 'R', '1' };
constexpr char endMark[4] { 'E', 'N', 'D', '.' };
constexpr std::uint32_t statusLoaded = 0;
constexpr std::uint32_t statusRefused = 1;

// Loops until every byte is written and retries after EINTR; a write of zero or an error returns
// false, so a closed pipe stops the rest of a reply.
bool writeAll (int fd, const void* bytes, std::size_t size)
{
    const auto* p = static_cast<const unsigned char*> (bytes);
    while (size > 0)
    {
        const ssize_t written = ::write (fd, p, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        p += written;
        size -= static_cast<std::size_t> (written);
    }
    return true;
}

template <typename T>
bool writeValue (int fd, T value)
{
    return writeAll (fd, &value, sizeof (value));
}

template <typename T>
bool readValue (ReplySource& source, T& value)
{
    return source.read (&value, sizeof (value));
}

/** Reads count values into an array whose capacity holds them, growing it as the bytes arrive: a reply that
    claims more than it sends costs no more than what it sent. */
template <typename T>
bool readArray (ReplySource& source, std::vector<T>& into, std::size_t count)
{
    // Grows in steps of 64 KiB, which is 16384 floats. A count of 40000 is read as 16384, 16384
    // and 7232, so a sender that stops early has cost at most one step beyond what arrived.
    constexpr std::size_t chunk = (std::size_t { 64 } << 10) / sizeof (T);
    into.clear();
    while (into.size() < count)
    {
        const std::size_t at = into.size();
        into.resize (at + std::min (chunk, count - at)); // within the reserved capacity: no reallocation
        if (! source.read (into.data() + at, (into.size() - at) * sizeof (T)))
            return false;
    }
    return true;
}

// Replaces control bytes and every byte from 0x7f up with '?', so a reason from the helper prints
// as one line of ASCII.
std::string printable (const std::string& text)
{
    std::string out = text;
    for (char& c : out)
        if (static_cast<unsigned char> (c) < 0x20 || static_cast<unsigned char> (c) >= 0x7f)
            c = '?';
    return out;
}

using Reply = SofaHelperProtocol::Reply;

// Empties out so that a malformed reply never leaves partial arrays, and wraps what in a reason
// such as "SOFA helper sent a malformed reply (short)".
Reply malformed (SofaData& out, std::string& reason, const std::string& what)
{
    out = SofaData {};
    reason = "SOFA helper sent a malformed reply (" + what + ")";
    return Reply::malformed;
}

Reply parseRefused (ReplySource& source, SofaData& out, std::string& reason)
{
    std::uint32_t length = 0;
    if (! readValue (source, length))
        return malformed (out, reason, "short");
    // Checked before the string is sized, so a claimed length allocates at most maxReasonLength
    // bytes.
    if (length > SofaHelperProtocol::maxReasonLength)
        return malformed (out, reason, "reason too long");
    std::string text (length, '\0');
    char mark[4] {};
    if (! source.read (text.data(), length) || ! source.read (mark, sizeof (mark)))
        return malformed (out, reason, "short");
    if (std::memcmp (mark, endMark, sizeof (mark)) != 0 || ! source.atEnd())
        return malformed (out, reason, "no end mark");
    reason = text.empty() ? std::string ("refused without a reason") : printable (text);
    return Reply::refused;
}

Reply parseLoaded (ReplySource& source, SofaData& out, std::string& reason)
{
    std::int32_t fileId = 0, irLength = 0, measurementCount = 0;
    std::uint32_t sampleRate = 0;
    if (! readValue (source, fileId) || ! readValue (source, irLength) || ! readValue (source, sampleRate)
        || ! readValue (source, measurementCount))
        return malformed (out, reason, "short");
    // fileId 0 is what loaded() reads as "nothing loaded", so a loaded reply must carry another
    // value.
    if (fileId == 0 || irLength <= 0 || measurementCount <= 0)
        return malformed (out, reason, "bad header");

    const auto m = static_cast<std::size_t> (measurementCount);
    const auto n = static_cast<std::size_t> (irLength);
    // An empty text means M and N are within SofaArrays' limits; this runs before reserve, so no
    // count from the reply sets an allocation unchecked.
    const std::string sizeProblem = SofaArrays::checkSize (m, n);
    if (! sizeProblem.empty())
        return malformed (out, reason, sizeProblem);
    if (! SofaArrays::reserve (out, m, n))
    {
        out = SofaData {};
        reason = "out of memory";
        // Reported as malformed, so SofaHelperClient::run kills the helper at once instead of
        // waiting for it.
        return Reply::malformed;
    }

    // Two channels per measurement: M = 1550 and N = 256 give 793600 samples.
    const std::size_t samples = m * 2 * n;
    if (! readArray (source, out.delays, 2 * m) || ! readArray (source, out.azimuth, m)
        || ! readArray (source, out.elevation, m) || ! readArray (source, out.distance, m)
        || ! readArray (source, out.ir, samples))
        return malformed (out, reason, "short");

    char mark[4] {};
    if (! source.read (mark, sizeof (mark)) || std::memcmp (mark, endMark, sizeof (mark)) != 0 || ! source.atEnd())
        return malformed (out, reason, "no end mark");

    // Values are checked only after the end mark, so a reply that is cut short is reported as
    // short rather than by its content.
    for (std::size_t i = 0; i < 2 * m; ++i)
        if (out.delays[i] < 0)
            return malformed (out, reason, "negative delay");
    for (std::size_t i = 0; i < samples; ++i)
        if (! (std::fabs (out.ir[i]) <= 1.0f)) // NaN fails too
            return malformed (out, reason, "sample out of range");

    out.fileId = fileId;
    out.irLength = irLength;
    out.sampleRate = sampleRate;
    out.measurementCount = measurementCount;
    return Reply::loaded;
}
} // namespace

bool MemoryReplySource::read (void* into, std::size_t bytes)
{
    // A read past the end consumes nothing and fails; memcpy is skipped for zero bytes, so an
    // empty source may hold a null pointer.
    if (bytes > left)
        return false;
    if (bytes > 0)
        std::memcpy (into, data, bytes);
    data += bytes;
    left -= bytes;
    return true;
}

bool SofaHelperProtocol::writeLoaded (int fd, const SofaData& data)
{
    // Expects the arrays to hold 2M delays, M of each angle and distance, and M * 2 * N samples,
    // the layout parseLoaded reads.
    const auto m = static_cast<std::size_t> (data.measurementCount);
    const auto n = static_cast<std::size_t> (data.irLength);
    return writeAll (fd, startMark, sizeof (startMark)) && writeValue (fd, statusLoaded)
        && writeValue (fd, data.fileId) && writeValue (fd, data.irLength) && writeValue (fd, data.sampleRate)
        && writeValue (fd, data.measurementCount) && writeAll (fd, data.delays.data(), 2 * m * sizeof (std::int32_t))
        && writeAll (fd, data.azimuth.data(), m * sizeof (float)) && writeAll (fd, data.elevation.data(), m * sizeof (float))
        && writeAll (fd, data.distance.data(), m * sizeof (float)) && writeAll (fd, data.ir.data(), m * 2 * n * sizeof (float))
        && writeAll (fd, endMark, sizeof (endMark));
}

bool SofaHelperProtocol::writeRefused (int fd, const std::string& reason)
{
    // Cut to maxReasonLength so the parser's length check accepts it; an empty reason goes out as
    // length 0 and is shown as "refused without a reason".
    const std::string text = reason.substr (0, maxReasonLength);
    return writeAll (fd, startMark, sizeof (startMark)) && writeValue (fd, statusRefused)
        && writeValue (fd, static_cast<std::uint32_t> (text.size())) && writeAll (fd, text.data(), text.size())
        && writeAll (fd, endMark, sizeof (endMark));
}

SofaHelperProtocol::Reply SofaHelperProtocol::parse (ReplySource& source, SofaData& out, std::string& reason)
{
    // Cleared first, so every return leaves out empty and reason set only by the branch taken.
    out = SofaData {};
    reason.clear();

    char mark[4] {};
    std::uint32_t status = 0;
    if (! source.read (mark, sizeof (mark)) || ! readValue (source, status))
        return malformed (out, reason, "short");
    if (std::memcmp (mark, startMark, sizeof (mark)) != 0)
        return malformed (out, reason, "no start mark");
    if (status == statusRefused)
        return parseRefused (source, out, reason);
    if (status == statusLoaded)
        return parseLoaded (source, out, reason);
    return malformed (out, reason, "unknown status");
}
