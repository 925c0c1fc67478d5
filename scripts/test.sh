#!/usr/bin/env bash
# Sets up everything on a fresh Debian 12 machine, then builds Tunvale and runs
# all of its tests (unit, loopback, window and end-to-end) through CTest.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" --test
"$root/scripts/build.sh"
jobs=$(nproc 2>/dev/null || echo 2)
cd "$root/build"
ctest --output-on-failure -j "$jobs" --timeout 600
