#!/usr/bin/env bash
# Installs a build for the current user: VST3 bundles to ~/.vst3, VST 2 libraries to ~/.vst, LV2 bundles to ~/.lv2,
# programs to ~/.local/bin. The files are those of `cmake --install --strip` (no debug information), helper
# program included: the SOFA reader travels beside every binary that reads SOFA files.
set -euo pipefail
build=$(cd "${1:?usage: tools/install-plugins.sh BUILD_DIR}" && pwd)

staging=$build/user-install
rm -rf "$staging"
cmake --install "$build" --strip --prefix "$staging" > "$build/user-install.log" 2>&1 \
    || { cat "$build/user-install.log"; exit 1; }

copy_entries() { # staged folder, destination folder
    local source=$1 destination=$2 entry
    mkdir -p "$destination"
    for entry in "$source"/*; do
        rm -rf "${destination:?}/$(basename "$entry")"
        cp -R "$entry" "$destination/"
        echo "  $destination/$(basename "$entry")"
    done
}

echo "Installing Orvalinth for $(id -un):"
copy_entries "$staging/lib/vst3" "$HOME/.vst3"
copy_entries "$staging/lib/lv2" "$HOME/.lv2"
copy_entries "$staging/lib/vst" "$HOME/.vst"
copy_entries "$staging/bin" "$HOME/.local/bin"
