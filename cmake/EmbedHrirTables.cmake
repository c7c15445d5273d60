# Turns resources/hrir_<rate>.bin (32768 bytes, float32 little-endian) into a C++ source (OUT), and
# resources/hrir_dense_44100.bin into another (DENSE_OUT) that pulls the file in with the assembler's .incbin:
# 2.9 MB as a C++ array initialiser would cost the compiler far more than the data is worth.
set(content "// Generated from resources/hrir_*.bin; do not edit.\n#include <cstddef>\n\nnamespace DefaultHrirTableData\n{\n")
set(names "")
foreach(rate IN LISTS RATES)
    set(file ${DIR}/hrir_${rate}.bin)
    file(SIZE ${file} size)
    if(NOT size EQUAL 32768)
        message(FATAL_ERROR "${file} has ${size} bytes, expected 32768")
    endif()
    file(READ ${file} hex HEX)
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," hex "${hex}")
    string(APPEND content "alignas (16) extern const unsigned char table${rate}[32768];\nalignas (16) const unsigned char table${rate}[32768] = { ${hex} };\n")
    list(APPEND names "table${rate}")
endforeach()
list(JOIN names ", " joined)
string(APPEND content "extern const unsigned char* const tables[5];\nconst unsigned char* const tables[5] = { ${joined} };\n}\n")
file(WRITE ${OUT} "${content}")

# 710 directions: 710 x 2 floats of directions, 710 x 2 x 512 floats of responses.
set(dense ${DIR}/hrir_dense_44100.bin)
set(denseBytes 2913840)
file(SIZE ${dense} size)
if(NOT size EQUAL denseBytes)
    message(FATAL_ERROR "${dense} has ${size} bytes, expected ${denseBytes}")
endif()
# The digest is part of the compiled text, so a compiler cache sees a changed file as a changed source.
file(SHA256 ${dense} digest)
string(REPLACE "\\" "\\\\" densePath "${dense}")
string(REPLACE "\"" "\\\"" densePath "${densePath}")
file(WRITE ${DENSE_OUT} "// Generated from resources/hrir_dense_44100.bin; do not edit.
namespace DefaultHrirTableData
{
extern const char denseDigest[];
const char denseDigest[] = \"${digest}\";
}

// Hidden: each plug-in binary keeps its own copy to itself.
__asm__ (\".pushsection .rodata.orvalinth_dense_set,\\\"a\\\",@progbits\\n\"
         \".balign 64\\n\"
         \".globl orvalinthDenseSet\\n\"
         \".hidden orvalinthDenseSet\\n\"
         \".type orvalinthDenseSet, @object\\n\"
         \".size orvalinthDenseSet, ${denseBytes}\\n\"
         \"orvalinthDenseSet:\\n\"
         \".incbin \\\"${densePath}\\\"\\n\"
         \".popsection\\n\");
")
