#!/usr/bin/env bash
# Shared steps of Tunvale's end-to-end tests: sourced by scripts/e2e-*.sh.
# Each test runs Tunvale's real program folder against tunvale-site on a free
# loopback port under Xvfb, prints one PASS or FAIL line per check and a
# closing "N passed, N failed", and exits non-zero when a check failed. It
# exits 0 with a SKIP line only when Xvfb cannot be started.
# TUNVALE_E2E_KEEP=1 keeps the temporary folder.

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(dirname "$here")
build=$(cd "${1:-$repo/build}" 2>/dev/null && pwd) || build=${1:-$repo/build}
e2e_script=$(cd "$(dirname "$0")" && pwd)/$(basename "$0")

# Re-run inside a fresh X server unless this already is that run.
if [ -z "${TUNVALE_E2E_UNDER_XVFB:-}" ]; then
  if ! command -v xvfb-run >/dev/null 2>&1; then
    echo "SKIP: xvfb-run is not installed (Debian package xvfb); end-to-end test not run"
    exit 0
  fi
  if ! xvfb-run -a -s "-nolisten tcp" true >/dev/null 2>&1; then
    echo "SKIP: Xvfb cannot start here; end-to-end test not run"
    exit 0
  fi
  TUNVALE_E2E_UNDER_XVFB=1 exec xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" \
    bash "$e2e_script" "$build"
fi

search_path="/m?f=ms&tn=baidump3&ct=134217728&lf=&rn=&word="

passed=0
failed=0
site_pid=""
app_pid=""
tmp=$(mktemp -d "${TMPDIR:-/tmp}/tunvale-e2e.XXXXXX")

