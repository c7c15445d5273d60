#pragma once

#include <string>

/**
    Band-limited resampling of impulse responses to the session's rate (libsamplerate, best-quality sinc).

    An impulse response's DC gain is the sum of its taps, which grows with the rate: resampled responses are scaled
    by fromRate / toRate so that the frequency response stays the same. The converter adds no delay: a tap at input
    sample k lands at output sample k x toRate / fromRate.

    Threads: [non-audio thread] only: resample() allocates the converter and its buffers.
*/
namespace HrirResampling
{
    /** True when the rates are within 0.1 % of each other: a response made for one is used at the other as it is.
        False for rates that are not positive and finite. */
    bool sameRate (double a, double b) noexcept;

    /** Samples that `length` samples at fromRate take at toRate, ceil (length x toRate / fromRate), at most cap. */
    long resampledLength (long length, double fromRate, double toRate, long cap) noexcept;

    /** True when resample() can convert between the rates (both positive and finite, ratio within the converter's
        limits of 1/256 to 256). */
    bool canResample (double fromRate, double toRate) noexcept;

    /** [non-audio thread] Resamples `count` responses of inLength samples each ([response][sample]) from fromRate
        to toRate into output ([response][sample], outLength each): the first outLength samples of the converted
        responses, zero-padded when they are shorter. False with a reason in `error` when the converter fails (the
        output is then all zero). Throws std::bad_alloc when memory runs out. */
    bool resample (const float* input, int count, long inLength, double fromRate, double toRate, float* output,
                   long outLength, std::string& error);
}
