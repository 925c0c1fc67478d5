#!/usr/bin/env bash
# End-to-end test of Tunvale against its own local site, under Xvfb.
#
#   scripts/e2e-test.sh [BUILD_DIR]        (default: the build folder of the tree)
#
# Copies the program folder (BUILD_DIR/program) to a temporary folder, makes the
# demo library, starts tunvale-site on a free loopback port, points Tunvale at
# it through "tvl.ini", and starts Tunvale on a playlist file with one title.
# The site sends media no faster than they play (--paced): libmpv's pcm output
# decodes a whole song in milliseconds, and Tunvale only remembers an address
# that it has seen playing.
# Tunvale must search the site, fetch the song and play it (libmpv writes the
# sound to a WAV file through ao=pcm); after SIGTERM it must have saved the
# playlist with the address that played and the play history.
#
# Prints one PASS or FAIL line per check and a closing "N passed, N failed";
# exits non-zero when a check failed. Exits 0 with a SKIP line only when Xvfb
# cannot be started. TUNVALE_E2E_KEEP=1 keeps the temporary folder.
set -uo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo=$(dirname "$here")
build=$(cd "${1:-$repo/build}" 2>/dev/null && pwd) || build=${1:-$repo/build}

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
    bash "${BASH_SOURCE[0]}" "$build"
fi

title="晨光小调"          # a 5 s MP3 of the demo library, media id 1
media_path="/media/1.mp3"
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
cp -a "$build/program" "$program"

check "demo library made" "$here/make-demo-library.sh" "$tmp/library"
[ "$failed" -eq 0 ] || finish
seconds=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$tmp/library/01-chenguang.mp3")

"$program/tunvale-site" --library "$tmp/library" --listen 127.0.0.1:0 --paced 2>"$tmp/site.log" &
site_pid=$!
port=""
started() { port=$(grep -o 'listening on http://127\.0\.0\.1:[0-9]*' "$tmp/site.log" | grep -o '[0-9]*$'); [ -n "$port" ]; }
check "tunvale-site listens on a free port" wait_for 10 started
[ "$failed" -eq 0 ] || finish
host="127.0.0.1:$port"

# Settings and playlist the way Tunvale keeps them: GBK text, CR LF lines.
printf '[站点]\r\n搜索站点=%s\r\n排行站点=%s\r\n' "$host" "$host" \
  | iconv -f UTF-8 -t GBK >"$program/tvl.ini"
printf '5,1\r\ncw 0,21\r\ncw 1,157\r\ncw 2,42\r\ncw 3,100\r\ncw 4,27\r\n1,0,%s\r\n' "$title" \
  | iconv -f UTF-8 -t GBK >"$tmp/req.tvp"

# --- the run -----------------------------------------------------------------
mkdir -p "$tmp/home/.config" "$tmp/home/.local/share" "$tmp/runtime"
chmod 700 "$tmp/runtime"
(
  cd "$tmp" || exit 1
  exec env HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/home/.config" \
    XDG_DATA_HOME="$tmp/home/.local/share" XDG_RUNTIME_DIR="$tmp/runtime" \
    LANG="${LANG:-C.UTF-8}" \
    TUNVALE_MPV_OPTIONS="ao=pcm,ao-pcm-file=$tmp/out.wav" \
    "$program/tunvale" "$tmp/req.tvp"
) >"$tmp/tunvale.log" 2>&1 &
app_pid=$!

check "Tunvale asks the site's search address" wait_for 30 logged "GET $search_path"
check "Tunvale fetches the song's media file" wait_for 30 logged "GET $media_path "
running() { kill -0 "$app_pid" 2>/dev/null; }
running && sleep 8
check "Tunvale is still running after the song" running

kill -TERM "$app_pid" 2>/dev/null
ended() { ! running; }
check "Tunvale ends after SIGTERM" wait_for 15 ended
stop_process "$app_pid"
app_pid=""
stop_process "$site_pid"
site_pid=""

# --- what it left ------------------------------------------------------------
check "site log holds the search address with the word" \
  grep -sqE "^GET /m\?f=ms&tn=baidump3&ct=134217728&lf=&rn=&word=[^ ]+&lm=-1 200$" "$tmp/site.log"
check "site log holds a /media/ request" grep -sqE "^GET /media/[0-9]+\.[a-z0-9]+ 20[06]$" "$tmp/site.log"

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
check "out.wav holds non-silent sound of the song's length (once or looped)" sound_ok

check "list_history.txt remembers the media address in column 4" \
  grep -sqaE "^4,0,http://$host/media/1\.mp3"$'\r'"?$" "$program/list_history.txt"
check "HistoryList.txt exists" test -f "$program/HistoryList.txt"

finish
