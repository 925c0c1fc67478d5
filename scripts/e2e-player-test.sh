#!/usr/bin/env bash
# End-to-end test of when the player loads: started with nothing to play,
# Tunvale checks the player in a child process and maps no libmpv; a request
# typed into the request box loads it and plays the song. Started with a
# player library that does not exist (TUNVALE_MPV_LIBRARY), it gives the
# missing-player message at start, still without mapping libmpv.
#
#   scripts/e2e-player-test.sh [BUILD_DIR]
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/e2e-lib.sh"

title="Blue Lanterns"     # a 5 s MP3 of the demo library; xdotool types Latin text reliably
media_path=$(site_media_path "$title")
check "the site names the song" test -n "$media_path"
seconds=$(song_seconds 03-blue-lanterns.mp3)
export TUNVALE_TRACE=1

said() { grep -qF -- "$1" "$tmp/tunvale.log"; }
mpv_mapped() { grep -q 'libmpv' "/proc/$app_pid/maps" 2>/dev/null; }
no_mpv_mapped() { [ -r "/proc/$app_pid/maps" ] && ! mpv_mapped; }
window=""
shown() { window=$(xdotool search --onlyvisible --pid "$app_pid" 2>/dev/null | head -n 1); [ -n "$window" ]; }
stop_tunvale() {
  kill -TERM "$app_pid" 2>/dev/null
  check "Tunvale ends after SIGTERM" wait_for 15 ended
  stop_process "$app_pid"
  app_pid=""
}

# --- nothing done, then a typed request --------------------------------------
start_tunvale
check "the main window shows" wait_for 30 shown
check "the child process finds that the player can start" wait_for 30 said "[player] probe ok"
sleep 1
check "no libmpv is mapped while nothing was asked of the player" no_mpv_mapped
check "no missing-player message" bash -c "! grep -qF '[message]' '$tmp/tunvale.log'"
xdotool windowfocus --sync "$window" 2>/dev/null || true
xdotool type --delay 40 "$title"
xdotool key Return
check "the first input loads libmpv" wait_for 30 mpv_mapped
check "the typed request asks the site's search address" \
  wait_for 30 logged "GET ${search_path}Blue%20Lanterns&lm=-1"
check "the typed request fetches the song" wait_for 30 logged "GET $media_path "
check "the song plays to its end" wait_for 60 said "[player] state 1 播放完毕"
stop_tunvale
check "out.wav holds non-silent sound of the song's length" sound_ok

# --- a player library that does not exist ------------------------------------
: >"$tmp/tunvale.log"
TUNVALE_MPV_LIBRARY=libtunvale-missing.so.2 start_tunvale
check "the missing player is said at start" \
  wait_for 30 said "[message] 您的系统缺少某些文件，Tunvale需要安装Windows Media Player 9"
check "the child process names the missing library" said "libtunvale-missing.so.2"
check "libmpv is not mapped into Tunvale" no_mpv_mapped
stop_tunvale
stop_process "$site_pid"
site_pid=""

finish
