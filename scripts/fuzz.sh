#!/usr/bin/env bash
# Builds the libFuzzer targets in fuzz/ with clang (in build-fuzz/, a build of
# their own) and runs each for a bounded time, one after the other, starting
# from the seeds in fuzz/corpus/<target>/. Not part of the test command.
#
#   scripts/fuzz.sh [--seconds N] [--jobs N] [target...]
#
# --seconds N  how long each target runs (default 60)
# --jobs N     parallel compile jobs for the build (default 6)
# target       run only these (names as in fuzz/CMakeLists.txt: resultparser,
#              lyricscanner, lrctags, chartparser, bodymarkup, gridfile,
#              inifile, requesthistory, m3u, pls)
#
# An input is a fault when it crashes, trips a sanitizer, leaks, takes over
# 1 s (inputs up to 1 MB) or makes the process grow past 2 GB. The input is
# kept in build-fuzz/findings/<target>/; the script ends with status 1 when
# any target found one. Inputs that add coverage are kept in
# build-fuzz/corpus/<target>/ (copy the good ones to fuzz/corpus/ by hand).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=60
jobs=6
targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds="$2"; shift 2 ;;
    --seconds=*) seconds="${1#*=}"; shift ;;
    --jobs) jobs="$2"; shift 2 ;;
    --jobs=*) jobs="${1#*=}"; shift ;;
    -h|--help) sed -n '2,18p' "$0"; exit 0 ;;
    -*) echo "fuzz.sh: unknown option $1" >&2; exit 2 ;;
    *) targets+=("$1"); shift ;;
  esac
done
case "$seconds" in ''|*[!0-9]*) echo "fuzz.sh: --seconds needs a whole number" >&2; exit 2 ;; esac

build="$root/build-fuzz"
cmake -S "$root/fuzz" -B "$build" -DCMAKE_CXX_COMPILER=clang++ >/dev/null
cmake --build "$build" -j "$jobs" >/dev/null

if [ ${#targets[@]} -eq 0 ]; then
  for dir in "$root"/fuzz/corpus/*/; do targets+=("$(basename "$dir")"); done
fi

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:allocator_may_return_null=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
summary=()
failed=0
for target in "${targets[@]}"; do
  binary="$build/fuzz_$target"
  if [ ! -x "$binary" ]; then
    echo "fuzz.sh: no target $target" >&2; exit 2
  fi
  corpus="$build/corpus/$target"
  findings="$build/findings/$target"
  log="$build/logs/$target.log"
  mkdir -p "$corpus" "$findings" "$(dirname "$log")"
  echo "== $target: ${seconds} s" >&2
  status=0
  "$binary" -max_total_time="$seconds" -timeout=1 -max_len=1048576 -rss_limit_mb=2048 \
            -malloc_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$findings/" \
            "$corpus" "$root/fuzz/corpus/$target" >"$log" 2>&1 || status=$?
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1 | cut -d' ' -f2 || true)
  if [ "$status" -eq 0 ]; then
    summary+=("$(printf '%-15s ok      %10s runs  coverage %s' "$target" "${runs:-?}" "${cov:-?}")")
  else
    failed=1
    what=$(grep -m1 -oE 'ERROR: (libFuzzer|AddressSanitizer|LeakSanitizer): [a-z-]+|runtime error|ALARM: working on the last Unit|out-of-memory' "$log" || echo "status $status")
    input=$(sed -n 's/.*Test unit written to //p' "$log" | tail -n 1)
    summary+=("$(printf '%-15s FOUND   %s: %s (log %s)' "$target" "$what" "${input:-?}" "$log")")
  fi
done

echo
for line in "${summary[@]}"; do echo "$line"; done
exit "$failed"
