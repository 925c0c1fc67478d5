#!/usr/bin/env bash
# Runs a test binary inside a session bus of its own:
#   bus-test.sh TEST_BINARY [gtest arguments...]
# Exits 0 with a "bus test skipped:" line when dbus-run-session is missing.
set -u
binary=${1:?usage: bus-test.sh TEST_BINARY [gtest arguments...]}
shift
if ! command -v dbus-run-session >/dev/null 2>&1; then
    echo "bus test skipped: dbus-run-session is not installed (Debian package dbus)"
    exit 0
fi
exec dbus-run-session -- "$binary" "$@" 2> >(grep -v "Failed to set fd limit" >&2)
