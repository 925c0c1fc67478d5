#!/usr/bin/env bash
# Processor time of Tunvale against mpv: idle (started, nothing loaded) and
# while playing the same generated file with no sound device (ao=null). CPU
# comes from /proc/PID/stat (user + system ticks of all threads), wake-ups
# from the voluntary and involuntary context switches of every thread in
# /proc/PID/task. Runs the programs in turns and prints the medians of the
# per-turn ratios.
#
#   scripts/bench-cpu.sh [BUILD_DIR] [SECONDS] [TRIALS]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
seconds=${2:-60}
trials=${3:-3}
tunvale=$build/program/tunvale
[ -x "$tunvale" ] || { echo "no $tunvale: build first" >&2; exit 1; }
command -v mpv >/dev/null || { echo "mpv is needed as the anchor" >&2; exit 1; }

if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$build" "$seconds" "$trials"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
song=$work/song.mp3
ffmpeg -loglevel error -f lavfi -i "sine=frequency=440:duration=$((seconds + 30))" \
    -ac 2 -ar 44100 -b:a 128k "$song"
mkdir -p "$work/tunvale"
cp "$tunvale" "$work/tunvale/"
cp -r "$build/program/skin" "$work/tunvale/" 2>/dev/null || true
# A playlist of one song whose address is known plays without a search.
printf '5,1\r\n1,0,song\r\n4,0,%s\r\n' "$song" > "$work/one.tvp"

ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
switches() {
    cat /proc/"$1"/task/*/status 2>/dev/null \
        | awk '/ctxt_switches/ {n += $2} END {print n + 0}'
}
hz=$(getconf CLK_TCK)

# Runs a program, lets it settle 5 s, then prints "PERCENT_OF_A_CORE WAKEUPS_PER_S"
# over the measured seconds.
measure() {
    "$@" >/dev/null 2>&1 &
    local pid=$! t0 s0 t1 s1
    sleep 5
    t0=$(ticks "$pid"); s0=$(switches "$pid")
    sleep "$seconds"
    t1=$(ticks "$pid"); s1=$(switches "$pid")
    kill "$pid"; wait "$pid" 2>/dev/null || true
    awk -v t=$((t1 - t0)) -v s=$((s1 - s0)) -v hz="$hz" -v d="$seconds" \
        'BEGIN {printf "%.4f %.1f\n", 100 * t / hz / d, s / d}'
}

median() { sort -g | awk '{a[NR]=$1} END {m=int((NR+1)/2); print (NR%2 ? a[m] : (a[m]+a[m+1])/2)}'; }

export TUNVALE_MPV_OPTIONS=ao=null
declare -A cpu wake
for ((t = 0; t < trials; ++t)); do
    read -r c w < <(measure "$work/tunvale/tunvale"); cpu[tidle]+="$c "; wake[tidle]+="$w "
    read -r c w < <(measure mpv --idle --no-video --ao=null --no-config); cpu[midle]+="$c "; wake[midle]+="$w "
    read -r c w < <(measure "$work/tunvale/tunvale" "$work/one.tvp"); cpu[tplay]+="$c "; wake[tplay]+="$w "
    read -r c w < <(measure mpv --no-video --ao=null --no-config "$song"); cpu[mplay]+="$c "; wake[mplay]+="$w "
done
series() { tr ' ' '\n' <<<"$1" | grep .; }
for k in tidle midle tplay mplay; do
    printf '%-6s CPU %8s %% of a core   wake-ups %7s /s\n' "$k" \
        "$(series "${cpu[$k]}" | median)" "$(series "${wake[$k]}" | median)"
done
ratio() { paste <(series "$1") <(series "$2") | awk '$2 > 0 {print $1 / $2}' | median; }
echo "playing, tunvale/mpv CPU: $(ratio "${cpu[tplay]}" "${cpu[mplay]}")x (median of per-turn ratios)"
echo "(ticks are 1/$hz s: idle figures below 1/$hz s per $seconds s read as 0)"
