# Warnings for our own targets only; JUCE and system headers keep their own settings.
add_library(orvalinth_warnings INTERFACE)
target_compile_options(orvalinth_warnings INTERFACE
    $<$<CXX_COMPILER_ID:GNU,Clang>:-Wall -Wextra -Wshadow -Wnon-virtual-dtor -Wcast-align
        -Wunused -Woverloaded-virtual -Wnull-dereference -Wformat=2>)
