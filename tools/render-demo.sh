#!/usr/bin/env bash
# Renders a short 5.1 demo signal to out/demo-binaural.wav with the built-in HRIRs, then says where the file and
# the plug-ins are and how to render one's own file.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:?usage: tools/render-demo.sh BUILD_DIR}" && pwd)
bin=$build/bin

mkdir -p out
"$bin/orvalinth-test-signal" demo out/demo-5.1.wav
"$bin/orvalinth-render" --quiet out/demo-5.1.wav out/demo-binaural.wav

render=orvalinth-render
command -v orvalinth-render > /dev/null || render=$HOME/.local/bin/orvalinth-render
echo
echo "Demo rendered: $(pwd)/out/demo-binaural.wav"
echo "  (a noise burst stepping round the 5.1 loudspeakers L, C, R, Rsr, Lsr, then LFE; listen on headphones;"
echo "   the input is out/demo-5.1.wav)"
echo "Plug-ins installed for this user in: $HOME/.vst3  $HOME/.vst  $HOME/.lv2"
echo "Render your own file:  $render INPUT.wav OUTPUT.wav   (--help lists the options)"
