#!/usr/bin/env bash
# Runs the tray test binary on a virtual X display with a tray host:
#   tray-test.sh TEST_BINARY [gtest arguments...]
# Exits 0 with a "tray test skipped:" line when no virtual display can run here.
set -u
source "$(dirname "${BASH_SOURCE[0]}")/../support/desktop-folders.sh"

if [ "${1:-}" = "--inside" ]; then
    shift
    binary=$1
    shift
    use_temp_desktop_folders tray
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
need_virtual_display "tray test" 1024x768x24 trayer xdotool
screen=(-s "-screen 0 1024x768x24 -nolisten tcp")
exec xvfb-run -a "${screen[@]}" bash "$0" --inside "$binary" "$@"
