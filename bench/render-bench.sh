#!/usr/bin/env bash
# Whole-command cost of orvalinth-render against FFmpeg's sofalizer filter (frequency domain, default frame
# size) on the same 60-second 7.1 file at 44.1 kHz (the MIT KEMAR set's own rate, so neither tool resamples a set):
# with the built-in HRIRs, a generated 51200-tap SOFA set and the 512-tap MIT KEMAR set. Each command also runs on a
# 0.1-second file: its CPU time is the fixed start-up, and (60 s run - 0.1 s run) / 59.9 the cost per audio second.
# Prints real-time factors, start-up and CPU-time ratios (best of REPEATS runs, default 3).
# Usage: bench/render-bench.sh [BUILD_DIR]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:-build}" && pwd)
repeats=${REPEATS:-3}
render=$build/bin/orvalinth-render
signal=$build/bin/orvalinth-test-signal
kemar=/usr/share/libmysofa/MIT_KEMAR_normal_pinna.sofa
seconds=60
short=0.1
rate=44100

for tool in "$render" "$signal"; do
    [ -x "$tool" ] || { echo "missing $tool: build first" >&2; exit 1; }
done
command -v ncgen > /dev/null || { echo "ncgen (netcdf-bin) is needed to make the long SOFA set" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A SimpleFreeFieldHRIR set of 12 directions (every 30 degrees, elevation 0), each response 51200 taps of
# decaying noise after a unit-ish first tap, at the input's rate.
make_long_sofa() { # output path
    local taps=51200 directions=12
    {
        cat <<CDL
netcdf long_hrir {
dimensions:
	I = 1 ;
	C = 3 ;
	R = 2 ;
	E = 1 ;
	N = $taps ;
	M = $directions ;
variables:
	double ListenerPosition(I, C) ;
		ListenerPosition:Type = "cartesian" ;
		ListenerPosition:Units = "metre" ;
	double ReceiverPosition(R, C, I) ;
		ReceiverPosition:Type = "cartesian" ;
		ReceiverPosition:Units = "metre" ;
	double SourcePosition(M, C) ;
		SourcePosition:Type = "spherical" ;
		SourcePosition:Units = "degree, degree, metre" ;
	double EmitterPosition(E, C, I) ;
		EmitterPosition:Type = "cartesian" ;
		EmitterPosition:Units = "metre" ;
	double ListenerUp(I, C) ;
	double ListenerView(I, C) ;
		ListenerView:Type = "cartesian" ;
		ListenerView:Units = "metre" ;
	double Data.IR(M, R, N) ;
	double Data.SamplingRate(I) ;
		Data.SamplingRate:Units = "hertz" ;
	double Data.Delay(I, R) ;

// global attributes:
		:Conventions = "SOFA" ;
		:Version = "1.0" ;
		:SOFAConventions = "SimpleFreeFieldHRIR" ;
		:SOFAConventionsVersion = "1.0" ;
		:APIName = "render-bench" ;
		:APIVersion = "1.0" ;
		:AuthorContact = "" ;
		:Comment = "Synthetic long responses for benchmarks" ;
		:DataType = "FIR" ;
		:History = "" ;
		:License = "No restrictions" ;
		:Organization = "" ;
		:References = "" ;
		:RoomType = "free field" ;
		:Origin = "" ;
		:DateCreated = "2024-01-01 00:00:00" ;
		:DateModified = "2024-01-01 00:00:00" ;
		:Title = "Long synthetic HRIR" ;
data:

 ListenerPosition = 0, 0, 0 ;

 ReceiverPosition = 0, 0.09, 0, 0, -0.09, 0 ;

 EmitterPosition = 0, 0, 0 ;

 ListenerUp = 0, 0, 1 ;

 ListenerView = 1, 0, 0 ;

 Data.SamplingRate = $rate ;

 Data.Delay = 0, 0 ;

CDL
        awk -v m=$directions 'BEGIN {
            printf " SourcePosition =";
            for (i = 0; i < m; ++i) printf "%s %d, 0, 1.2", (i ? "," : ""), i * 360 / m;
            print " ;\n" }'
        awk -v m=$directions -v n=$taps 'BEGIN {
            srand(1); print " Data.IR =";
            for (i = 0; i < m; ++i) for (e = 0; e < 2; ++e) for (k = 0; k < n; ++k) {
                v = (k == 0 ? 0.5 : 0.3 * exp(-k / 8000.0) * (rand() - 0.5));
                printf "%s%.5g", ((i + e + k) ? (k % 8 ? ", " : ",\n") : ""), v;
            }
            print " ;\n}" }'
    } > "$work/long.cdl"
    ncgen -k nc4 -o "$1" "$work/long.cdl"
}

