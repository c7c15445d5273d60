#pragma once

// Which compiled kernel variants this processor can run. The engine compiles its hot loops twice, for AVX2 with FMA
// and portably, and picks one once per process off the audio thread (no ifunc resolver: sanitizer runtimes cannot
// run one before they start).
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    #include <immintrin.h>
    #define ORVALINTH_AVX2_KERNELS 1
#else
    #define ORVALINTH_AVX2_KERNELS 0
#endif

inline bool cpuRunsAvx2Kernels() noexcept
{
#if ORVALINTH_AVX2_KERNELS
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma");
#else
    return false;
#endif
}
