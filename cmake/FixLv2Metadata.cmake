# Corrects what JUCE's LV2 helper writes into the bundle (run after it, on every link):
#  - the plug-in is also a doap:Project, which doap:maintainer and doap:release require;
#  - empty foaf:homepage / foaf:mbox (hosts would show the file's own path as the e-mail address) are dropped;
#  - the preset's Program property gets a definition;
#  - the UI lists ui:noUserResize as a feature only and opts:interface as extension data only.
# Usage: cmake -DBUNDLE=<folder of the .lv2 bundle> -DURI=<plug-in URI> -P FixLv2Metadata.cmake
# A text that is neither in its generated nor in its corrected form fails the build: JUCE changed its output.

function(replace_once file from to)
    file(READ ${file} text)
    string(FIND "${text}" "${from}" at)
    if(at EQUAL -1)
        string(FIND "${text}" "${to}" done)
        if(done EQUAL -1)
            message(FATAL_ERROR "${file}: expected text not found:\n${from}")
        endif()
        return()
    endif()
    string(REPLACE "${from}" "${to}" text "${text}")
    file(WRITE ${file} "${text}")
endfunction()

set(dsp ${BUNDLE}/dsp.ttl)
replace_once(${dsp} "<${URI}>\n\tui:ui <${URI}:UI> ;\n\ta lv2:Plugin ;"
                    "<${URI}>\n\tui:ui <${URI}:UI> ;\n\ta lv2:Plugin , doap:Project ;")
replace_once(${dsp} "\t\tfoaf:name \"Quillory\" ;\n\t\tfoaf:homepage <> ;\n\t\tfoaf:mbox <> ;\n"
                    "\t\tfoaf:name \"Quillory\" ;\n")

set(ui ${BUNDLE}/ui.ttl)
replace_once(${ui} "\t\topts:interface ,\n\t\tui:noUserResize ,\n\t\tui:resize ;"
                   "\t\topts:interface ,\n\t\tui:resize ;")
replace_once(${ui} "\t\tui:noUserResize ,\n\t\topts:interface ,\n\t\topts:options ;"
                   "\t\tui:noUserResize ,\n\t\topts:options ;")

set(manifest ${BUNDLE}/manifest.ttl)
set(program "<${URI}:Program>\n\ta <http://www.w3.org/1999/02/22-rdf-syntax-ns#Property> ;\n\trdfs:label \"Program\" ;\n\trdfs:range xsd:int .\n")
file(READ ${manifest} text)
string(FIND "${text}" "${program}" done)
if(done EQUAL -1)
    file(APPEND ${manifest} "\n${program}")
endif()
