#!/usr/bin/env bash
# End-to-end test of what survives a crash: Tunvale is killed (SIGKILL, no
# closing saves) one second after a song started; the playlist and the play
# history must hold it. Then resume: with "启动时继续上次播放" on in tvl.ini, a
# restart without a playlist plays the last song again when play is pressed
# (through the session bus, as a media key would).
#
#   scripts/e2e-killed-test.sh [BUILD_DIR]
set -uo pipefail

E2E_ARGS=("$@")
source "$(dirname "${BASH_SOURCE[0]}")/e2e-dbus.sh" playerctl
source "$(dirname "${BASH_SOURCE[0]}")/e2e-lib.sh"

# Song addresses are the site's to choose; ask it for them.
media2=$(site_media_path "海边的风")
media3=$(site_media_path "Blue Lanterns")

title="海边的风"          # 4 s MP3
write_playlist "$tmp/one.tvp" 1 "1,0,$title" "4,0,http://$host${media2}"
e2e_mpv_options="ao=null"

start_tunvale "$tmp/one.tvp"
check "the song is fetched" wait_for 30 logged "GET ${media2} "
sleep 1
kill -KILL "$app_pid"
wait "$app_pid" 2>/dev/null
app_pid=""
kept_title() { iconv -f GB18030 -t UTF-8 "$program/$1" | tr -d '\r' | grep -qxF "$2"; }
check "killed, list_history.txt holds the song" kept_title list_history.txt "1,0,$title"
check "killed, HistoryList.txt holds its entry" kept_title HistoryList.txt "0,0,$title"

# Resume: the option on, the last song as a closing leaves it.
printf '%s\r\n' "[程序参数]" "启动时继续上次播放=1" "[站点]" "搜索站点=$host" "排行站点=$host" \
  "[继续播放]" "歌名=Blue Lanterns" "地址=http://$host${media3}" "行=-1" "位置=2" |
  iconv -f UTF-8 -t GBK >"$program/tvl.ini"
start_tunvale
pc() { playerctl --player=tunvale "$@" 2>/dev/null; }
on_bus() { [ -n "$(pc status)" ]; }
check "Tunvale is on the bus" wait_for 20 on_bus
pc play
check "play resumes the last song" wait_for 10 logged "GET ${media3} "
later_than() { awk -v p="$(pc position)" -v w="$1" 'BEGIN { exit !(p >= w) }'; }
check "from where it stopped" wait_for 5 later_than 2
stop_all
ini_has() { iconv -f GB18030 -t UTF-8 "$program/tvl.ini" | tr -d '\r' | grep -qxF "$1"; }
check "the option stays on in tvl.ini" ini_has "启动时继续上次播放=1"

# With the option off, play plays nothing: there is no song to resume.
iconv -f GB18030 -t UTF-8 "$program/tvl.ini" | sed 's/^启动时继续上次播放=1/启动时继续上次播放=0/' |
  iconv -f UTF-8 -t GBK >"$tmp/ini" && mv "$tmp/ini" "$program/tvl.ini"
"$program/tunvale-site" --library "$tmp/library" --listen "$host" --paced 2>>"$tmp/site.log" &
site_pid=$!
requests_before=$(grep -c "GET /media/" "$tmp/site.log")
start_tunvale
check "Tunvale is on the bus again" wait_for 20 on_bus
pc play
sleep 2
no_new_media() { [ "$(grep -c "GET /media/" "$tmp/site.log")" -eq "$requests_before" ]; }
check "with the option off, play resumes nothing" no_new_media
stop_all
finish
