#!/usr/bin/env bash
# The installed program: installs the build into a DESTDIR and runs Tunvale
# from there, under Xvfb, as a user with a fresh HOME whose ~/Music holds two
# generated songs. Checks that Tunvale starts its own site on that folder
# (and ends it however Tunvale ends), uses a site that listens already, leaves
# another server on its port alone, starts the site again after it crashed,
# and keeps tvl.ini and the lists in the XDG folders only.
#
#   tests/install/install-test.sh BUILD_DIR
#
# Prints one PASS or FAIL line per check and "N passed, N failed"; exits 0
# with a SKIP line only when Xvfb cannot start.
set -uo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
build=$(cd "${1:?usage: $0 BUILD_DIR}" && pwd)

if [ -z "${TUNVALE_INSTALL_UNDER_XVFB:-}" ]; then
  if ! command -v xvfb-run >/dev/null 2>&1 || ! xvfb-run -a -s "-nolisten tcp" true \
      >/dev/null 2>&1; then
    echo "SKIP: Xvfb cannot start here; installed-program test not run"
    exit 0
  fi
  TUNVALE_INSTALL_UNDER_XVFB=1 exec xvfb-run -a -s "-screen 0 1280x800x24 -nolisten tcp" \
    bash "$here/install-test.sh" "$build"
fi

passed=0
failed=0
app_pid=""
other_pid=""
tmp=$(mktemp -d "${TMPDIR:-/tmp}/tunvale-install.XXXXXX")
root="$tmp/root"
home="$tmp/home"

stop_pid() { # pid: SIGTERM, then SIGKILL after 5 s
  local pid=$1 i
  [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null || return 0
  kill -TERM "$pid" 2>/dev/null
  for i in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
  kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
}
# The sites started from this test's install, by their own process ids.
site_pids() { pgrep -f "^$root/usr/local/bin/tunvale-site " 2>/dev/null; }
cleanup() {
  stop_pid "$app_pid"
  stop_pid "$other_pid"
  local pid
  for pid in $(site_pids); do stop_pid "$pid"; done
  if [ "$failed" -gt 0 ] || [ "${TUNVALE_E2E_KEEP:-}" = 1 ]; then
    echo "logs and files kept in $tmp"
  else
    rm -rf "$tmp"
  fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

check() {
  local what=$1
  shift
  if "$@"; then passed=$((passed + 1)); echo "PASS: $what"
  else failed=$((failed + 1)); echo "FAIL: $what"; fi
}
finish() {
  if [ "$failed" -gt 0 ]; then
    echo "--- tunvale output (last lines)"
    tail -n 30 "$log" 2>/dev/null
  fi
  echo "$passed passed, $failed failed"
  [ "$failed" -eq 0 ]
  exit
}
wait_for() { # seconds, then a command
  local i
  for i in $(seq $(($1 * 10))); do "$2" "${@:3}" && return 0; sleep 0.1; done
  return 1
}
traced() { grep -qF -- "$1" "$log"; }
traced_count() { grep -cF -- "$1" "$log"; }
running() { kill -0 "$app_pid" 2>/dev/null; }
ended() { ! running; }
no_site() { [ -z "$(site_pids)" ]; }
free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0))
print(s.getsockname()[1])'
}

# --- the install --------------------------------------------------------------
check "cmake --install into a DESTDIR" \
  env DESTDIR="$root" cmake --install "$build" --prefix /usr/local >"$tmp/install.log" 2>&1
bin="$root/usr/local/bin"
check "the two programs are in bin" test -x "$bin/tunvale" -a -x "$bin/tunvale-site"
check "the web view module and the skins are installed" \
  test -f "$root/usr/local/lib/tunvale/tunvale-webview.so" \
    -a -f "$root/usr/local/share/tunvale/skin/default.skn"
check "the demo library is installed" \
  test -f "$root/usr/local/share/tunvale/demo-library/charts.txt"
