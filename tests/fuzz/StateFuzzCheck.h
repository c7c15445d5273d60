#pragma once

#include <cstddef>

/**
    The saved-state fuzz targets' verdict on one input: the checks of StateCheck (tests/validator/support), and an
    abort with the reason when one fails, which is how libFuzzer records a finding.

    Threads: [the fuzzing thread]. initialise() once, from LLVMFuzzerInitialize.
*/
namespace StateFuzzCheck
{
    void initialise();
    void run (const void* stateBlock, size_t size);
}
