#!/usr/bin/env bash
# Runs the singer and album window's test binary on a virtual X display:
#   web-test.sh TEST_BINARY [gtest arguments...]
# Exits 0 with a "web test skipped:" line when no virtual display can run here.
set -u
binary=${1:?usage: web-test.sh TEST_BINARY [gtest arguments...]}
shift
for tool in xvfb-run Xvfb xauth; do
    if ! command -v "$tool" >/dev/null 2>&1; then
        echo "web test skipped: $tool is not installed"
        exit 0
    fi
done
screen=(-s "-screen 0 1024x768x24 -nolisten tcp")
if ! xvfb-run -a "${screen[@]}" true >/dev/null 2>&1; then
    echo "web test skipped: Xvfb cannot start here"
    exit 0
fi
# The test binary makes its own desktop folders; no session bus of the caller.
QT_QPA_PLATFORM=xcb DBUS_SESSION_BUS_ADDRESS= exec xvfb-run -a "${screen[@]}" "$binary" "$@"