[ "$failed" -eq 0 ] || finish
touch "$tmp/installed.stamp"
sleep 1

# The user: a fresh HOME, ~/Music with two generated songs.
mkdir -p "$home/Music" "$tmp/runtime"
chmod 700 "$tmp/runtime"
song() { # file title seconds frequency
  ffmpeg -v error -f lavfi -i "sine=frequency=$4:duration=$3" -ac 2 \
    -metadata title="$2" -metadata artist="Test Singer" -metadata album="Test Album" \
    "$home/Music/$1"
}
check "two songs in ~/Music" song alpha.mp3 "Alpha Song" 4 440
song beta.mp3 "Beta Song" 4 523
port=$(free_port)
host="127.0.0.1:$port"
mkdir -p "$home/.config/tunvale"
printf '[站点]\r\n搜索站点=%s\r\n排行站点=%s\r\n' "$host" "$host" \
  | iconv -f UTF-8 -t GBK >"$home/.config/tunvale/tvl.ini"

runs=0
log="$tmp/tunvale.log"
start_tunvale() {
  runs=$((runs + 1))
  log="$tmp/tunvale-$runs.log"
  (
    cd "$tmp" || exit 1
    exec env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_STATE_HOME HOME="$home" \
      XDG_RUNTIME_DIR="$tmp/runtime" LANG=C.UTF-8 TUNVALE_TRACE=1 \
      TUNVALE_MPV_OPTIONS=ao=null DBUS_SESSION_BUS_ADDRESS=disabled: \
      "$bin/tunvale" "$@"
  ) >"$log" 2>&1 &
  app_pid=$!
}
close_tunvale() {
  kill -TERM "$app_pid" 2>/dev/null
  check "Tunvale ends after SIGTERM" wait_for 30 ended
  stop_pid "$app_pid"
  app_pid=""
}
child_site() { pgrep -P "$app_pid" -f tunvale-site 2>/dev/null | head -n 1; }
window=""
shown() {
  window=$(xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null | head -n 1)
  [ -n "$window" ]
}
type_request() {
  xdotool windowfocus --sync "$window" 2>/dev/null || true
  # The request box keeps the last request's text: replace it.
  xdotool key ctrl+a BackSpace
  xdotool type --delay 40 "$1"
  xdotool key Return
}
listening_line="[site] tunvale-site: listening on http://$host/"
played() { grep -qE "\[player\] state 3 .*http://$host/media/" "$log"; }

# --- a typed title ------------------------------------------------------------
start_tunvale
check "the trace names the installed program's folders" \
  wait_for 30 traced "[files] installed program in $bin/"
check "Tunvale starts its own site, which listens" wait_for 60 traced "$listening_line"
check "the site is Tunvale's child, on ~/Music" \
  bash -c "pgrep -a -P $app_pid -f tunvale-site | grep -qF -- '--library $home/Music'"
check "the status line counts the folder's songs" traced "[site] 音乐文件夹：2 首"
check "the main window shows" wait_for 60 shown
type_request "Alpha Song"
check "the typed title is searched on the own site" \
  wait_for 60 traced "[site] GET /m?f=ms&tn=baidump3&ct=134217728&lf=&rn=&word=Alpha%20Song"
check "the song plays from the own site" wait_for 60 played
close_tunvale
check "no tunvale-site is left after closing" wait_for 15 no_site

check "tvl.ini stays in ~/.config/tunvale" test -s "$home/.config/tunvale/tvl.ini"
for list in Song_history.txt list_history.txt HistoryList.txt; do
  check "$list is in ~/.local/share/tunvale" test -f "$home/.local/share/tunvale/$list"
done
stray=$(find "$home" -type f \( -name tvl.ini -o -name '*_history.txt' -o -name HistoryList.txt \
  -o -name list_replaced.txt \) -not -path "$home/.config/tunvale/*" \
  -not -path "$home/.local/share/tunvale/*")
