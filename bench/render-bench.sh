#!/usr/bin/env bash
# Whole-command cost of orvalinth-render against FFmpeg's sofalizer filter (frequency domain, default frame
# size) on the same 60-second 7.1 48 kHz file: with the built-in HRIRs, a generated 51200-tap SOFA set and the
# 512-tap MIT KEMAR set. Prints real-time factors and CPU-time ratios (best of REPEATS runs, default 3).
# Usage: bench/render-bench.sh [BUILD_DIR]   (default: build)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(cd "${1:-build}" && pwd)
repeats=${REPEATS:-3}
render=$build/bin/orvalinth-render
signal=$build/bin/orvalinth-test-signal
kemar=/usr/share/libmysofa/MIT_KEMAR_normal_pinna.sofa
seconds=60

for tool in "$render" "$signal"; do
    [ -x "$tool" ] || { echo "missing $tool: build first" >&2; exit 1; }
done
command -v ncgen > /dev/null || { echo "ncgen (netcdf-bin) is needed to make the long SOFA set" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A SimpleFreeFieldHRIR set of 12 directions (every 30 degrees, elevation 0), each response 51200 taps of
# decaying noise after a unit-ish first tap, at 48 kHz.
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

 Data.SamplingRate = 48000 ;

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
measure() {
    cpu="" wall=""
    for ((r = 0; r < repeats; ++r)); do
        if ! { time "$@" > /dev/null 2> "$work/stderr"; } 2> "$work/time"; then
            echo "failed: $*" >&2
            cat "$work/stderr" >&2
            exit 1
        fi
        read -r e u s < "$work/time"
        local c
        c=$(awk -v u="$u" -v s="$s" 'BEGIN { printf "%.2f", u + s }')
        if [ -z "$cpu" ] || awk -v a="$c" -v b="$cpu" 'BEGIN { exit !(a < b) }'; then
            cpu=$c wall=$e
        fi
    done
}

row() { # label
    awk -v l="$1" -v c="$cpu" -v w="$wall" -v d=$seconds \
        'BEGIN { printf "  %-48s CPU %7.2f s   wall %7.2f s   %7.1fx real time\n", l, c, w, d / (w > 0 ? w : 0.01) }'
}

ratio() { # label, their cpu, our cpu, target
    awk -v l="$1" -v a="$2" -v b="$3" -v t="$4" 'BEGIN {
        r = a / (b > 0 ? b : 0.01);
        printf "  %-48s %6.1fx   (target >= %dx: %s)\n", l, r, t, (r >= t ? "met" : "NOT met") }'
}

echo "Making the input (${seconds} s, 7.1, 48 kHz, 32-bit float) and the 51200-tap SOFA set..."
"$signal" noise 8 $seconds 48000 "$work/in.wav"
make_long_sofa "$work/long.sofa"

echo "Best of $repeats runs; CPU = user + system time of the whole command (reading, rendering, writing)."
echo "orvalinth-render:"
measure "$render" --quiet "$work/in.wav" "$work/builtin.wav"
row "built-in HRIRs"
measure "$render" --quiet --sofa "$work/long.sofa" "$work/in.wav" "$work/long.wav"
row "51200-tap SOFA set"
oursLong=$cpu
measure "$render" --quiet --sofa "$kemar" "$work/in.wav" "$work/kemar.wav"
row "512-tap MIT KEMAR set"
oursKemar=$cpu

if ! command -v ffmpeg > /dev/null; then
    echo "ffmpeg is not installed: no comparison."
    exit 0
fi
echo "FFmpeg sofalizer (type=freq, default frame size):"
measure ffmpeg -nostdin -v error -y -i "$work/in.wav" -af "sofalizer=sofa=$kemar:type=freq" -c:a pcm_f32le "$work/ff-kemar.wav"
row "512-tap MIT KEMAR set"
theirsKemar=$cpu
measure ffmpeg -nostdin -v error -y -i "$work/in.wav" -af "sofalizer=sofa=$work/long.sofa:type=freq" -c:a pcm_f32le "$work/ff-long.wav"
row "51200-tap SOFA set"
theirsLong=$cpu

echo "CPU-time ratio, sofalizer / orvalinth-render:"
ratio "512-tap MIT KEMAR set" "$theirsKemar" "$oursKemar" 2
ratio "51200-tap SOFA set" "$theirsLong" "$oursLong" 20
