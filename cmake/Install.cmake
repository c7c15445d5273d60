# What `cmake --install` and the Debian package put where, relative to CMAKE_INSTALL_PREFIX:
#   lib/vst3/Orvalinth.vst3   lib/lv2/Orvalinth.lv2   lib/vst/Orvalinth.so   bin/orvalinth-render
#   bin/orvalinth (the standalone program with its file player)
# Every binary that may read a SOFA file gets the helper program beside it (SofaLoader looks there).
# Binaries are installed through install(TARGETS), so `cmake --install --strip` and the package strip them.
if(NOT (TARGET Orvalinth_VST3 AND TARGET Orvalinth_VST AND TARGET Orvalinth_LV2 AND TARGET orvalinth-render))
    return()
endif()

set(vst3Binaries lib/vst3/Orvalinth.vst3/Contents/${JUCE_TARGET_ARCHITECTURE}-linux)
set(lv2Bundle lib/lv2/Orvalinth.lv2)

install(TARGETS Orvalinth_VST3 LIBRARY DESTINATION ${vst3Binaries})
install(TARGETS Orvalinth_VST LIBRARY DESTINATION lib/vst)
install(TARGETS Orvalinth_LV2 LIBRARY DESTINATION ${lv2Bundle})
# The LV2 descriptions are written into the bundle after the link.
install(DIRECTORY $<TARGET_FILE_DIR:Orvalinth_LV2>/ DESTINATION ${lv2Bundle}
        FILES_MATCHING PATTERN "*.ttl")
install(TARGETS orvalinth-render RUNTIME DESTINATION bin)
# The standalone program under a command's usual lower-case name; install(TARGETS) cannot rename, so it is
# stripped here when the install strips.
if(TARGET Orvalinth_Standalone)
    install(PROGRAMS $<TARGET_FILE:Orvalinth_Standalone> DESTINATION bin RENAME orvalinth)
    install(CODE "if(CMAKE_INSTALL_DO_STRIP)
        execute_process(COMMAND \"${CMAKE_STRIP}\" \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/bin/orvalinth\"
                        RESULT_VARIABLE stripped)
        if(NOT stripped EQUAL 0)
            message(FATAL_ERROR \"could not strip bin/orvalinth\")
        endif()
    endif()")
endif()

set(filterBundle lib/lv2/orvalinth-filter.lv2)
if(TARGET orvalinth-filter)
    install(TARGETS orvalinth-filter LIBRARY DESTINATION ${filterBundle})
    install(DIRECTORY ${ORVALINTH_FILTER_BUNDLE}/ DESTINATION ${filterBundle} FILES_MATCHING PATTERN "*.ttl")
    install(TARGETS orvalinth-sofa-helper RUNTIME DESTINATION ${filterBundle})
endif()

foreach(destination ${vst3Binaries} ${lv2Bundle} lib/vst bin)
    install(TARGETS orvalinth-sofa-helper RUNTIME DESTINATION ${destination})
endforeach()

# Everything the rules above install, as one target: ./run builds this and nothing else.
add_custom_target(installed-files)
add_dependencies(installed-files Orvalinth_VST3 Orvalinth_VST Orvalinth_LV2 orvalinth-render orvalinth-sofa-helper)
foreach(optional Orvalinth_Standalone orvalinth-filter)
    if(TARGET ${optional})
        add_dependencies(installed-files ${optional})
    endif()
endforeach()

# cpack -G DEB: one package with everything above under /usr, where Debian's hosts look for plug-ins.
set(CPACK_PACKAGE_NAME orvalinth)
set(CPACK_PACKAGE_VENDOR "Quillory")
set(CPACK_PACKAGE_CONTACT "Quillory <orvalinth@orvalinth.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Mixing for loudspeakers on headphones: binaural plug-ins and renderer")
set(CPACK_PACKAGE_DESCRIPTION "Places mono, stereo, 5.1 and 7.1 channels on eight virtual loudspeakers and renders \
them to two ears with head-related impulse responses (built-in or from SOFA files). VST3, VST 2 and LV2 plug-ins \
and the offline renderer orvalinth-render.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://orvalinth.invalid")
include(CPack)
