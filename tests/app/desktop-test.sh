#!/usr/bin/env bash
# Runs the desktop test binary on a virtual 1366 x 768 X display under the
# openbox window manager, with the C locale (Tunvale speaks Chinese anyway):
#   desktop-test.sh TEST_BINARY [gtest arguments...]
# TUNVALE_TEST_SCREEN names another screen ("1024x768x24"); with
# TUNVALE_TEST_TRAY=1 a tray host (trayer) runs beside openbox.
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
    trayer_pid=
    if [ "${TUNVALE_TEST_TRAY:-}" = 1 ]; then
        trayer --edge bottom --align right --widthtype pixel --width 160 \
               --heighttype pixel --height 32 --SetDockType true --transparent false \
               >/dev/null 2>&1 &
        trayer_pid=$!
    fi
    # The test waits for the window manager itself (_NET_SUPPORTING_WM_CHECK).
    LANG=C LC_ALL=C LANGUAGE= QT_QPA_PLATFORM=xcb DBUS_SESSION_BUS_ADDRESS= \
        "$binary" "$@"
    status=$?
    kill "$openbox_pid" $trayer_pid 2>/dev/null
    wait "$openbox_pid" $trayer_pid 2>/dev/null
    exit "$status"
fi

binary=${1:?usage: desktop-test.sh TEST_BINARY [gtest arguments...]}
shift
size=${TUNVALE_TEST_SCREEN:-1366x768x24}
tools=(openbox xdotool xprop)
[ "${TUNVALE_TEST_TRAY:-}" = 1 ] && tools+=(trayer)
need_virtual_display "desktop test" "$size" "${tools[@]}"
screen=(-s "-screen 0 $size -nolisten tcp")
exec xvfb-run -a "${screen[@]}" bash "$0" --inside "$binary" "$@"
