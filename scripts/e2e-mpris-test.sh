#!/usr/bin/env bash
# End-to-end test of Tunvale on the session bus (MPRIS 2): the real program
# under Xvfb, inside a session bus of its own, driven by playerctl and
# dbus-send the way the desktop's media keys and panel widgets drive it, with
# a listener recording PropertiesChanged.
#
#   scripts/e2e-mpris-test.sh [BUILD_DIR]
set -uo pipefail

E2E_ARGS=("$@")
source "$(dirname "${BASH_SOURCE[0]}")/e2e-dbus.sh" dbus-monitor dbus-send playerctl
source "$(dirname "${BASH_SOURCE[0]}")/e2e-lib.sh"

# Song addresses are the site's to choose; ask it for them.
media1=$(site_media_path "晨光小调")
media2=$(site_media_path "海边的风")
media3=$(site_media_path "Blue Lanterns")

first="海边的风"          # 4 s MP3
second="Blue Lanterns"   # 5 s MP3
write_playlist "$program/list_history.txt" 2 "1,0,$first" "4,0,http://$host${media2}" \
  "1,1,$second" "4,1,http://$host${media3}"

monitor_pid=""
dbus-monitor --session "type='signal',interface='org.freedesktop.DBus.Properties',\
member='PropertiesChanged',path='/org/mpris/MediaPlayer2'" >"$tmp/signals.log" 2>&1 &
monitor_pid=$!
trap 'kill "$monitor_pid" 2>/dev/null; cleanup' EXIT

e2e_mpv_options="ao=null"
start_tunvale

pc() { playerctl --player=tunvale "$@" 2>/dev/null; }
status_is() { [ "$(pc status)" = "$1" ]; }
title_is() { [ "$(pc metadata xesam:title)" = "$1" ]; }
url_is() { [ "$(pc metadata xesam:url)" = "$1" ]; }
# The length in microseconds, within 0.5 s of the file's own.
length_ok() {
  local length want
  length=$(pc metadata mpris:length) || return 1
  want=$(song_seconds "$1")
  awk -v l="${length:-0}" -v w="$want" 'BEGIN { d = l / 1e6 - w; if (d < 0) d = -d;
                                                 exit !(l > 0 && d < 0.5) }'
}
position_near() { # seconds
  awk -v p="$(pc position)" -v w="$1" 'BEGIN { d = p - w; if (d < 0) d = -d; exit !(d < 0.6) }'
}
volume_is() {
  awk -v v="$(pc volume)" -v w="$1" 'BEGIN { d = v - w; exit !(d < 0.001 && d > -0.001) }'
}
signalled() { # property value: a PropertiesChanged that carries them
  grep -A3 "string \"$1\"" "$tmp/signals.log" | grep -qF "$2"
}

check "Tunvale appears on the bus as a stopped player" wait_for 20 status_is Stopped
check "playerctl finds it as tunvale" bash -c 'playerctl --list-all | grep -qx tunvale'
identity=$(dbus-send --session --print-reply --dest=org.mpris.MediaPlayer2.tunvale \
  /org/mpris/MediaPlayer2 org.freedesktop.DBus.Properties.Get \
  string:org.mpris.MediaPlayer2 string:Identity 2>&1)
check "Identity is Tunvale" grep -qF '"Tunvale"' <<<"$identity"

# next from outside the playlist starts it at row 0.
pc next
check "next plays the first song" wait_for 10 status_is Playing
pc pause
check "pause pauses it" wait_for 5 status_is Paused
check "the title is the playing title" title_is "$first"
check "the address is the remembered one" url_is "http://$host${media2}"
check "the length is the song's" length_ok 02-haibian.mp3
check "PropertiesChanged said Playing when the song started" \
  wait_for 5 signalled PlaybackStatus '"Playing"'
check "PropertiesChanged said Paused" wait_for 5 signalled PlaybackStatus '"Paused"'
titled() { grep -A1 'string "xesam:title"' "$tmp/signals.log" | grep -qF "string \"$1\""; }
check "PropertiesChanged carried the new title" wait_for 5 titled "$first"

pc position 2
check "position 2 seeks there" wait_for 5 position_near 2
pc volume 0.3
check "volume 0.3 is read back" wait_for 5 volume_is 0.3
check "PropertiesChanged carried the volume" wait_for 5 signalled Volume "double 0.3"

pc play
check "play resumes" wait_for 5 status_is Playing
pc next
check "next plays the second song" wait_for 10 title_is "$second"
pc pause
check "the second song plays at its remembered address" url_is "http://$host${media3}"
pc previous
check "previous goes back to the first song" wait_for 10 title_is "$first"
pc stop
check "stop stops" wait_for 5 status_is Stopped

pc open "http://$host${media1}"
check "open plays the address" wait_for 10 url_is "http://$host${media1}"
check "the opened song plays" wait_for 10 status_is Playing
pc open "javascript:alert(1)"
sleep 0.5
check "an address of another scheme is refused" url_is "http://$host${media1}"

dbus-send --session --type=method_call --dest=org.mpris.MediaPlayer2.tunvale \
  /org/mpris/MediaPlayer2 org.mpris.MediaPlayer2.Quit
check "Quit ends Tunvale" wait_for 15 ended
check "Quit ran the closing saves" \
  grep -sqaE "^1,1,$second"$'\r'"?$" "$program/list_history.txt"
app_pid=""
stop_process "$site_pid"
site_pid=""

finish
