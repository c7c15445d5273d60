// Opens the libraries of LazyLibraryList.h on the first call of one of their functions (LazyLibraries.S): a render of
// WAV files never loads the image, font and compressed-audio libraries, whose loading and relocation were a large
// part of the tool's start-up.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace
{
    const char* const libraries[] = {
#define LAZY_LIBRARY(index, soname) soname,
#define LAZY_FUNCTION(library, name)
#include "cli/LazyLibraryList.h"
#undef LAZY_LIBRARY
#undef LAZY_FUNCTION
    };
    constexpr int libraryCount = (int) (sizeof (libraries) / sizeof (libraries[0]));

    struct FunctionRecord
    {
        void* address;   // read without the lock by the stand-in, written once here
        long library;
        const char* name;
    };

    [[noreturn]] void cannotLoad (const char* what, const char* reason)
    {
        std::fprintf (stderr, "orvalinth-render: cannot load %s: %s\n", what, reason != nullptr ? reason : "unknown reason");
        std::_Exit (EXIT_FAILURE);
    }
}

extern "C" __attribute__ ((visibility ("hidden"))) void* orvalinthLazyResolve (FunctionRecord* record)
{
    static std::mutex lock;
    static void* handles[libraryCount] {};
    const std::lock_guard<std::mutex> guard (lock);

    if (void* known = __atomic_load_n (&record->address, __ATOMIC_ACQUIRE))
        return known;
    if (record->library < 0 || record->library >= libraryCount)
        cannotLoad (record->name, "no library listed for it");

    void*& handle = handles[record->library];
    if (handle == nullptr)
    {
        // Global, as a link would have made them: a library loaded later (freetype needs libpng) finds them.
        handle = dlopen (libraries[record->library], RTLD_NOW | RTLD_GLOBAL);
        if (handle == nullptr)
            cannotLoad (libraries[record->library], dlerror());
    }
    void* address = dlsym (handle, record->name);
    if (address == nullptr)
        cannotLoad (record->name, dlerror());
    __atomic_store_n (&record->address, address, __ATOMIC_RELEASE);
    return address;
}
