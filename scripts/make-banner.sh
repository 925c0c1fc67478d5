#!/usr/bin/env bash
# Draws the about window's banner, src/browse/about/banner.jpg (350 × 200): a
# night-blue gradient, a record on the left, level bars and Tunvale's name.
# The picture is kept in the repository; run this again after changing it.
# Needs ImageMagick and fonts-wqy-microhei.
#
#   scripts/make-banner.sh [OUTPUT]
set -euo pipefail
out=${1:-$(cd "$(dirname "$0")/.." && pwd)/src/browse/about/banner.jpg}
font=$(fc-match -f '%{file}' 'WenQuanYi Micro Hei')

bars=()
for i in $(seq 0 13); do
  # Heights of a frozen level meter, rising and falling across the banner.
  h=$(( 14 + (i * 37 % 23) + (i % 4) * 6 ))
  x=$(( 168 + i * 12 ))
  bars+=(-draw "rectangle $x,$((150 - h)) $((x + 7)),150")
done

convert -size 350x200 gradient:'#0b1d3a'-'#11636b' \
  -fill none -stroke '#ffffff22' -strokewidth 1 \
  -draw "circle 80,100 80,12" -draw "circle 80,100 80,22" -draw "circle 80,100 80,32" \
  -stroke none -fill '#0a0f1c' -draw "circle 80,100 80,20" \
  -fill none -stroke '#2a3550' -strokewidth 2 \
  -draw "circle 80,100 80,28" -draw "circle 80,100 80,36" -draw "circle 80,100 80,44" \
  -draw "circle 80,100 80,52" -draw "circle 80,100 80,60" -draw "circle 80,100 80,68" \
  -stroke none -fill '#f2b134' -draw "circle 80,100 80,82" \
  -fill '#0a0f1c' -draw "circle 80,100 80,96" \
  -fill '#9fe870cc' "${bars[@]}" \
  -fill '#ffffff' -font "$font" -pointsize 34 -annotate +166+56 'Tunvale' \
  -fill '#cfe9ff' -pointsize 14 -annotate +168+80 '想听就点 · 网络点歌播放器' \
  -fill '#ffffff55' -draw "rectangle 166,158 336,159" \
  -quality 90 "$out"
echo "$out"