stop_process() { # pid: SIGTERM, then SIGKILL after 5 s
  local pid=$1 i
  [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null || return 0
  kill -TERM "$pid" 2>/dev/null
  for i in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
}

cleanup() {
  stop_process "$app_pid"
  stop_process "$site_pid"
  if [ "${TUNVALE_E2E_KEEP:-}" = 1 ] || [ "$failed" -gt 0 ]; then
    echo "logs and files kept in $tmp"
  else
    rm -rf "$tmp"
  fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

check() { # description, then a command that succeeds when the check holds
  local what=$1
  shift
  if "$@"; then
    passed=$((passed + 1))
    echo "PASS: $what"
  else
    failed=$((failed + 1))
    echo "FAIL: $what"
  fi
}

finish() {
  if [ "$failed" -gt 0 ]; then
    echo "--- site log (last lines)"
    tail -n 20 "$tmp/site.log" 2>/dev/null
    echo "--- tunvale output (last lines)"
    tail -n 20 "$tmp/tunvale.log" 2>/dev/null
  fi
  echo "$passed passed, $failed failed"
  [ "$failed" -eq 0 ]
  exit
}

wait_for() { # seconds, then a command; also gives up when Tunvale has ended
  local limit=$(($1 * 10)) i
  shift
  for i in $(seq "$limit"); do
    "$@" && return 0
    [ -n "$app_pid" ] && ! kill -0 "$app_pid" 2>/dev/null && { "$@"; return; }
    sleep 0.1
  done
  return 1
}

logged() { grep -qF -- "$1" "$tmp/site.log"; }

# --- preparation -----------------------------------------------------------
program="$tmp/program"
check "program folder $build/program holds tunvale and tunvale-site" \
  test -x "$build/program/tunvale" -a -x "$build/program/tunvale-site"
[ "$failed" -eq 0 ] || finish
# The program's own files only: what Tunvale keeps in its folder (from a run
# of the built program) belongs to that run, not to this test.
mkdir -p "$program"
for f in tunvale tunvale-site tunvale-webview.so skin; do
  [ -e "$build/program/$f" ] && cp -a "$build/program/$f" "$program/"
done

check "demo library made" "$here/make-demo-library.sh" "$tmp/library"
[ "$failed" -eq 0 ] || finish

"$program/tunvale-site" --library "$tmp/library" --listen 127.0.0.1:0 --paced 2>"$tmp/site.log" &
site_pid=$!
port=""
started() { port=$(grep -o 'listening on http://127\.0\.0\.1:[0-9]*' "$tmp/site.log" | grep -o '[0-9]*$'); [ -n "$port" ]; }
check "tunvale-site listens on a free port" wait_for 10 started
[ "$failed" -eq 0 ] || finish
host="127.0.0.1:$port"

# site_media_path TITLE: the first "/media/ID.EXT" path the site's own search
# page gives for TITLE. Song ids are the site's to choose, so the tests ask it
# instead of assuming them. It asks on "/zsmp3", so that the log's "/m?"
# searches stay Tunvale's own.
site_media_path() {
  local word
  word=$(printf '%s' "$1" | iconv -f UTF-8 -t GBK | od -An -v -tx1 | tr -d ' \n' |
    sed 's/../%&/g' | tr a-f A-F)
  curl -sf --max-time 10 "http://$host/zsmp3?word=${word}" |
    grep -ao '/media/[0-9a-f]*\.[a-z0-9]*' | head -n 1
}

# Settings the way Tunvale keeps them: GBK text, CR LF lines.
printf '[站点]\r\n搜索站点=%s\r\n排行站点=%s\r\n' "$host" "$host" \
  | iconv -f UTF-8 -t GBK >"$program/tvl.ini"

# Starts Tunvale from the copied program folder with its own HOME and XDG
# folders (the user's file association stays untouched) and the sound going
# to $tmp/out.wav (or the player options in e2e_mpv_options).
start_tunvale() {
  mkdir -p "$tmp/home/.config" "$tmp/home/.local/share" "$tmp/runtime"
  chmod 700 "$tmp/runtime"
  (
    cd "$tmp" || exit 1
    exec env HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/home/.config" \
      XDG_DATA_HOME="$tmp/home/.local/share" XDG_RUNTIME_DIR="$tmp/runtime" \
      LANG="${LANG:-C.UTF-8}" \
      TUNVALE_MPV_OPTIONS="${e2e_mpv_options:-ao=pcm,ao-pcm-file=$tmp/out.wav}" \
      "$program/tunvale" "$@"
  ) >"$tmp/tunvale.log" 2>&1 &
  app_pid=$!
}

running() { kill -0 "$app_pid" 2>/dev/null; }
ended() { ! running; }

# Sends SIGTERM, checks that Tunvale ends, then stops the site.
stop_all() {
  kill -TERM "$app_pid" 2>/dev/null
  check "Tunvale ends after SIGTERM" wait_for 15 ended
  stop_process "$app_pid"
  app_pid=""
  stop_process "$site_pid"
  site_pid=""
}

# The playlist file format: GBK text, CR LF lines; arguments are cell lines.
write_playlist() { # file rows cell-line...
  local file=$1 rows=$2
  shift 2
  { printf '5,%s\r\ncw 0,21\r\ncw 1,157\r\ncw 2,42\r\ncw 3,100\r\ncw 4,27\r\n' "$rows"
    printf '%s\r\n' "$@"; } | iconv -f UTF-8 -t GBK >"$file"
}

song_seconds() { ffprobe -v error -show_entries format=duration -of csv=p=0 "$tmp/library/$1"; }

stat_value() { sox "$tmp/out.wav" -n stat 2>&1 | awk -F: -v key="$1" '$1 ~ key { gsub(/ /, "", $2); print $2 }'; }
sound_ok() {
  [ -s "$tmp/out.wav" ] || return 1
  local length rms
  length=$(stat_value "Length")
  rms=$(stat_value "RMS +amplitude")
  echo "    out.wav: ${length:-?} s (song ${seconds:-?} s), RMS amplitude ${rms:-?}"
  # The playlist loops by default, so the song may have played more than once
  # into the same file: accept a whole number of plays.
  awk -v l="${length:-0}" -v s="${seconds:-0}" -v r="${rms:-0}" \
    'BEGIN { if (s <= 0) exit 1; k = int(l / s + 0.5); d = l - k * s; if (d < 0) d = -d;
             exit !(k >= 1 && d <= 1.0 && r >= 0.01) }'
}
