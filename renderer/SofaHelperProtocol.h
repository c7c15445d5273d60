#pragma once

#include <cstddef>
#include <string>

struct SofaData;

/** Bytes of a helper reply, from a pipe or from memory. */
class ReplySource
{
public:
    virtual ~ReplySource() = default;
    /** Fills exactly bytes bytes; false when the source ends (or times out) first. */
    virtual bool read (void* into, std::size_t bytes) = 0;
    /** True when no byte is left. */
    virtual bool atEnd() = 0;
};

/** A reply held in memory (tests and fuzzing). */
class MemoryReplySource : public ReplySource
{
public:
    MemoryReplySource (const void* bytes, std::size_t size) : data (static_cast<const unsigned char*> (bytes)), left (size) {}
    bool read (void* into, std::size_t bytes) override;
    bool atEnd() override { return left == 0; }

private:
    const unsigned char* data;
    std::size_t left;
};

/**
    What the helper program writes on its standard output, in native byte order (both ends come from one build):

      "OSR1", u32 status: 0 loaded, 1 refused
      refused: u32 length (at most maxReasonLength), then that many bytes of reason
      loaded:  i32 fileId (non-zero), i32 irLength N, u32 sampleRate, i32 measurementCount M,
               i32 delays[2M], f32 azimuth[M], f32 elevation[M], f32 distance[M], f32 ir[M * 2 * N]
      "END."   and nothing after it

    The parser trusts no byte: counts are checked against SofaArrays' limits before anything is allocated, and
    the arrays must hold what a load delivers (delays >= 0, samples finite and within [-1, 1]).

    Threads: [any non-audio thread]; no shared state.
*/
struct SofaHelperProtocol
{
    static constexpr std::size_t maxReasonLength = 1024;

    enum class Reply
    {
        loaded,   // out holds the data
        refused,  // the helper could not load the file; reason is its reason
        malformed // reason says what was wrong with the bytes
    };

    static bool writeLoaded (int fd, const SofaData& data);
    static bool writeRefused (int fd, const std::string& reason);

    /** Reads one reply into out, which is left empty unless the reply is loaded. */
    static Reply parse (ReplySource& source, SofaData& out, std::string& reason);
};
