#pragma once

#include <cstddef>
#include <string>

/**
    What any saved state handed to the processor must leave behind: a fresh processor (two inputs, two outputs,
    48 kHz) that has been given the state renders blocks with only finite samples, writes a state that reads back
    as a "Root" document with its nine elements in order, and takes that written state back unchanged (a fresh
    processor given it writes the same bytes again).

    Used by the state regression test and by the saved-state fuzz targets (which abort on a failure).
    Threads: [any one thread at a time]; it makes its own processors.
*/
namespace StateCheck
{
    /** Empty when every promise holds; otherwise what broke. */
    std::string run (const void* stateBlock, size_t size);
}
