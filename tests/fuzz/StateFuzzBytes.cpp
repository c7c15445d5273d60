// Fuzz target: any bytes handed to setStateInformation, as a host restoring a damaged project would.
// Seeds: states the processor writes (tests/fuzz/corpus/state), so the mutations reach the XML reader.

#include "StateFuzzCheck.h"

#include <cstdint>

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    StateFuzzCheck::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    StateFuzzCheck::run (data, size);
    return 0;
}
