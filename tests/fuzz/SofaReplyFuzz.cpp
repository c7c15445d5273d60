// Fuzz target: any bytes as the helper's reply. The caller's parser must survive them and allocate only
// within the limits. Seeds: replies the helper wrote for small fixtures (tools/fuzz makes them).

#include "SofaFuzzCheck.h"

#include "renderer/SofaHelperProtocol.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    SofaReader reader;
    std::string reason;
    MemoryReplySource source (data, size);
    const auto reply = SofaHelperProtocol::parse (source, reader, reason);
    if (reply != SofaHelperProtocol::Reply::loaded)
        reader.failureReason = reason;
    checkSofaReader (reader, reply == SofaHelperProtocol::Reply::loaded);
    return 0;
}
