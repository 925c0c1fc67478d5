#!/usr/bin/env bash
# Runs the tray test binary on a virtual X display with a tray host:
#   tray-test.sh TEST_BINARY [gtest arguments...]
# Exits 0 with a "tray test skipped:" line when no virtual display can run here.
set -u

if [ "${1:-}" = "--inside" ]; then
    shift
    binary=$1
    shift
    # trayer gets desktop folders of its own, as the test binary makes for
    # itself, so that nothing run here writes the user's settings.
    desktop=$(mktemp -d "${TMPDIR:-/tmp}/tunvale-tray-desktop.XXXXXX") || exit 1
    trap 'rm -rf "$desktop"' EXIT
    mkdir "$desktop/config" "$desktop/data" "$desktop/cache"
    export XDG_CONFIG_HOME=$desktop/config XDG_DATA_HOME=$desktop/data
    export XDG_CACHE_HOME=$desktop/cache
    if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
        mkdir -m 700 "$desktop/runtime"
        export XDG_RUNTIME_DIR=$desktop/runtime
    fi
    trayer --edge bottom --align right --widthtype pixel --width 160 \
           --heighttype pixel --height 32 --SetDockType true --transparent false \
           >/dev/null 2>&1 &
    trayer_pid=$!
    # The icon goes to trayer through XEmbed; a session bus of the caller could
    # send it elsewhere.
    QT_QPA_PLATFORM=xcb DBUS_SESSION_BUS_ADDRESS= "$binary" "$@"
    status=$?
    kill "$trayer_pid" 2>/dev/null
    wait "$trayer_pid" 2>/dev/null
    exit "$status"
fi

binary=${1:?usage: tray-test.sh TEST_BINARY [gtest arguments...]}
shift
for tool in xvfb-run Xvfb xauth trayer xdotool; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "tray test skipped: $tool is not installed"
        exit 0
    fi
done
screen=(-s "-screen 0 1024x768x24 -nolisten tcp")
if ! xvfb-run -a "${screen[@]}" true >/dev/null 2>&1; then
    echo "tray test skipped: Xvfb cannot start here"
    exit 0
fi
exec xvfb-run -a "${screen[@]}" bash "$0" --inside "$binary" "$@"
