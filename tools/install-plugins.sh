#!/usr/bin/env bash
# Installs the built plug-ins for the current user: VST3 bundle to ~/.vst3, VST 2 library to ~/.vst, the LV2
# bundles (the plug-in and the desktop filter) to ~/.lv2. The SOFA reader helper travels with each of them
# (inside the bundles, next to the VST 2 library).
set -euo pipefail
build=$(cd "${1:?usage: tools/install-plugins.sh BUILD_DIR}" && pwd)

# The artefacts of the single configuration this build directory holds.
artefacts=$(find "$build/processor/Orvalinth_artefacts" -mindepth 1 -maxdepth 1 -type d ! -name JuceLibraryCode | head -n 1)
[ -n "$artefacts" ] || { echo "No plug-ins built in $build" >&2; exit 1; }

helper=orvalinth-sofa-helper

install_bundle() { # source bundle, destination folder
    local source=$1 destination=$2
    [ -d "$source" ] || { echo "Missing $source" >&2; exit 1; }
    mkdir -p "$destination"
    rm -rf "${destination:?}/$(basename "$source")"
    cp -R "$source" "$destination/"
    echo "  $destination/$(basename "$source")"
}

echo "Installing Orvalinth for $(id -un):"
install_bundle "$artefacts/VST3/Orvalinth.vst3" "$HOME/.vst3"
install_bundle "$artefacts/LV2/Orvalinth.lv2" "$HOME/.lv2"
install_bundle "$build/lv2/orvalinth-filter.lv2" "$HOME/.lv2"

mkdir -p "$HOME/.vst"
install -m 755 "$artefacts/VST/Orvalinth.so" "$HOME/.vst/Orvalinth.so"
echo "  $HOME/.vst/Orvalinth.so"
if [ -x "$artefacts/VST/$helper" ]; then
    install -m 755 "$artefacts/VST/$helper" "$HOME/.vst/$helper"
    echo "  $HOME/.vst/$helper"
fi
