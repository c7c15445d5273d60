/*
 * Parses OSC packets in place. readElement treats data starting with '/' as a message, treats
 * anything else as a "#bundle", and recurses into each bundle element with a depth counter. Each
 * malformed part is counted and the rest of the packet is still read. readMessage checks the
 * padded address and type-tag strings, then argumentsFit walks the type tags to prove every
 * argument ends inside the message before the handler sees it. Message::number repeats that walk
 * with argumentSize to find one argument's offset, then decodes it from big-endian bytes.
 */
#include "tracker/OscPacket.h"

#include <cstring>

namespace
{
    uint32_t bigEndian32 (const uint8_t* p) noexcept
    {
        return (uint32_t (p[0]) << 24) | (uint32_t (p[1]) << 16) | (uint32_t (p[2]) << 8) | uint32_t (p[3]);
    }

    uint64_t bigEndian64 (const uint8_t* p) noexcept
    {
        return (uint64_t (bigEndian32 (p)) << 32) | bigEndian32 (p + 4);
    }

    // Bytes taken by a zero-terminated string padded to 4 bytes at data, or 0 when it does not end within size.
    size_t paddedStringSize (const uint8_t* data, size_t size) noexcept
    {
        const auto* end = static_cast<const uint8_t*> (std::memchr (data, 0, size));
        if (end == nullptr)
            return 0;
        // The terminator is counted before rounding up, so the padding always holds at least one
        // zero: a string of 4 characters ends at offset 4 and takes (4 + 4) & ~3 = 8 bytes, and
        // one of 5 characters also takes 8.
        const size_t padded = (static_cast<size_t> (end - data) + 4) & ~size_t (3);
        return padded <= size ? padded : 0;
    }

    // Bytes taken by one argument of the given type at data, or 0 when it is malformed or does not fit.
    // Types that take no bytes (T, F, N, I, array brackets) give zeroSize.
    constexpr size_t malformed = 0, zeroSize = size_t (-1);

    size_t argumentSize (char type, const uint8_t* data, size_t size) noexcept
    {
        switch (type)
        {
            case 'i': case 'f': case 'c': case 'r': case 'm':
                return size >= 4 ? 4 : malformed;
            case 'h': case 'd': case 't':
                return size >= 8 ? 8 : malformed;
            case 's': case 'S':
                return paddedStringSize (data, size);
            case 'b':
            {
                if (size < 4)
                    return malformed;
                const uint64_t blob = bigEndian32 (data);
                // The size is computed in 64 bits, so rounding a length near 2^32 up cannot wrap.
                // A blob of 5 bytes takes 4 + 8 = 12.
                const uint64_t total = 4 + ((blob + 3) & ~uint64_t (3));
                return total <= size ? static_cast<size_t> (total) : malformed;
            }
            case 'T': case 'F': case 'N': case 'I': case '[': case ']':
                return zeroSize;
            default:
                return malformed;
        }
    }

    // Offsets of the arguments are found by walking the types; false when one is malformed or past the end.
    bool argumentsFit (std::string_view types, const uint8_t* data, size_t size) noexcept
    {
        size_t at = 0;
        for (const char type : types)
        {
            // Each step was checked against size - at, so at never passes size and this
            // subtraction cannot underflow.
            const size_t taken = argumentSize (type, data + at, size - at);
            if (taken == malformed)
                return false;
            if (taken != zeroSize)
                at += taken;
        }
        return true;
    }

