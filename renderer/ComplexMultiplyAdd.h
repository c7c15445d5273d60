#pragma once

/**
    The convolver's inner loop: complex multiply-accumulate of up to maxGroup input spectra with consecutive
    partitions of two filters (one per ear), over FilterBank's split spectra (binStride real parts, then imaginary).

        a0 += x[0] h0[0] + x[1] h0[1] + ... ,   a1 += x[0] h1[0] + ... ,   h0[g] = h0 + g x FilterBank::spectrumFloats

    The accumulators are read and written once per call, not once per partition, and the products are added in the
    order given, so a result depends only on the arguments (not on how the caller's blocks fell).

    Two compiled variants, AVX2 with FMA and a portable loop; kernel() picks one once per process (no ifunc resolver:
    sanitizer runtimes cannot run one before they start). Call kernel() first off the audio thread; then the
    kernels and kernel() neither allocate nor lock.
*/
namespace ComplexMultiplyAdd
{
    constexpr int maxGroup = 4;

    /** x: count (1..maxGroup) input spectra; h0, h1: count consecutive filter partitions; a0, a1: accumulators.
        No argument may overlap an accumulator. */
    using Kernel = void (*) (const float* const* x, int count, const float* h0, const float* h1, float* a0,
                             float* a1) noexcept;

    /** The fastest variant this processor runs. */
    Kernel kernel() noexcept;

    /** The variant for processors without AVX2 and FMA (tests compare it with kernel()). */
    Kernel portableKernel() noexcept;
}
