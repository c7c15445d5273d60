#!/usr/bin/env bash
# The shipped filter-chain configuration (tools/pipewire/orvalinth-ID.conf) in a PipeWire daemon of the test's own:
# private runtime folder, no session manager, a null sink as the driver, bounded time. A 5.1 or 7.1 test signal
# played into the virtual sink comes out of the filter-chain exactly as orvalinth-render renders the same file
# with the configuration's settings (Angle 0, Width 100 %, Gain 0 dB, no bass boost).
# The daemon runs without real-time scheduling, so its cycle is long (16384 samples); on a loaded machine a client
# can still miss one, which shifts the rest of the recording by whole cycles. Such a run (and only such a run) is
# tried again, at most three times.
# Usage: pipewire-filter-chain.sh 5.1|7.1 BUILD_DIR SOURCE_DIR
set -euo pipefail
id=$1
build=$(cd "$2" && pwd)
source=$(cd "$3" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
channels=$([ "$id" = 5.1 ] && echo 6 || echo 8)
rate=48000

for program in pipewire pw-cli pw-link pw-play pw-record pw-dump; do
    command -v $program > /dev/null || { echo "SKIP: $program is not installed (pipewire, pipewire-bin)"; exit 77; }
done

work=$(mktemp -d)
pids=()
stopAll() {
    local pid
    for pid in "${pids[@]}"; do kill "$pid" 2> /dev/null || true; done
    wait 2> /dev/null || true
    pids=()
}
trap 'stopAll; rm -rf "$work"' EXIT

mkdir -p "$work/lv2" "$work/conf/orvalinth-test.conf.d"
ln -s "$build/lv2/orvalinth-filter.lv2" "$work/lv2/"
cp "$source/tools/pipewire/orvalinth-$id.conf" "$work/conf/orvalinth-test.conf.d/"
unset PIPEWIRE_REMOTE DBUS_SESSION_BUS_ADDRESS
export LV2_PATH=$work/lv2 HOME=$work
quantum=16384

cat > "$work/conf/orvalinth-test.conf" <<CONF
context.properties = {
    core.daemon = true
    core.name = pipewire-0
    default.clock.rate = $rate
    default.clock.allowed-rates = [ $rate ]
    default.clock.quantum = $quantum
    default.clock.min-quantum = $quantum
    default.clock.max-quantum = $quantum
}
context.spa-libs = {
    audio.convert.* = audioconvert/libspa-audioconvert
    support.*       = support/libspa-support
}
context.modules = [
    { name = libpipewire-module-protocol-native }
    { name = libpipewire-module-access }
    { name = libpipewire-module-metadata }
    { name = libpipewire-module-spa-node-factory }
    { name = libpipewire-module-client-node }
    { name = libpipewire-module-adapter }
    { name = libpipewire-module-link-factory }
]
context.objects = [
    { factory = adapter
        args = {
            factory.name     = support.null-audio-sink
            node.name        = test_sink
            media.class      = Audio/Sink
            audio.channels   = 2
            audio.position   = [ FL FR ]
            audio.rate       = $rate
            monitor.channel-volumes = false
            node.driver      = true
            priority.driver  = 100000
        }
    }
]
CONF

# Everything below is bounded: a step that waits polls at most this often.
waitFor() { # description, command...
    local what=$1; shift
    for _ in $(seq 100); do "$@" > /dev/null 2>&1 && return 0; sleep 0.1; done
    echo "timed out waiting for $what"; grep -v acquire_rt "$work/daemon.log" || true; exit 1
}
nodeId() { pw-dump 2> /dev/null | python3 -c "
import json, sys
for o in json.load(sys.stdin):
    if o.get('type', '').endswith('Node') and o.get('info', {}).get('props', {}).get('node.name') == sys.argv[1]:
        print(o['id'])" "$1"; }
hasNode() { [ -n "$(nodeId "$1")" ]; }

positions() { # count
    if [ "$1" = 2 ]; then echo '"FL", "FR"'; else
        local p=() i; for ((i = 0; i < $1; i++)); do p+=("\"AUX$i\""); done; (IFS=,; echo "${p[*]}"); fi
}
portConfig() { # node name, direction, channels[, monitor ports]
    local node
    node=$(nodeId "$1")
    pw-cli set-param "$node" PortConfig "{ \"direction\": \"$2\", \"mode\": \"dsp\", \"monitor\": ${4:-false},
        \"format\": { \"mediaType\": \"audio\", \"mediaSubtype\": \"raw\", \"format\": \"F32P\", \"rate\": $rate,
        \"channels\": $3, \"position\": [ $(positions "$3") ] } }" > /dev/null
}

# The signal: two seconds of silence while the player's links come up, 1.5 s of a tone or noise per channel, then
# padding, since the player drops its last partial block.
synth=()
for ((c = 0; c < channels; c++)); do
    if ((c % 2)); then synth+=(pinknoise); else synth+=(sine $((150 + 170 * c))); fi
done
sox -R -n -r $rate -b 32 -e floating-point -c "$channels" "$work/tone.wav" synth 1.5 "${synth[@]}" gain -10
sox "$work/tone.wav" "$work/in.wav" pad 2 1
"$build/bin/orvalinth-render" --quiet --raw "$work/in.wav" "$work/expected.wav"

ports() { # -i|-o, node name
    pw-link "$1" | grep "^$2:" | sort -V
}
link() { waitFor "link $1 -> $2" pw-link "$1" "$2"; }
tag=${id/./}

# One run in a fresh daemon: 0 exact, 1 different, 3 shifted by whole cycles (a missed cycle).
attempt() {
    rm -rf "$work/run" "$work/out.wav"
    mkdir -m 700 "$work/run"
    export XDG_RUNTIME_DIR=$work/run PIPEWIRE_RUNTIME_DIR=$work/run
    # The configuration folder is the daemon's only: the clients keep Debian's client.conf.
    PIPEWIRE_CONFIG_DIR=$work/conf pipewire -c orvalinth-test.conf > "$work/daemon.log" 2>&1 &
    pids+=($!)
    waitFor "the daemon" pw-cli info 0
    waitFor "the filter-chain" hasNode "orvalinth_${tag}_sink"

    # Everything after the filter-chain is wired before the player starts.
    pw-record --target 0 -P node.name=test_recorder --rate $rate --channels 2 --format f32 "$work/out.wav" &
    pids+=($!)
    waitFor "the recorder" hasNode test_recorder
    portConfig test_recorder Input 2
    portConfig test_sink Input 2 true
    portConfig "orvalinth_${tag}_sink" Input "$channels"
    portConfig "orvalinth_${tag}_headphones" Output 2
    waitFor "the ports" sh -c "[ \"\$(pw-link -i | grep -c '^test_recorder:')\" = 2 ] && [ \"\$(pw-link -o | grep -c '^test_sink:monitor')\" = 2 ]"
    mapfile -t sinkPorts < <(ports -i "orvalinth_${tag}_sink")
    mapfile -t earPorts < <(ports -o "orvalinth_${tag}_headphones")
    mapfile -t nullPorts < <(ports -i test_sink)
    mapfile -t monitorPorts < <(pw-link -o | grep '^test_sink:monitor' | sort -V)
    mapfile -t recorderPorts < <(ports -i test_recorder)
    echo "ports: ${#sinkPorts[@]} filter in, ${#earPorts[@]} filter out, ${#nullPorts[@]} sink, ${#monitorPorts[@]} monitor, ${#recorderPorts[@]} recorder"
    [ ${#sinkPorts[@]} = "$channels" ] && [ ${#earPorts[@]} = 2 ] && [ ${#nullPorts[@]} = 2 ] \
        && [ ${#monitorPorts[@]} = 2 ] && [ ${#recorderPorts[@]} = 2 ] || { pw-link -io; return 1; }
    for c in 0 1; do
        link "${earPorts[c]}" "${nullPorts[c]}"
        link "${monitorPorts[c]}" "${recorderPorts[c]}"
    done

    pw-play --target 0 -P node.name=test_player --rate $rate --channels "$channels" --format f32 "$work/in.wav" &
    player=$!
    pids+=($player)
    waitFor "the player" hasNode test_player
    portConfig test_player Output "$channels"
    waitFor "the player's ports" sh -c "[ \"\$(pw-link -o | grep -c '^test_player:')\" = $channels ]"
    mapfile -t playerPorts < <(ports -o test_player)
    for ((c = 0; c < channels; c++)); do link "${playerPorts[c]}" "${sinkPorts[c]}"; done
    for _ in $(seq 200); do kill -0 $player 2> /dev/null || break; sleep 0.1; done
    kill -0 $player 2> /dev/null && { echo "the player did not finish"; return 1; }
    sleep 1   # the last cycles reach the recorder
    kill -INT "${pids[1]}"
    wait "${pids[1]}" || true   # pw-record exits 1 on SIGINT; the file is what counts

    # The recording starts before the signal: align it by the first sample that is not silence.
    local status=0
    python3 - "$here" "$work/expected.wav" "$work/out.wav" "$quantum" <<'PY' || status=$?
import sys
sys.path.insert(0, sys.argv[1])
import wav
expected, _ = wav.read(sys.argv[2])
actual, _ = wav.read(sys.argv[3])
quantum = int(sys.argv[4])
offset = wav.first_sound(actual) - wav.first_sound(expected)
print(f"recording: {len(actual)} samples, the signal {offset} samples later than offline")
if offset < 0 or len(actual) - offset < len(expected):
    sys.exit("the recording does not hold the whole rendered signal")
diff, peak = wav.compare(expected, actual[offset:])
print(f"{len(expected)} samples compared, max difference {diff:.3g}, peak {peak:.3g}")
if diff == 0.0 and peak > 1e-3:
    sys.exit(0)
# A missed cycle: the rest of the recording is exact again a whole number of cycles later.
bad = next(i for i in range(len(expected)) if expected[i] != actual[offset + i])
check = range(bad + 2 * quantum, min(len(expected), bad + 3 * quantum))
for cycles in [c for c in range(-7, 8) if c != 0]:
    shift = offset + cycles * quantum
    if len(check) > 0 and shift + check[-1] < len(actual) and all(expected[i] == actual[shift + i] for i in check):
        print(f"a missed cycle at sample {bad}: the rest is exact {cycles} cycle(s) later")
        sys.exit(3)
print(f"first difference at sample {bad}")
sys.exit(1)
PY
    stopAll
    return $status
}

for try in 1 2 3; do
    result=0
    attempt || result=$?
    [ $result = 3 ] || exit $result
    echo "run $try missed a cycle of the non-real-time daemon; running again"
done
echo "three runs missed cycles: the machine is too busy for this test"
exit 1