    bool readMessage (const uint8_t* data, size_t size, OscPacket::Message& message) noexcept
    {
        const size_t addressSize = paddedStringSize (data, size);
        if (addressSize == 0 || data[0] != '/')
            return false;

        const uint8_t* tags = data + addressSize;
        const size_t remaining = size - addressSize;
        if (remaining == 0 || tags[0] != ',')
            return false;   // messages without a type-tag string carry nothing we can read safely
        const size_t tagsSize = paddedStringSize (tags, remaining);
        if (tagsSize == 0)
            return false;

        // The view stops at the first zero, which paddedStringSize found inside the packet.
        message.address = std::string_view (reinterpret_cast<const char*> (data));
        // The + 1 skips the leading ','; the rest stops at the tag string's zero.
        message.typeTags = std::string_view (reinterpret_cast<const char*> (tags) + 1);
        message.arguments = tags + tagsSize;
        message.argumentBytes = remaining - tagsSize;
        return argumentsFit (message.typeTags, message.arguments, message.argumentBytes);
    }

    constexpr uint8_t bundleTag[8] { '#', 'b', 'u', 'n', 'd', 'l', 'e', 0 };

    int readElement (const uint8_t* data, size_t size, OscPacket::Handler& handler, int depth) noexcept
    {
        if (size >= 1 && data[0] == '/')
        {
            OscPacket::Message message;
            if (! readMessage (data, size, message))
                return 1;
            handler.message (message);
            return 0;
        }

        // 16 bytes are the 8-byte tag plus the 8-byte time tag. The top-level bundle is at depth
        // 0, so a bundle met at depth 8 counts as one fault, while messages at that depth are
        // still read.
        if (size < 16 || std::memcmp (data, bundleTag, sizeof (bundleTag)) != 0 || depth >= OscPacket::maxBundleDepth)
            return 1;

        int faults = 0;
        size_t at = 16;   // tag and time tag
        while (at < size)
        {
            if (size - at < 4)
                return faults + 1;
            const uint32_t elementSize = bigEndian32 (data + at);
            at += 4;
            // The size must be positive, a multiple of 4 and within the bundle; otherwise nothing after it can be
            // located.
            if (elementSize == 0 || elementSize % 4 != 0 || elementSize > size - at)
                return faults + 1;
            // A bad element whose size was valid adds its faults, but the loop goes on, because
            // the next element's position is still known.
            faults += readElement (data + at, elementSize, handler, depth + 1);
            at += elementSize;
        }
        return faults;
    }
}

bool OscPacket::Message::number (int index, double& value) const noexcept
{
    // argumentCount is the number of type tags, so this also keeps the typeTags lookups below in
    // range.
    if (index < 0 || index >= argumentCount())
        return false;

    size_t at = 0;
    for (int i = 0; i < index; ++i)
    {
        // Offsets are not stored, so every call walks all earlier arguments again; the cost grows
        // with index.
        const size_t taken = argumentSize (typeTags[static_cast<size_t> (i)], arguments + at, argumentBytes - at);
        if (taken == malformed)
            return false;
        if (taken != zeroSize)
            at += taken;
    }

    const uint8_t* p = arguments + at;
    const size_t left = argumentBytes - at;
    switch (typeTags[static_cast<size_t> (index)])
    {
        case 'f':
        {
            if (left < 4)
                return false;
            const uint32_t bits = bigEndian32 (p);
            float f;
            // memcpy reinterprets the 32 bits as a float without breaking aliasing rules.
            std::memcpy (&f, &bits, 4);
            value = f;
            return true;
        }
        case 'd':
        {
            if (left < 8)
                return false;
            const uint64_t bits = bigEndian64 (p);
            std::memcpy (&value, &bits, 8);
            return true;
        }
        case 'i':
            if (left < 4)
                return false;
            // The cast to int32_t comes first, so bytes FF FF FF FF give -1 rather than
            // 4294967295.
            value = static_cast<int32_t> (bigEndian32 (p));
            return true;
        case 'h':
            if (left < 8)
                return false;
            value = static_cast<double> (static_cast<int64_t> (bigEndian64 (p)));
            return true;
        default:
            return false;
    }
}

int OscPacket::read (const uint8_t* data, size_t size, Handler& handler) noexcept
{
    if (data == nullptr || size == 0)
        return 1;   // an empty datagram is no packet
    return readElement (data, size, handler, 0);
}
