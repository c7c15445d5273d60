# One switch for the whole tree, so that JUCE, the engine and the tests share one instrumentation.
if(ORVALINTH_SANITIZER STREQUAL "address")
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
elseif(ORVALINTH_SANITIZER STREQUAL "thread")
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
elseif(ORVALINTH_SANITIZER STREQUAL "realtime")
    add_compile_options(-fsanitize=realtime)
    add_link_options(-fsanitize=realtime)
    # JUCE 7.0.5 holds a never-used template constructor (AudioPluginInstance) that clang 19 and later reject when
    # they read it; parse template bodies only when they are instantiated.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 19)
        add_compile_options($<$<COMPILE_LANGUAGE:CXX>:-fdelayed-template-parsing>)
    endif()
elseif(ORVALINTH_SANITIZER STREQUAL "fuzzer")
    # libFuzzer builds (clang): everything carries coverage, ASan and UBSan; the fuzz targets link libFuzzer.
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                        -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
elseif(NOT ORVALINTH_SANITIZER STREQUAL "")
    message(FATAL_ERROR "ORVALINTH_SANITIZER must be empty, address, thread, realtime or fuzzer")
endif()