check "no kept file anywhere else in HOME" test -z "$stray"
check "nothing written into the install" \
  test -z "$(find "$root" -newer "$tmp/installed.stamp" -print -quit)"
check "no per-user file association written" \
  test ! -e "$home/.local/share/applications/tunvale.desktop"

# --- a playlist on the command line --------------------------------------------
{ printf '5,1\r\ncw 0,21\r\ncw 1,157\r\ncw 2,42\r\ncw 3,100\r\ncw 4,27\r\n1,0,Beta Song\r\n'; } \
  >"$tmp/list.tvp"
start_tunvale "$tmp/list.tvp"
check "with a playlist: the own site starts" wait_for 60 traced "$listening_line"
check "with a playlist: its title is searched" \
  wait_for 60 traced "[site] GET /m?f=ms&tn=baidump3&ct=134217728&lf=&rn=&word=Beta%20Song"
check "with a playlist: the song plays" wait_for 60 played
close_tunvale
check "with a playlist: no tunvale-site is left" wait_for 15 no_site

# --- SIGKILL of Tunvale ---------------------------------------------------------
start_tunvale
check "before SIGKILL: the site listens" wait_for 60 traced "$listening_line"
site_pid=$(child_site)
kill -KILL "$app_pid"
wait "$app_pid" 2>/dev/null
app_pid=""
site_gone() { ! kill -0 "$site_pid" 2>/dev/null; }
check "SIGKILL of Tunvale leaves no site" wait_for 15 site_gone

# --- a crash of the site during a request -----------------------------------------
start_tunvale
check "before the crash: the site listens" wait_for 60 traced "$listening_line"
check "before the crash: the main window shows" wait_for 60 shown
first=$(child_site)
type_request "Alpha Song"
check "before the crash: the song plays" wait_for 60 played
kill -KILL "$first"
check "the site's end is said" wait_for 30 traced "[site] 本地站点意外退出，下次点歌时重新启动"
type_request "Beta Song"
restarted() { [ "$(traced_count "$listening_line")" -ge 2 ]; }
check "the next request starts the site again" wait_for 60 restarted
check "the request goes to the new site" \
  wait_for 60 traced "[site] GET /m?f=ms&tn=baidump3&ct=134217728&lf=&rn=&word=Beta%20Song"
second=$(child_site)
check "the new site is another process" test -n "$second" -a "$second" != "$first"
close_tunvale
check "after the crash: no tunvale-site is left" wait_for 15 no_site

# --- a Tunvale site that listens already ---------------------------------------------
"$bin/tunvale-site" --library "$home/Music" --listen "$host" 2>"$tmp/other.log" &
other_pid=$!
other_listens() { grep -qF "listening on" "$tmp/other.log"; }
check "a site of its own listens" wait_for 30 other_listens
start_tunvale
check "the main window shows beside a running site" wait_for 60 shown
type_request "Alpha Song"
check "the request goes to the running site" \
  wait_for 60 grep -qF "GET /m?f=ms&tn=baidump3&ct=134217728&lf=&rn=&word=Alpha%20Song" \
    "$tmp/other.log"
check "no own site is started" bash -c "! grep -qF '正在启动本地站点' '$log'"
close_tunvale
check "the running site is left running" kill -0 "$other_pid"
stop_pid "$other_pid"
other_pid=""

# --- another server on the port ---------------------------------------------------
python3 -m http.server --bind 127.0.0.1 --directory "$tmp" "$port" >/dev/null 2>&1 &
other_pid=$!
serving() { curl -sf -o /dev/null "http://$host/"; }
check "another server holds the port" wait_for 30 serving
start_tunvale
check "the taken port is said" \
  wait_for 60 traced "[site] 端口 $host 已被其他程序占用，Tunvale没有启动本地站点"
no_child_site() { [ -z "$(child_site)" ]; }
check "no site is started on a taken port" no_child_site
close_tunvale
check "the other server is left running" kill -0 "$other_pid"
stop_pid "$other_pid"
other_pid=""

finish
