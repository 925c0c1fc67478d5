#!/usr/bin/env bash
# Runs the desktop test binary on a virtual 1366 x 768 X display under the
# openbox window manager, with the C locale (Tunvale speaks Chinese anyway):
#   desktop-test.sh TEST_BINARY [gtest arguments...]
# Exits 0 with a "desktop test skipped:" line when no virtual display can run.
set -u

if [ "${1:-}" = "--inside" ]; then
    shift
    binary=$1
    shift
    # openbox gets desktop folders of its own, as the test binary makes for
    # itself, so that nothing run here reads or writes the user's settings.
    desktop=$(mktemp -d "${TMPDIR:-/tmp}/tunvale-openbox-desktop.XXXXXX") || exit 1
    trap 'rm -rf "$desktop"' EXIT
    mkdir "$desktop/config" "$desktop/data" "$desktop/cache"
    export XDG_CONFIG_HOME=$desktop/config XDG_DATA_HOME=$desktop/data
    export XDG_CACHE_HOME=$desktop/cache
    if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
        mkdir -m 700 "$desktop/runtime"
        export XDG_RUNTIME_DIR=$desktop/runtime
    fi
    openbox >/dev/null 2>&1 &
    openbox_pid=$!
    # The test waits for the window manager itself (_NET_SUPPORTING_WM_CHECK).
    LANG=C LC_ALL=C LANGUAGE= QT_QPA_PLATFORM=xcb DBUS_SESSION_BUS_ADDRESS= \
        "$binary" "$@"
    status=$?
    kill "$openbox_pid" 2>/dev/null
    wait "$openbox_pid" 2>/dev/null
    exit "$status"
fi

binary=${1:?usage: desktop-test.sh TEST_BINARY [gtest arguments...]}
shift
for tool in xvfb-run Xvfb xauth openbox xdotool xprop; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "desktop test skipped: $tool is not installed"
        exit 0
    fi
done
screen=(-s "-screen 0 1366x768x24 -nolisten tcp")
if ! xvfb-run -a "${screen[@]}" true >/dev/null 2>&1; then
    echo "desktop test skipped: Xvfb cannot start here"
    exit 0
fi
exec xvfb-run -a "${screen[@]}" bash "$0" --inside "$binary" "$@"
