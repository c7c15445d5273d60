#!/usr/bin/env bash
# Makes the Debian package of a build, unpacks it and checks it: every file where Debian's hosts and shell look,
# the SOFA helper beside each binary, no debug information, dependencies declared, the renderer runs from the
# unpacked tree, and the host tests load the unpacked plug-ins.
set -euo pipefail
build=$1 work=$2 hostTests=$3 testSignal=$4 testData=$5 arch=$6 cpack=$7

rm -rf "$work"
mkdir -p "$work"
(cd "$build" && "$cpack" -G DEB -B "$work/package" > "$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; exit 1; }
debs=("$work"/package/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || { echo "expected one package, found: ${debs[*]}"; exit 1; }
deb=${debs[0]}
root=$work/root
dpkg-deb -x "$deb" "$root"

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

[ "$(dpkg-deb -f "$deb" Package)" = orvalinth ] || fail "package name"
[ -n "$(dpkg-deb -f "$deb" Depends)" ] || fail "no dependencies declared"

vst3=$root/usr/lib/vst3/Orvalinth.vst3/Contents/$arch
lv2=$root/usr/lib/lv2/Orvalinth.lv2
filter=$root/usr/lib/lv2/orvalinth-filter.lv2
expected=(
    "$filter/manifest.ttl" "$filter/orvalinth-filter.ttl" "$filter/orvalinth-sofa-helper"
    "$vst3/Orvalinth.so" "$vst3/orvalinth-sofa-helper"
    "$lv2/manifest.ttl" "$lv2/orvalinth-sofa-helper"
    "$root/usr/lib/vst/Orvalinth.so" "$root/usr/lib/vst/orvalinth-sofa-helper"
    "$root/usr/bin/orvalinth-render" "$root/usr/bin/orvalinth-sofa-helper" "$root/usr/bin/orvalinth"
)
for f in "${expected[@]}"; do
    [ -f "$f" ] || fail "missing ${f#"$root"}"
done
for f in "$vst3/orvalinth-sofa-helper" "$lv2/orvalinth-sofa-helper" "$filter/orvalinth-sofa-helper" \
         "$root/usr/lib/vst/orvalinth-sofa-helper" "$root/usr/bin/orvalinth-sofa-helper" "$root/usr/bin/orvalinth-render" \
         "$root/usr/bin/orvalinth"; do
    [ -x "$f" ] || fail "not executable: ${f#"$root"}"
done
# Nothing outside /usr; every LV2 binary the manifests name is in its bundle.
[ "$(ls "$root")" = usr ] || fail "files outside /usr: $(ls "$root")"
for bundle in "$lv2" "$filter"; do
    binaries=$(sed -n 's/.*lv2:binary *<\([^>]*\)>.*/\1/p' "$bundle/manifest.ttl" | sort -u)
    [ -n "$binaries" ] || fail "no lv2:binary in ${bundle#"$root"}/manifest.ttl"
    for b in $binaries; do
        [ -f "$bundle/$b" ] || fail "LV2 binary $b named by ${bundle#"$root"}/manifest.ttl is missing"
    done
done

# Stripped: no debug sections and no symbol table in any binary.
while IFS= read -r -d '' f; do
    if head -c 4 "$f" | grep -q $'\x7fELF'; then
        sections=$(readelf -S --wide "$f")
        grep -Eq '\.debug_|\.symtab' <<< "$sections" && fail "not stripped: ${f#"$root"}"
    fi
done < <(find "$root" -type f -print0)

# The renderer from the package reads a SOFA file through the helper beside it.
"$testSignal" noise 2 0.2 48000 "$work/in.wav"
report=$("$root/usr/bin/orvalinth-render" --sofa "$testData/sofa/Pulse.sofa" "$work/in.wav" "$work/out.wav") \
    || fail "the packaged orvalinth-render failed"
grep -q "^SOFA loaded: $testData/sofa/Pulse.sofa" <<< "$report" || fail "no SOFA report: $report"
[ -s "$work/out.wav" ] || fail "no output written"

# The plug-ins, loaded from the unpacked package by the host tests.
ORVALINTH_VST3_BUNDLE=$root/usr/lib/vst3/Orvalinth.vst3 ORVALINTH_VST2_LIBRARY=$root/usr/lib/vst/Orvalinth.so \
ORVALINTH_LV2_FOLDER=$root/usr/lib/lv2 \
    "$hostTests" --gtest_filter='BuiltFormats/HostedPlugin.IdentityParametersAndLatency/*:BuiltFormats/HostedPlugin.ProcessingMatchesTheProcessorInProcess/*' \
    > "$work/host-tests.log" 2>&1 || { cat "$work/host-tests.log"; fail "host tests on the unpacked plug-ins"; }
grep -Eq '^\[  PASSED  \] 6 tests' "$work/host-tests.log" || { cat "$work/host-tests.log"; fail "expected 6 host tests to pass"; }

[ $failures -eq 0 ] || exit 1
echo "package $(basename "$deb"): $(du -sh "$root" | cut -f1) unpacked, checked"
