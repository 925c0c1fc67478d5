#!/usr/bin/env bash
# End-to-end test: a playlist file with one title on the command line. Tunvale
# must search the site, fetch the song and play it (libmpv writes the sound to
# a raw file through ao=pcm); after SIGTERM it must have saved the playlist
# with the address that played and the play history.
#
#   scripts/e2e-request-test.sh [BUILD_DIR]        (default: the build folder of the tree)
#
# The site sends media no faster than they play (--paced): libmpv's pcm output
# decodes a whole song in milliseconds, and Tunvale only remembers an address
# that it has seen playing.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/e2e-lib.sh"

title="晨光小调"          # a 5 s MP3 of the demo library
media_path=$(site_media_path "$title")
check "the site names the song" test -n "$media_path"
seconds=$(song_seconds 01-chenguang.mp3)
write_playlist "$tmp/req.tvp" 1 "1,0,$title"

# The one-row list loops, and each play ends at the song's own end, after
# which the pcm output opens its file anew: so the sound goes into one raw
# file that every play appends to.
e2e_mpv_options="ao=pcm,ao-pcm-file=$tmp/out.raw,ao-pcm-append=yes,ao-pcm-waveheader=no"
e2e_mpv_options+=",audio-format=s16,audio-channels=stereo,audio-samplerate=44100"
raw_value() {
  sox -t raw -r 44100 -e signed -b 16 -c 2 "$tmp/out.raw" -n stat 2>&1 \
    | awk -F: -v key="$1" '$1 ~ key { gsub(/ /, "", $2); print $2 }'
}
# At least one whole play, and sound in it.
raw_sound_ok() {
  [ -s "$tmp/out.raw" ] || return 1
  local length rms
  length=$(raw_value "Length")
  rms=$(raw_value "RMS +amplitude")
  echo "    out.raw: ${length:-?} s (song ${seconds:-?} s), RMS amplitude ${rms:-?}"
  awk -v l="${length:-0}" -v s="${seconds:-0}" -v r="${rms:-0}" \
    'BEGIN { exit !(s > 0 && l >= s - 1.0 && r >= 0.01) }'
}

# --- the run -----------------------------------------------------------------
start_tunvale "$tmp/req.tvp"
check "Tunvale asks the site's search address" wait_for 30 logged "GET $search_path"
check "Tunvale fetches the song's media file" wait_for 30 logged "GET $media_path "
running && sleep 8
check "Tunvale is still running after the song" running
stop_all

# --- what it left ------------------------------------------------------------
check "site log holds the search address with the word" \
  grep -sqE "^GET /m\?f=ms&tn=baidump3&ct=134217728&lf=&rn=&word=[^ ]+&lm=-1 200$" "$tmp/site.log"
check "site log holds a /media/ request" \
  grep -sqE "^GET /media/[0-9a-f]{12}\.[a-z0-9]+ 20[06]$" "$tmp/site.log"
check "the sound holds at least one whole play of the song" raw_sound_ok
check "list_history.txt remembers the media address in column 4" \
  grep -sqaxF -e "4,0,http://$host$media_path" -e "4,0,http://$host$media_path"$'\r' \
    "$program/list_history.txt"
check "HistoryList.txt exists" test -f "$program/HistoryList.txt"

finish
