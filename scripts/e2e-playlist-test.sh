#!/usr/bin/env bash
# End-to-end test of the playlist: a playlist file with two titles on the
# command line, the first with a remembered address, the second without.
# The first must play at once, without a search; when it ends, the second
# must be found through the search site and play; after SIGTERM the playlist
# must remember the address found and the play history hold both songs.
#
#   scripts/e2e-playlist-test.sh [BUILD_DIR]
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/e2e-lib.sh"

first="海边的风"           # 4 s MP3, remembered
second="Blue Lanterns"    # 5 s MP3, to be found
first_media=$(site_media_path "$first")
second_media=$(site_media_path "$second")
check "the site names both songs" test -n "$first_media" -a -n "$second_media"
write_playlist "$tmp/two.tvp" 2 "1,0,$first" "4,0,http://$host$first_media" "1,1,$second"

start_tunvale "$tmp/two.tvp"
check "the remembered address is fetched" wait_for 30 logged "GET $first_media "
first_word=$(printf '%s' "$first" | iconv -f UTF-8 -t GBK | od -An -tx1 | tr -d ' \n' |
  sed 's/../%&/g' | tr a-f A-F)
never_searched() { ! grep -qF "word=$first_word&" "$tmp/site.log"; }
check "the second title is searched when the first ends" \
  wait_for 30 logged "GET ${search_path}Blue%20Lanterns&lm=-1"
check "the second song is fetched" wait_for 30 logged "GET $second_media "
check "Tunvale is still running" running
check "the first title was never searched for" never_searched
stop_all

check "list_history.txt remembers the found address in row 1" \
  grep -sqaxF -e "4,1,http://$host$second_media" -e "4,1,http://$host$second_media"$'\r' \
    "$program/list_history.txt"
check "list_history.txt keeps the first row's address" \
  grep -sqaxF -e "4,0,http://$host$first_media" -e "4,0,http://$host$first_media"$'\r' \
    "$program/list_history.txt"
# An entry: a request text in column 0 and the address in column 1 of one row.
# The playlist loops, so the first song may have played once more on top.
history_entry() { # text address
  iconv -f GB18030 -t UTF-8 "$program/HistoryList.txt" | tr -d '\r' |
    awk -F, -v text="$1" -v address="$2" '
      $1 == "0" { t[$2] = substr($0, length($1 $2) + 3) }
      $1 == "1" { a[$2] = substr($0, length($1 $2) + 3) }
      END { for (r in t) if (t[r] == text && a[r] == address) exit 0; exit 1 }'
}
check "HistoryList.txt holds the first song with its address" \
  history_entry "$first" "http://$host$first_media"
check "HistoryList.txt holds the second song with the address found" \
  history_entry "$second" "http://$host$second_media"

finish
