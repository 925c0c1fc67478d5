#!/usr/bin/env bash
# Start-up time and memory of Tunvale beside a bare Qt window (the floor) and,
# when it is installed, Audacious (scripts/install-deps.sh --bench installs it),
# and of Tunvale starting with a kept playlist of a million rows against its
# own empty start ("tunvale-list/tunvale"): from the start of the process to its first
# mapped window, and the resident memory 5 s after that window shows, with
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
# A runtime folder of the run's own: a Tunvale that another user of the
# machine runs holds the one-per-user lock of the shared one, and a start
# there would hand over and end instead of showing its window.
mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR=$work/runtime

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

# Tunvale in a scratch program folder, so its kept files start fresh; and a
# second one whose kept playlist holds 1,000,000 rows (TUNVALE_BENCH_ROWS).
mkdir -p "$work/tunvale" "$work/tunvale-list"
for folder in "$work/tunvale" "$work/tunvale-list"; do
    cp "$tunvale" "$folder/"
    cp -r "$build/program/skin" "$folder/" 2>/dev/null || true
done
python3 - "$work/tunvale-list/list_history.txt" "${TUNVALE_BENCH_ROWS:-1000000}" <<'PY'
import sys
path, rows = sys.argv[1], int(sys.argv[2])
with open(path, "wb") as f:
    f.write(b"5,%d\r\ncw 0,21\r\ncw 1,157\r\ncw 2,42\r\ncw 3,100\r\ncw 4,27\r\n" % rows)
    for r in range(rows):
        f.write(b"1,%d,Song %d\r\n4,%d,http://127.0.0.1:8631/media/%d.mp3\r\n" % (r, r, r, r))
PY

# When a window shows: a small X client, started before the program, reads
# the program's pid and reports when one of its windows was mapped (no window
# manager runs, so mapped is shown). It only listens: polling the X server
# from outside while the program starts (xdotool every few milliseconds, as
# this script did before) slowed the very starts it timed, some programs more
# than others.
cat > "$work/mapwait.c" <<'C'
// Prints the wall-clock millisecond at which a top-level window of a given
// process was mapped: started before the program, it reads the program's
// pid from its standard input and watches the root window for maps, so it
// sends the X server nothing while the program starts.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

static long long nowMs(void)
{
    struct timespec t;
    clock_gettime(CLOCK_REALTIME, &t);
    return t.tv_sec * 1000LL + t.tv_nsec / 1000000;
}

static long windowPid(Display *display, Window window, Atom pidAtom)
{
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char *data = NULL;
    long pid = -1;
    if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format,
                           &count, &after, &data) == Success && data && count == 1 && format == 32)
        pid = (long)*(unsigned long *)data;
    if (data)
        XFree(data);
    return pid;
}

int main(void)
{
    Display *display = XOpenDisplay(NULL);
    if (!display)
        return 1;
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    XSync(display, False);
    puts("ready");
    fflush(stdout);
    Window mapped[256];
    long long at[256];
    int count = 0;
    long pid = -1;
    for (;;) {
        while (XPending(display)) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type == MapNotify && count < 256) {
                mapped[count] = event.xmap.window;
                at[count++] = nowMs();
            }
        }
        if (pid > 0) {
            for (int i = 0; i < count; ++i) {
                if (windowPid(display, mapped[i], pidAtom) == pid) {
                    printf("%lld\n", at[i]);
                    fflush(stdout);
                    // Ends when the script closes its side, so that the
                    // script always reads the time before this ends.
                    while (getchar() != EOF) {
                    }
                    return 0;
                }
            }
            count = 0; // all checked: none was the program's
        }
        struct pollfd fds[2] = {{ConnectionNumber(display), POLLIN, 0}, {0, POLLIN, 0}};
        if (poll(fds, pid > 0 ? 1 : 2, 30000) <= 0)
            return 2;
        if (pid < 0 && (fds[1].revents & (POLLIN | POLLHUP)) && scanf("%ld", &pid) != 1)
            return 3;
    }
}
C
cc -O2 -o "$work/mapwait" "$work/mapwait.c" -lX11

now_ms() { echo $(( ${EPOCHREALTIME/./} / 1000 )); }

# Starts a program, waits for its first window to be mapped, then 5 s more;
# prints "MILLISECONDS KILOBYTES".
measure() {
    local start pid shown rss ready watcher from to
    coproc MAPWAIT { "$work/mapwait"; }
    watcher=$MAPWAIT_PID from=${MAPWAIT[0]} to=${MAPWAIT[1]}
    read -r ready <&"$from"
    start=$(now_ms)
    "$@" >/dev/null 2>&1 &
    pid=$!
    echo "$pid" >&"$to"
    if ! read -r shown <&"$from"; then
        echo "$1 showed no window within 30 s" >&2
        kill "$pid" 2>/dev/null; return 1
    fi
    exec {to}>&-
    wait "$watcher" 2>/dev/null || true
    sleep 5
    rss=$(awk '/^VmRSS/ {print $2}' "/proc/$pid/status")
    kill "$pid"; wait "$pid" 2>/dev/null || true
    echo "$((shown - start)) $rss"
}

median() { sort -n | awk '{a[NR]=$1} END {m=int((NR+1)/2); print (NR%2 ? a[m] : (a[m]+a[m+1])/2)}'; }

programs=(tunvale bare tunvale-list)
command -v audacious >/dev/null && programs+=(audacious)
declare -A start rss
for ((t = 0; t < trials; ++t)); do
    for p in "${programs[@]}"; do
        case $p in
            tunvale) read -r ms kb < <(measure "$work/tunvale/tunvale") ;;
            tunvale-list)
                # The kept list as the last run left it: every run starts from it.
                cp "$work/tunvale-list/list_history.txt" "$work/list.keep" 2>/dev/null || true
                read -r ms kb < <(measure "$work/tunvale-list/tunvale")
                cp "$work/list.keep" "$work/tunvale-list/list_history.txt" ;;
            bare) read -r ms kb < <(measure "$work/bare") ;;
            audacious) read -r ms kb < <(measure audacious) ;;
        esac
        start[$p]+="$ms "
        rss[$p]+="$kb "
    done
done

echo "trials: $trials"
for p in "${programs[@]}"; do
    printf '%-12s start to window %6s ms   RSS after 5 s %7.1f MB\n' "$p" \
        "$(tr ' ' '\n' <<<"${start[$p]}" | grep . | median)" \
        "$(tr ' ' '\n' <<<"${rss[$p]}" | grep . | median | awk '{print $1 / 1024}')"
done
ratio() { # program anchor series
    paste <(tr ' ' '\n' <<<"$3" | grep .) <(tr ' ' '\n' <<<"$4" | grep .) \
        | awk '{print $1 / $2}' | median
}
for anchor in "${programs[@]:1}"; do
    [ "$anchor" = tunvale-list ] && continue
    echo "tunvale/$anchor: start $(ratio tunvale "$anchor" "${start[tunvale]}" "${start[$anchor]}")x," \
         "RSS $(ratio tunvale "$anchor" "${rss[tunvale]}" "${rss[$anchor]}")x (medians of per-turn ratios)"
done
echo "tunvale-list/tunvale: start" \
     "$(ratio tunvale-list tunvale "${start[tunvale-list]}" "${start[tunvale]}")x" \
     "(medians of per-turn ratios)"
