# Our own entry points for the VST3, VST 2 and LV2 plug-ins (included by processor/CMakeLists.txt, where the format
# targets are made). The framework's wrappers are compiled with their exported entry points renamed (a definition
# on their source file, nothing patched); the functions here are what the host calls, and they call the
# framework's.

set(clientSources ${JUCE_MODULES_DIR}/juce_audio_plugin_client)

# target: the format's target; wrapper: the framework's client source; renames: its entry points renamed to ours'
# callees; entry: our source with the exported entry points.
function(orvalinth_entry_point target wrapper renames entry)
    set_source_files_properties(${clientSources}/${wrapper} PROPERTIES COMPILE_DEFINITIONS "${renames}")
    target_sources(${target} PRIVATE ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/${entry})
    set_source_files_properties(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/${entry} PROPERTIES
        COMPILE_OPTIONS "$<TARGET_PROPERTY:orvalinth_warnings,INTERFACE_COMPILE_OPTIONS>")
endfunction()

orvalinth_entry_point(Orvalinth_LV2 juce_audio_plugin_client_LV2.cpp
    "lv2_descriptor=orvalinth_juce_lv2_descriptor;lv2ui_descriptor=orvalinth_juce_lv2ui_descriptor" Lv2Entry.cpp)

# The generated metadata, corrected after the framework's helper wrote it (see the script).
add_custom_command(TARGET Orvalinth_LV2 POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DBUNDLE=$<TARGET_FILE_DIR:Orvalinth_LV2> -DURI=${ORVALINTH_LV2_URI}
            -P ${PROJECT_SOURCE_DIR}/cmake/FixLv2Metadata.cmake
    VERBATIM)

orvalinth_entry_point(Orvalinth_VST juce_audio_plugin_client_VST2.cpp "VSTPluginMain=orvalinth_juce_VSTPluginMain"
    Vst2Entry.cpp)
# The framework's wrapper also defines the old entry name `main` (by an assembler label, which no definition can
# rename): weakened, so that ours is the one exported.
add_custom_command(TARGET Orvalinth_VST PRE_LINK
    COMMAND ${CMAKE_OBJCOPY} --weaken-symbol=main
            ${CMAKE_CURRENT_BINARY_DIR}/CMakeFiles/Orvalinth_VST.dir${clientSources}/juce_audio_plugin_client_VST2.cpp.o
    VERBATIM)

orvalinth_entry_point(Orvalinth_VST3 juce_audio_plugin_client_VST3.cpp "GetPluginFactory=orvalinth_juce_GetPluginFactory"
    Vst3Entry.cpp)
