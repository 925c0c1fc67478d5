#!/usr/bin/env bash
# Start-up time and memory of Tunvale beside a bare Qt window (the floor) and,
# when it is installed, Audacious: from the start of the process to its first
# visible window, and the resident memory 5 s after that window shows, with
# nothing played. Runs the programs in turns (Tunvale, bare, Audacious,
# Tunvale, ...) under one X server, so a busy machine slows them alike, and
# prints medians and the medians of the per-turn ratios.
#
#   scripts/bench-startup.sh [BUILD_DIR] [TRIALS]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
trials=${2:-7}
tunvale=$build/program/tunvale
[ -x "$tunvale" ] || { echo "no $tunvale: build first" >&2; exit 1; }

if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1280x1024x24" "$0" "$build" "$trials"
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The floor: a bare Qt Widgets window, built here.
cat > "$work/bare.cpp" <<'CPP'
#include <QApplication>
#include <QWidget>
int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(400, 300);
    window.show();
    return app.exec();
}
CPP
c++ -O2 -fPIC -o "$work/bare" "$work/bare.cpp" $(pkg-config --cflags --libs Qt6Widgets)

# Tunvale in a scratch program folder, so its kept files start fresh.
mkdir -p "$work/tunvale"
cp "$tunvale" "$work/tunvale/"
cp -r "$build/program/skin" "$work/tunvale/" 2>/dev/null || true

now_ms() { date +%s%3N; }

# Starts a program, waits for its first visible window, then 5 s more; prints
# "MILLISECONDS KILOBYTES".
measure() {
    local start pid shown rss
    start=$(now_ms)
    "$@" >/dev/null 2>&1 &
    pid=$!
    until xdotool search --onlyvisible --pid "$pid" >/dev/null 2>&1; do
        kill -0 "$pid" 2>/dev/null || { echo "program ended" >&2; return 1; }
        sleep 0.002
    done
    shown=$(now_ms)
    sleep 5
    rss=$(awk '/^VmRSS/ {print $2}' "/proc/$pid/status")
    kill "$pid"; wait "$pid" 2>/dev/null || true
    echo "$((shown - start)) $rss"
}

median() { sort -n | awk '{a[NR]=$1} END {m=int((NR+1)/2); print (NR%2 ? a[m] : (a[m]+a[m+1])/2)}'; }

programs=(tunvale bare)
command -v audacious >/dev/null && programs+=(audacious)
declare -A start rss
for ((t = 0; t < trials; ++t)); do
    for p in "${programs[@]}"; do
        case $p in
            tunvale) read -r ms kb < <(measure "$work/tunvale/tunvale") ;;
            bare) read -r ms kb < <(measure "$work/bare") ;;
            audacious) read -r ms kb < <(measure audacious) ;;
        esac
        start[$p]+="$ms "
        rss[$p]+="$kb "
    done
done

echo "trials: $trials"
for p in "${programs[@]}"; do
    printf '%-10s start to window %6s ms   RSS after 5 s %7.1f MB\n' "$p" \
        "$(tr ' ' '\n' <<<"${start[$p]}" | grep . | median)" \
        "$(tr ' ' '\n' <<<"${rss[$p]}" | grep . | median | awk '{print $1 / 1024}')"
done
ratio() { # program anchor series
    paste <(tr ' ' '\n' <<<"$3" | grep .) <(tr ' ' '\n' <<<"$4" | grep .) \
        | awk '{print $1 / $2}' | median
}
for anchor in "${programs[@]:1}"; do
    echo "tunvale/$anchor: start $(ratio tunvale "$anchor" "${start[tunvale]}" "${start[$anchor]}")x," \
         "RSS $(ratio tunvale "$anchor" "${rss[tunvale]}" "${rss[$anchor]}")x (medians of per-turn ratios)"
done
