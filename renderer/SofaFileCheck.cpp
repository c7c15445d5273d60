/*
 * Vets a path before netCDF sees it. It rejects empty and URL-like paths, stats the path, opens it
 * read-only and non-blocking, then checks the type and size again on the open descriptor and
 * requires the HDF5 signature at offset 0. On success the descriptor stays in fd, and netcdfPath
 * names it through /proc/self/fd, or else gives the resolved absolute path. Each call to open
 * first closes any descriptor an earlier call left open and clears both strings, so one object can
 * be reused.
 */
#include "renderer/SofaFileCheck.h"

#include "renderer/SofaArrays.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Called only for non-regular modes. The last return covers any kind not tested above.
const char* kindOf (mode_t mode) noexcept
{
    if (S_ISDIR (mode))
        return "a directory";
    if (S_ISFIFO (mode))
        return "a FIFO";
    if (S_ISCHR (mode) || S_ISBLK (mode))
        return "a device";
    if (S_ISSOCK (mode))
        return "a socket";
    return "not a regular file";
}

std::string notRegular (mode_t mode)
{
    return std::string ("not a regular file (") + kindOf (mode) + ")";
}

std::string cannotOpen (int error)
{
    return std::string ("cannot open: ") + std::strerror (error);
}
} // namespace

SofaFileCheck::~SofaFileCheck()
{
    if (fd >= 0)
        ::close (fd);
}

bool SofaFileCheck::looksLikeUrl (const char* path) noexcept
{
    if (path[0] == '[')
        return true;
    if (! std::isalpha (static_cast<unsigned char> (path[0])))
        return false;
    const char* p = path + 1;
    while (std::isalnum (static_cast<unsigned char> (*p)) || *p == '+' || *p == '-' || *p == '.')
        ++p;
    return std::strncmp (p, "://", 3) == 0;
}

int SofaFileCheck::open (const char* path)
{
    failureReason.clear();
    netcdfPath.clear();
    if (fd >= 0)
    {
        ::close (fd);
        fd = -1;
    }

    if (path == nullptr || path[0] == '\0')
    {
        failureReason = "empty path";
        return -1;
    }
    if (looksLikeUrl (path))
    {
        failureReason = "path is a URL; only local files are read";
        return -1;
    }

    // Look before opening: opening some devices has side effects.
    struct stat info {};
    // stat follows symbolic links, so a link to a regular file passes this check.
    if (::stat (path, &info) != 0)
    {
        failureReason = cannotOpen (errno);
        return -1;
    }
    if (! S_ISREG (info.st_mode))
    {
        failureReason = notRegular (info.st_mode);
        return -1;
    }

    // Non-blocking, in case the path was swapped for a FIFO since the look.
    fd = ::open (path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
    {
        failureReason = cannotOpen (errno);
        return -1;
    }
    // The path may have been replaced between stat and open. Only the descriptor's own type and
    // size decide what netCDF will read.
    if (::fstat (fd, &info) != 0)
    {
        failureReason = cannotOpen (errno);
        return -1;
    }
    if (! S_ISREG (info.st_mode))
    {
        failureReason = notRegular (info.st_mode);
        return -1;
    }
    if (static_cast<std::uint64_t> (info.st_size) > SofaArrays::maxFileBytes)
    {
        failureReason = "file is larger than 256 MiB";
        return -1;
    }

    static constexpr unsigned char signature[8] { 0x89, 'H', 'D', 'F', '\r', '\n', 0x1a, '\n' };
    unsigned char head[8] {};
    ssize_t got = -1;
    // pread is retried only when a signal interrupts it. A short read of fewer than 8 bytes fails
    // the same way as a wrong signature.
    do
        got = ::pread (fd, head, sizeof (head), 0);
    while (got < 0 && errno == EINTR);
    if (got != static_cast<ssize_t> (sizeof (head)) || std::memcmp (head, signature, sizeof (head)) != 0)
    {
        failureReason = "not a netCDF-4/HDF5 file (no HDF5 signature)";
        return -1;
    }

    const std::string byDescriptor = "/proc/self/fd/" + std::to_string (fd);
    // netCDF opens this name, which reaches the descriptor kept open in fd, so it reads the file
    // that was checked even if the path changes later.
    if (::access (byDescriptor.c_str(), R_OK) == 0)
    {
        netcdfPath = byDescriptor;
    }
    else
    {
        // No /proc: an absolute path, which netCDF never takes for a URL.
        char resolved[PATH_MAX];
        // realpath fails for a path that vanished after the open. errno then gives the reason
        // text.
        if (::realpath (path, resolved) == nullptr)
        {
            failureReason = cannotOpen (errno);
            return -1;
        }
        netcdfPath = resolved;
    }
    return 0;
}
