/*
 * Converts impulse responses between sample rates with libsamplerate. Each response goes through
 * one converter that is reset before it, is flushed to its end, and is then scaled by fromRate /
 * toRate. The output is cleared first, so any early return or failure leaves zeros.
 */
#include "renderer/HrirResampling.h"

#include <samplerate.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace
{
    struct ConverterDelete
    {
        // Lets the unique_ptr free the converter with src_delete on every return path of
        // resample().
        void operator() (SRC_STATE* state) const noexcept { src_delete (state); }
    };

    bool isRate (double rate) noexcept { return std::isfinite (rate) && rate > 0.0; }

    // One response through the converter, flushed to its end; the rest of out stays as it was (zero).
    int convert (SRC_STATE* state, const float* in, long inLength, double ratio, float* out, long outLength) noexcept
    {
        long consumed = 0, produced = 0;
        // src_process is called again and again with end_of_input set, moving both buffers on by
        // what it used and made. It stops when out is full or when a call neither uses nor makes a
        // frame, which means the converter is drained.
        for (;;)
        {
            SRC_DATA block {};
            block.data_in = in + consumed;
            block.input_frames = inLength - consumed;
            block.data_out = out + produced;
            block.output_frames = outLength - produced;
            block.end_of_input = 1;
            block.src_ratio = ratio;
            if (const int status = src_process (state, &block); status != 0)
                return status;
            consumed += block.input_frames_used;
            produced += block.output_frames_gen;
            if (produced >= outLength || (block.output_frames_gen == 0 && block.input_frames_used == 0))
                return 0;
        }
    }
}

namespace HrirResampling
{
    bool sameRate (double a, double b) noexcept
    {
        // The tolerance is relative to the larger rate. 44100 against 44144 differ by 44, which is
        // within 44.144, so they count as the same rate. 44100 against 48000 do not.
        return isRate (a) && isRate (b) && std::abs (a - b) <= 0.001 * std::max (a, b);
    }

    long resampledLength (long length, double fromRate, double toRate, long cap) noexcept
    {
        if (length <= 0 || ! isRate (fromRate) || ! isRate (toRate))
            return 0;
        // The small subtraction stops a product that is exact but carries float error from
        // rounding up one sample too many. For example, 256 samples at 44100 to 48000 is 278.6,
        // which becomes 279.
        const double exact = std::ceil ((double) length * toRate / fromRate - 1.0e-9);
        return exact >= (double) cap ? cap : (long) exact;
    }

    bool canResample (double fromRate, double toRate) noexcept
    {
        return isRate (fromRate) && isRate (toRate) && src_is_valid_ratio (toRate / fromRate) != 0;
    }

    bool resample (const float* input, int count, long inLength, double fromRate, double toRate, float* output,
                   long outLength, std::string& error)
    {
        // Negative counts or lengths count as zero, so the clear never runs backwards.
        const size_t total = (size_t) std::max (0, count) * (size_t) std::max (0L, outLength);
        std::fill (output, output + total, 0.0f);
        // Nothing to convert counts as success, with the output left all zero.
        if (count <= 0 || outLength <= 0 || inLength <= 0)
            return true;

        if (! canResample (fromRate, toRate))
        {
            error = "cannot resample from " + std::to_string (fromRate) + " Hz to " + std::to_string (toRate) + " Hz";
            return false;
        }

        int status = 0;
        std::unique_ptr<SRC_STATE, ConverterDelete> state (src_new (SRC_SINC_BEST_QUALITY, 1, &status));
        if (state == nullptr)
        {
                error = std::string ("resampler: ") + src_strerror (status);
            return false;
        }

        const double ratio = toRate / fromRate;
        // The DC gain grows with the rate, so it is scaled back. For 44100 to 48000 the gain is
        // 0.91875.
        const auto gain = (float) (fromRate / toRate);
        for (int r = 0; r < count; ++r)
        {
            float* out = output + (size_t) r * (size_t) outLength;
            // The reset stops the previous response's converter history from leaking into the
            // start of this one.
            src_reset (state.get());
            status = convert (state.get(), input + (size_t) r * (size_t) inLength, inLength, ratio, out, outLength);
            if (status != 0)
            {
                // Responses converted before the failure are cleared too, so a failure never
                // leaves a partly filled output.
                std::fill (output, output + total, 0.0f);
                error = std::string ("resampler: ") + src_strerror (status);
                return false;
            }
            for (long i = 0; i < outLength; ++i)
                out[i] *= gain;
        }
        return true;
    }
}
