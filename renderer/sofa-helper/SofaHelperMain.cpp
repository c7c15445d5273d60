// orvalinth-sofa-helper PATH
// Reads one SOFA file with the engine's reader and writes the reply of SofaHelperProtocol on stdout.
// Started by SofaLoader::load; a crash or hang here costs only this process.

#include "renderer/SofaHelperProtocol.h"
#include "renderer/SofaLoader.h"

#include <sys/resource.h>
#include <unistd.h>

#if defined(__has_feature)
    #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
        #define ORVALINTH_SANITIZED 1
    #endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    #define ORVALINTH_SANITIZED 1
#endif

namespace
{
/** Descriptors a host leaked into us would keep its pipes and files open while we run. */
void closeInheritedDescriptors()
{
    if (::close_range (STDERR_FILENO + 1, ~0u, 0) == 0)
        return;
    const long limit = ::sysconf (_SC_OPEN_MAX);
    for (int fd = STDERR_FILENO + 1; fd < (limit > 0 && limit < 65536 ? limit : 65536); ++fd)
        ::close (fd);
}

/** About 2 GiB of address space: a file that makes HDF5 allocate without bound fails here instead. */
void limitMemory()
{
#ifndef ORVALINTH_SANITIZED // sanitizers reserve terabytes of shadow address space
    const rlimit limit { rlim_t { 2048 } << 20, rlim_t { 2048 } << 20 };
    ::setrlimit (RLIMIT_AS, &limit);
#endif
}
} // namespace

int main (int argc, char** argv)
{
    closeInheritedDescriptors();
    limitMemory();

    if (argc != 2)
    {
        SofaHelperProtocol::writeRefused (STDOUT_FILENO, "SOFA helper needs one path");
        ::_exit (2);
    }

    const SofaLoadResult result = SofaLoader::loadInProcess (argv[1]);
    const bool written = result.loaded() ? SofaHelperProtocol::writeLoaded (STDOUT_FILENO, result.data)
                                         : SofaHelperProtocol::writeRefused (STDOUT_FILENO, result.failureReason);

    // No exit handlers: the reply is out, and the libraries' teardown has nothing left to do for us.
    ::_exit (written ? 0 : 1);
}
