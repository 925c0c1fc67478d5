#!/usr/bin/env bash
# Runs the desktop lyric's window test binary on a virtual X display of the
# given size under the openbox window manager:
#   desktoplyric-test.sh WIDTHxHEIGHT TEST_BINARY [gtest arguments...]
# Exits 0 with a "desktop test skipped:" line when no virtual display can run.
set -u
source "$(dirname "${BASH_SOURCE[0]}")/../support/desktop-folders.sh"

if [ "${1:-}" = "--inside" ]; then
    shift
    binary=$1
    shift
    use_temp_desktop_folders lyric
    openbox >/dev/null 2>&1 &
    openbox_pid=$!
    # A compositor, where one is installed, shows the translucent window as
    # a desktop would; the checks do not need it.
    compositor_pid=
    if [ -n "${TUNVALE_SCREENSHOTS:-}" ] && command -v xcompmgr >/dev/null 2>&1; then
        xcompmgr >/dev/null 2>&1 &
        compositor_pid=$!
    fi
    QT_QPA_PLATFORM=xcb DBUS_SESSION_BUS_ADDRESS= "$binary" "$@"
    status=$?
    [ -n "$compositor_pid" ] && kill "$compositor_pid" 2>/dev/null
    kill "$openbox_pid" 2>/dev/null
    wait 2>/dev/null
    exit "$status"
fi

size=${1:?usage: desktoplyric-test.sh WIDTHxHEIGHT TEST_BINARY [gtest arguments...]}
binary=${2:?usage: desktoplyric-test.sh WIDTHxHEIGHT TEST_BINARY [gtest arguments...]}
shift 2
need_virtual_display "desktop test" "${size}x24" openbox xdotool xprop
exec xvfb-run -a -s "-screen 0 ${size}x24 -nolisten tcp" bash "$0" --inside "$binary" "$@"
