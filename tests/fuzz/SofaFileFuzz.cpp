// Fuzz target: any bytes as a SOFA file, read in this process (pre-checks, then netCDF behind the lock) --
// the path a host takes when no helper program is found. Faults inside netCDF/HDF5 show up here; the helper
// process is what contains them in normal loads (tools/fuzz tells them apart from faults in our code).
// Seeds: the real sets in tests/data/sofa and the CDL fixtures in tests/fuzz/corpus/sofa_file.

#include "SofaFuzzCheck.h"

#include <cstdint>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace
{
const std::string& inputPath()
{
    static const std::string path = [] {
        const char* directory = std::getenv ("TMPDIR");
        return std::string (directory != nullptr && directory[0] != '\0' ? directory : "/tmp") + "/orvalinth-sofa-fuzz-"
             + std::to_string (::getpid()) + ".sofa";
    }();
    return path;
}

bool writeInput (const uint8_t* data, size_t size)
{
    const int fd = ::open (inputPath().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    bool ok = true;
    while (size > 0 && ok)
    {
        const ssize_t written = ::write (fd, data, size);
        ok = written > 0;
        if (ok)
        {
            data += written;
            size -= static_cast<size_t> (written);
        }
    }
    return ::close (fd) == 0 && ok;
}

void removeInput()
{
    ::unlink (inputPath().c_str());
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    std::atexit (removeInput);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (! writeInput (data, size))
        std::abort(); // a full disk would otherwise look like a refused file
    const SofaLoadResult result = SofaLoader::loadInProcess (inputPath().c_str());
    checkSofaLoad (result, result.loaded());
    return 0;
}
