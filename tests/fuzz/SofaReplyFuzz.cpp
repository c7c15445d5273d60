// Fuzz target: any bytes as the helper's reply. The caller's parser must survive them and allocate only
// within the limits. Seeds: replies the helper wrote for small fixtures (tools/fuzz makes them).

#include "SofaFuzzCheck.h"

#include "renderer/SofaHelperProtocol.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    SofaLoadResult result;
    std::string reason;
    MemoryReplySource source (data, size);
    const auto reply = SofaHelperProtocol::parse (source, result.data, reason);
    if (reply != SofaHelperProtocol::Reply::loaded)
        result.failureReason = reason;
    checkSofaLoad (result, reply == SofaHelperProtocol::Reply::loaded);
    return 0;
}
