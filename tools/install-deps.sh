#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, only when some are missing.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config
    libfftw3-dev libnetcdf-dev netcdf-bin libgtest-dev libgmock-dev libbenchmark-dev
    juce-modules-source fst-dev lv2-dev
    libasound2-dev libjack-jackd2-dev libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev
    libxext-dev libxcomposite-dev libfreetype-dev libfontconfig-dev libgl-dev mesa-common-dev
    libcurl4-openssl-dev libflac-dev libogg-dev libvorbis-dev
    xvfb xauth clang libclang-rt-14-dev
    libmysofa1 libsamplerate0-dev fonts-roboto-unhinted
    liblilv-dev lilv-utils sordi ecasound sox python3 gstreamer1.0-tools gstreamer1.0-plugins-bad pipewire pipewire-bin
    python3-numpy
)
# Optional extras: RealtimeSanitizer runs, the comparison benchmark and the Ardour host test use them when present
# (ardour brings ardour7-lua).
optional=(clang-22 libclang-rt-22-dev ffmpeg ardour)

missing=()
for p in "${packages[@]}" "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
optionalMissing=()
for p in "${optional[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || optionalMissing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && [ ${#optionalMissing[@]} -eq 0 ] && exit 0

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
if [ ${#missing[@]} -ne 0 ]; then
    echo "Installing: ${missing[*]}"
    $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi
if [ ${#optionalMissing[@]} -ne 0 ]; then
    echo "Installing (optional): ${optionalMissing[*]}"
    $sudo apt-get install -y --no-install-recommends "${optionalMissing[@]}" || echo "Optional packages unavailable; continuing"
fi
