#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

/**
    OSC 1.0 packets built byte by byte for tests: messages with typed arguments and bundles (with a time tag of
    "immediately"), big-endian and padded as a sender writes them.
*/
namespace OscBytes
{
    using Bytes = std::vector<uint8_t>;

    /** One argument: its type tag and value ('f', 'd', 'i', 'h' take number, 's' takes text). */
    struct Arg
    {
        Arg (float v) : type ('f'), number (v) {}
        Arg (double v) : type ('d'), number (v) {}
        Arg (int v) : type ('i'), number (v) {}
        Arg (int64_t v) : type ('h'), number (static_cast<double> (v)) {}
        Arg (const char* v) : type ('s'), text (v) {}

        char type;
        double number = 0.0;
        std::string text;
    };

    inline void appendBigEndian (Bytes& out, uint64_t value, int bytes)
    {
        for (int i = bytes - 1; i >= 0; --i)
            out.push_back (static_cast<uint8_t> (value >> (8 * i)));
    }

    inline void appendString (Bytes& out, const std::string& text)
    {
        out.insert (out.end(), text.begin(), text.end());
        do
            out.push_back (0);
        while (out.size() % 4 != 0);
    }

    inline Bytes message (const std::string& address, const std::vector<Arg>& args)
    {
        Bytes out;
        appendString (out, address);
        std::string tags = ",";
        for (const auto& a : args)
            tags += a.type;
        appendString (out, tags);

        for (const auto& a : args)
        {
            if (a.type == 'f')
            {
                const float f = static_cast<float> (a.number);
                uint32_t bits;
                std::memcpy (&bits, &f, 4);
                appendBigEndian (out, bits, 4);
            }
            else if (a.type == 'd')
            {
                uint64_t bits;
                std::memcpy (&bits, &a.number, 8);
                appendBigEndian (out, bits, 8);
            }
            else if (a.type == 'i')
                appendBigEndian (out, static_cast<uint32_t> (static_cast<int32_t> (a.number)), 4);
            else if (a.type == 'h')
                appendBigEndian (out, static_cast<uint64_t> (static_cast<int64_t> (a.number)), 8);
            else
                appendString (out, a.text);
        }
        return out;
    }

    inline Bytes bundle (const std::vector<Bytes>& elements)
    {
        Bytes out;
        appendString (out, "#bundle");
        appendBigEndian (out, 1, 8);   // "immediately"
        for (const auto& e : elements)
        {
            appendBigEndian (out, e.size(), 4);
            out.insert (out.end(), e.begin(), e.end());
        }
        return out;
    }

    /** The first count bytes of packet. */
    inline Bytes cut (Bytes packet, size_t count)
    {
        packet.resize (count);
        return packet;
    }
}
