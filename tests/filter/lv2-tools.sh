#!/usr/bin/env bash
# The desktop filter in a simple LV2 host renders exactly what orvalinth-render renders with the same settings:
# for each of the four plug-ins (1, 2, 6, 8 channels), a test signal through TOOL equals orvalinth-render --raw
# sample for sample (the plug-in reports its latency, these hosts do not compensate it; neither does --raw).
# Usage: lv2-tools.sh lv2apply|ecasound|gstreamer BUILD_DIR
set -euo pipefail
tool=$1
build=$(cd "$2" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
bundle=$build/lv2/orvalinth-filter.lv2
render=$build/bin/orvalinth-render
base=$(sed -n 's/^<\(.*\)\/mono>$/\1/p' "$bundle/manifest.ttl")
[ -n "$base" ] || { echo "no plug-in URI in $bundle/manifest.ttl"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/lv2"
ln -s "$bundle" "$work/lv2/"
export LV2_PATH=$work/lv2
# A registry of its own, so GStreamer scans this LV2_PATH and nothing of the user's.
export GST_REGISTRY=$work/gst-registry.bin HOME=$work

# Settings as orvalinth-render options and as control port values (HRIR EQ applies to SOFA sets, which these hosts
# cannot set: here it shows that the port is there and in its place).
renderOptions=(--angle 30 --width 60 --gain -6 --bass +3 --lfe monitor --hrir-eq off)
controls=(angle 30 width 60 gain -6 bass 1 lfe 1 hrir_eq 0)

runTool() { # uri, channels, input, output
    local uri=$1 channels=$2 in=$3 out=$4
    case $tool in
        lv2apply)
            local args=()
            for ((i = 0; i < ${#controls[@]}; i += 2)); do args+=(-c "${controls[i]}" "${controls[i + 1]}"); done
            lv2apply -i "$in" -o "$out" "${args[@]}" "$uri" ;;
        gstreamer)
            local element props=()
            # GStreamer names the element after the URI, with '-' for what is not a letter or digit.
            local id=${uri##*/}
            element=$(gst-inspect-1.0 lv2 2> /dev/null | sed -n "s/^ *\([^ :]*orvalinth-filter-${id//./-}\): .*/\1/p")
            [ -n "$element" ] || { echo "GStreamer lists no element for $uri"; return 1; }
            for ((i = 0; i < ${#controls[@]}; i += 2)); do props+=("${controls[i]}=${controls[i + 1]}"); done
            gst-launch-1.0 -q filesrc location="$in" ! wavparse ! audioconvert ! "$element" "${props[@]}" \
                ! audioconvert ! audio/x-raw,format=F32LE ! wavenc ! filesink location="$out" ;;
        ecasound)
            local params
            params=$(IFS=,; echo "${controls[1]},${controls[3]},${controls[5]},${controls[7]},${controls[9]},${controls[11]}")
            # The chain has as many channels as the input; the ears are its first two.
            ecasound -q -f:f32_le,"$channels",48000 -i "$in" -f:f32_le,2,48000 -o "$out" -elv2:"$uri","$params" ;;
        *) echo "unknown tool $tool"; return 2 ;;
    esac
}

variants=(mono:1 stereo:2 5.1:6 7.1:8)
# GStreamer 1.22's LV2 element passes the input's channel count on to its output (it does not transform caps), so
# it can host only the plug-in whose input and output widths agree.
[ "$tool" = gstreamer ] && variants=(stereo:2) && echo "GStreamer hosts the 2 -> 2 plug-in only (1, 6, 8 -> 2 do not link)"

status=0
for variant in "${variants[@]}"; do
    id=${variant%%:*} channels=${variant##*:}
    # A different tone or noise on every channel, so a channel that lands in the wrong place shows.
    synth=()
    for ((c = 0; c < channels; c++)); do
        if ((c % 2)); then synth+=(pinknoise); else synth+=(sine $((150 + 170 * c))); fi
    done
    sox -R -n -r 48000 -b 32 -e floating-point -c "$channels" "$work/in-$id.wav" synth 1.5 "${synth[@]}" gain -10
    "$render" --quiet --raw "${renderOptions[@]}" "$work/in-$id.wav" "$work/expected-$id.wav"
    echo "== $tool, $id"
    if ! runTool "$base/$id" "$channels" "$work/in-$id.wav" "$work/actual-$id.wav"; then
        echo "$tool failed on $base/$id"
        status=1
        continue
    fi
    python3 "$here/wav.py" "$work/expected-$id.wav" "$work/actual-$id.wav" || status=1
done
exit $status
