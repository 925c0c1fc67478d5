#!/usr/bin/env bash
# Runs the desktop test binary on a virtual 1366 x 768 X display under the
# openbox window manager, with the C locale (Tunvale speaks Chinese anyway):
#   desktop-test.sh TEST_BINARY [gtest arguments...]
# Exits 0 with a "desktop test skipped:" line when no virtual display can run.
set -u
source "$(dirname "${BASH_SOURCE[0]}")/../support/desktop-folders.sh"

if [ "${1:-}" = "--inside" ]; then
    shift
    binary=$1
    shift
    use_temp_desktop_folders openbox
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
need_virtual_display "desktop test" 1366x768x24 openbox xdotool xprop
screen=(-s "-screen 0 1366x768x24 -nolisten tcp")
exec xvfb-run -a "${screen[@]}" bash "$0" --inside "$binary" "$@"
