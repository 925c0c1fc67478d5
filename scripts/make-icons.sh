#!/usr/bin/env bash
# Draws Tunvale's icon, packaging/icons/: tunvale.svg and tunvale-SIZE.png for
# the hicolor theme sizes 16 to 256 (an eighth note on a blue rounded square,
# the icon of the per-user file association). The SVG and the PNGs are drawn
# from the same shapes on a 64-unit grid. The pictures are kept in the
# repository; run this again after changing them. Needs ImageMagick.
#
#   scripts/make-icons.sh [OUTPUT_DIR]
set -euo pipefail
out=${1:-$(cd "$(dirname "$0")/.." && pwd)/packaging/icons}
mkdir -p "$out"

cat >"$out/tunvale.svg" <<'SVG'
<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64" viewBox="0 0 64 64">
  <defs>
    <linearGradient id="background" x1="0" y1="0" x2="0" y2="1">
      <stop offset="0" stop-color="#4a8cf0"/>
      <stop offset="1" stop-color="#1c4ca8"/>
    </linearGradient>
  </defs>
  <rect x="2" y="2" width="60" height="60" rx="12" ry="12" fill="url(#background)"/>
  <g fill="#ffffff">
    <ellipse cx="23" cy="44.5" rx="9" ry="6.5"/>
    <rect x="28" y="12" width="4" height="33"/>
    <path d="M32 12 C40 18 50 20 46 34 C45 26 38 24 32 24 Z"/>
  </g>
</svg>
SVG

# The same shapes, 8 times larger, then scaled down to each size.
master=$(mktemp --suffix=.png)
trap 'rm -f "$master"' EXIT
convert -size 512x512 gradient:'#4a8cf0'-'#1c4ca8' \
  \( -size 512x512 xc:none -fill white -draw "roundrectangle 16,16 495,495 96,96" \) \
  -compose DstIn -composite -compose Over \
  -fill white -stroke none \
  -draw "ellipse 184,356 72,52 0,360" \
  -draw "rectangle 224,96 255,360" \
  -draw "path 'M 256,96 C 320,144 400,160 368,272 C 360,208 304,192 256,192 Z'" \
  "$master"
for size in 16 22 24 32 48 64 128 256; do
  convert "$master" -filter Lanczos -resize "${size}x${size}" -strip \
    -define png:exclude-chunks=date,time "PNG32:$out/tunvale-$size.png"
done
echo "$out"
