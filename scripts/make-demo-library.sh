#!/usr/bin/env bash
# Makes Tunvale's demo music library in DIR: six short songs (MP3 and WMA,
# 3 to 6 s) with Chinese and Latin titles, singers and albums in their tags,
# two lyric files and a charts.txt, for tunvale-site to serve.
#
#   scripts/make-demo-library.sh DIR
#
# Each song is the title spoken by espeak-ng over a tone (a plain tone when
# espeak-ng is missing), so playback can be heard and measured. Lyrics:
# "01-chenguang.lrc" is UTF-8 with time tags, "03-blue-lanterns.txt" is GBK;
# tunvale-site reads both. Nothing is done when DIR already holds the library
# (the stamp file ".tunvale-demo-library" is written last, after every file).
set -euo pipefail

if [ $# -ne 1 ] || [ -z "$1" ]; then
  echo "usage: $0 DIR" >&2
  exit 2
fi
dir=$1
stamp="$dir/.tunvale-demo-library"
version="tunvale demo library 1"

# file|title|singer|album|seconds|tone Hz|voice
songs=(
  "01-chenguang.mp3|晨光小调|林晓雨|山谷回声|5|440|cmn"
  "02-haibian.mp3|海边的风|陈远航|远航|4|523|cmn"
  "03-blue-lanterns.mp3|Blue Lanterns|Mira Stone|Night Ferry|5|392|en"
  "04-rock-and-roll.wma|Rock & Roll Tonight|Iron Owls|Loud Hours|4|330|en"
  "05-xingkong.wma|星空下的约定|雨桐乐队|星空|6|587|cmn"
  "06-quiet-harbor.wma|Quiet Harbor|Mira Stone|Night Ferry|3|494|en"
)

complete() {
  [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$version" ] || return 1
  local entry
  for entry in "${songs[@]}"; do
    [ -s "$dir/${entry%%|*}" ] || return 1
  done
  [ -f "$dir/charts.txt" ]
}

if complete; then
  echo "demo library already in $dir" >&2
  exit 0
fi

command -v ffmpeg >/dev/null || { echo "$0: ffmpeg is needed" >&2; exit 1; }
mkdir -p "$dir"
rm -f "$stamp"
work=$(mktemp -d "${TMPDIR:-/tmp}/tunvale-demo.XXXXXX")
trap 'rm -rf "$work"' EXIT

for entry in "${songs[@]}"; do
  IFS='|' read -r file title singer album seconds tone voice <<<"$entry"
  ext=${file##*.}
  codec=libmp3lame
  [ "$ext" = wma ] && codec=wmav2
  inputs=(-f lavfi -i "sine=frequency=$tone:duration=$seconds:sample_rate=44100")
  filter="[0:a]volume=0.35[mix]"
  if command -v espeak-ng >/dev/null; then
    espeak-ng -v "$voice" -s 150 -w "$work/speech.wav" "$title" 2>/dev/null
    inputs+=(-i "$work/speech.wav")
    filter="[0:a]volume=0.3[t];[1:a]aresample=44100,volume=1.5[s];"
    filter+="[t][s]amix=inputs=2:duration=first:normalize=0[mix]"
  fi
  ffmpeg -hide_banner -loglevel error -y "${inputs[@]}" \
    -filter_complex "$filter" -map "[mix]" -ac 2 -ar 44100 -c:a "$codec" -b:a 128k \
    -metadata title="$title" -metadata artist="$singer" -metadata album="$album" \
    "$work/out.$ext"
  mv -f "$work/out.$ext" "$dir/$file"
done

cat >"$dir/01-chenguang.lrc" <<'EOF'
[ti:晨光小调]
[ar:林晓雨]
[al:山谷回声]
[00:00.50]晨光照在山谷里
[00:02.00]小河唱着歌
[00:03.50]我们一起去远方
EOF

# GBK on purpose: the site reads GBK lyric files as well as UTF-8 ones.
printf '%s\n' "Blue Lanterns" "" "Blue lanterns on the water" "Night ferry 夜航船 carries us home" \
  | iconv -f UTF-8 -t GBK >"$dir/03-blue-lanterns.txt"

cat >"$dir/charts.txt" <<'EOF'
# Tunvale 本地站点的排行榜与歌手分类（格式见 tunvale-site 的说明）。
# "[名称]" 开始一节；排行榜的每行是 "歌名" 或 "歌名 | 歌手"，歌手分类的每行是一位歌手。
[最新流行]
星空下的约定
Rock & Roll Tonight
晨光小调
Blue Lanterns
[怀旧经典]
海边的风 | 陈远航
晨光小调 | 林晓雨
[民歌时尚]
晨光小调
[校园民谣]
星空下的约定
海边的风
[摇滚前线]
Rock & Roll Tonight | Iron Owls
[影视金曲]
Blue Lanterns | Mira Stone
Quiet Harbor | Mira Stone
[华人男歌手]
陈远航
[华人女歌手]
林晓雨
[华人乐队组合]
雨桐乐队
[欧美音乐]
Mira Stone
Iron Owls
EOF

echo "$version" >"$stamp"
echo "demo library made in $dir" >&2
