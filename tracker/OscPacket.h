#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

/**
    A reader of OSC 1.0 packets straight from the received bytes: a message (address, type-tag string, arguments)
    or a "#bundle" (8-byte time tag, then elements each preceded by its int32 size), nested up to maxBundleDepth.
    Strings are zero-terminated and zero-padded to 4 bytes, numbers big-endian. Time tags are read past: every
    message applies when it arrives.

    It never allocates and never reads outside [data, data + size); a message or element that breaks a rule is
    counted and skipped, the rest of the packet is still read. Plain functions and views into the caller's bytes;
    any thread.
*/
namespace OscPacket
{
    constexpr int maxBundleDepth = 8;

    /** One message, viewing the packet's bytes: valid only during the handler's call. */
    struct Message
    {
        std::string_view address;    // starts with '/'
        std::string_view typeTags;   // without the leading ','
        const uint8_t* arguments = nullptr;
        size_t argumentBytes = 0;

        int argumentCount() const noexcept { return static_cast<int> (typeTags.size()); }

        /** The argument at index as a number: 'f' (float32), 'd' (float64), 'i' (int32) or 'h' (int64).
            False for other types, a missing argument or one that lies past the message's end. */
        bool number (int index, double& value) const noexcept;
    };

    class Handler
    {
    public:
        virtual ~Handler() = default;
        virtual void message (const Message&) noexcept = 0;
    };

    /** Hands every well-formed message of the packet to handler in order; returns how many messages or bundle
        elements were malformed (truncated, unpadded, unknown type tag, bad sizes, bundles nested too deep). */
    int read (const uint8_t* data, size_t size, Handler& handler) noexcept;
}