# Runs a command REPEATS times; sets cpu and wall to the run with the least CPU time (user + system, threads
# included), as bash's own timer reports them.
TIMEFORMAT='%R %U %S'
measureOnce() { # command...
    cpu="" wall=""
    for ((r = 0; r < repeats; ++r)); do
        if ! { time "$@" > /dev/null 2> "$work/stderr"; } 2> "$work/time"; then
            echo "failed: $*" >&2
            cat "$work/stderr" >&2
            exit 1
        fi
        read -r e u s < "$work/time"
        local c
        c=$(awk -v u="$u" -v s="$s" 'BEGIN { printf "%.3f", u + s }')
        if [ -z "$cpu" ] || awk -v a="$c" -v b="$cpu" 'BEGIN { exit !(a < b) }'; then
            cpu=$c wall=$e
        fi
    done
}

# Runs the command (@IN@ in its arguments stands for the input) on the short and on the long file; sets cpu, wall
# (long file), startup (short file) and perSecond.
measure() { # command...
    local args=("$@")
    measureOnce "${args[@]//@IN@/$work/short.wav}"
    startup=$cpu
    measureOnce "${args[@]//@IN@/$work/in.wav}"
    perSecond=$(awk -v a="$cpu" -v b="$startup" -v d=$seconds -v s=$short 'BEGIN { printf "%.5f", (a - b) / (d - s) }')
}

row() { # label
    awk -v l="$1" -v c="$cpu" -v w="$wall" -v d=$seconds -v st="$startup" -v p="$perSecond" 'BEGIN {
        printf "  %-24s CPU %6.2f s  wall %6.2f s  %7.1fx real time  start-up %5.0f ms  %6.2f ms per audio second\n",
               l, c, w, d / (w > 0 ? w : 0.01), st * 1000, p * 1000 }'
}

ratio() { # label, their value, our value, target (0: none)
    awk -v l="$1" -v a="$2" -v b="$3" -v t="$4" 'BEGIN {
        r = a / (b > 0 ? b : 0.00001);
        if (t > 0) printf "  %-48s %6.1fx   (target >= %dx: %s)\n", l, r, t, (r >= t ? "met" : "NOT met");
        else printf "  %-48s %6.1fx\n", l, r }'
}

echo "Making the inputs (${seconds} s and ${short} s, 7.1, ${rate} Hz, 32-bit float) and the 51200-tap SOFA set..."
"$signal" noise 8 $seconds $rate "$work/in.wav"
"$signal" noise 8 $short $rate "$work/short.wav"
make_long_sofa "$work/long.sofa"

echo "Best of $repeats runs; CPU = user + system time of the whole command (reading, rendering, writing)."
echo "orvalinth-render:"
measure "$render" --quiet @IN@ "$work/builtin.wav"
row "built-in HRIRs"
oursStartup=$startup
measure "$render" --quiet --sofa "$work/long.sofa" @IN@ "$work/long.wav"
row "51200-tap SOFA set"
oursLong=$cpu oursLongPerSecond=$perSecond
measure "$render" --quiet --sofa "$kemar" @IN@ "$work/kemar.wav"
row "512-tap MIT KEMAR set"
oursKemar=$cpu oursKemarPerSecond=$perSecond
awk -v s="$oursStartup" 'BEGIN { printf "  start-up with the built-in set: %.0f ms CPU (target <= 30 ms: %s)\n", s * 1000, (s <= 0.030 ? "met" : "NOT met") }'

if ! command -v ffmpeg > /dev/null; then
    echo "ffmpeg is not installed: no comparison."
    exit 0
fi
echo "FFmpeg sofalizer (type=freq, default frame size):"
measure ffmpeg -nostdin -v error -y -i @IN@ -af "sofalizer=sofa=$kemar:type=freq" -c:a pcm_f32le "$work/ff-kemar.wav"
row "512-tap MIT KEMAR set"
theirsKemar=$cpu theirsKemarPerSecond=$perSecond
measure ffmpeg -nostdin -v error -y -i @IN@ -af "sofalizer=sofa=$work/long.sofa:type=freq" -c:a pcm_f32le "$work/ff-long.wav"
row "51200-tap SOFA set"
theirsLong=$cpu theirsLongPerSecond=$perSecond

echo "CPU-time ratio, sofalizer / orvalinth-render:"
ratio "512-tap MIT KEMAR set, whole command" "$theirsKemar" "$oursKemar" 0
ratio "512-tap MIT KEMAR set, per audio second" "$theirsKemarPerSecond" "$oursKemarPerSecond" 3
ratio "51200-tap SOFA set, whole command" "$theirsLong" "$oursLong" 0
ratio "51200-tap SOFA set, per audio second" "$theirsLongPerSecond" "$oursLongPerSecond" 30
