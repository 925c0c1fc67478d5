#!/usr/bin/env bash
# Configures and builds Tunvale into build/ (the program folder is build/program).
# Arguments name the targets to build; without any, everything (tests included).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc 2>/dev/null || echo 2)
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
targets=()
for target in "$@"; do targets+=(--target "$target"); done
cmake --build "$root/build" -j "$jobs" "${targets[@]}"
