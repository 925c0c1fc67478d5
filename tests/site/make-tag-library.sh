#!/usr/bin/env bash
# Makes a music folder with every kind of tag Tunvale's site meets in real
# folders, for the scanner tests: nested singer/album folders, ID3v2.4 UTF-8,
# ID3v2.3 UTF-16, ID3v1 in GBK and in Latin-1, untagged "Singer - Title"
# names, a Chinese file name, WMA with ASF tags, a corrupt and an empty file,
# and a symbolic link to a song outside the folder.
#
#   make-tag-library.sh DIR OUTSIDE_DIR
set -euo pipefail
dir=$1
outside=$2
mkdir -p "$dir" "$outside"

tone() { # file [ffmpeg options...]: a 1 s tone
  local file=$1 ext=${1##*.} codec=libmp3lame
  shift
  [ "$ext" = wma ] && codec=wmav2
  mkdir -p "$(dirname "$file")"
  ffmpeg -hide_banner -loglevel error -y -f lavfi -i "sine=frequency=440:duration=1" \
    -map_metadata -1 -c:a "$codec" -b:a 64k "$@" "$file"
}

field() { # bytes (as printf format) size: the bytes padded with NUL to size
  local bytes
  bytes=$(printf "$1" | head -c "$2" | od -An -v -tx1 | tr -d ' \n')
  printf "$(printf '%s' "$bytes" | sed 's/../\\x&/g')"
  head -c $(($2 - ${#bytes} / 2)) /dev/zero
}

id3v1() { # file title artist album (printf formats of the raw bytes)
  { printf 'TAG'; field "$2" 30; field "$3" 30; field "$4" 30; field '' 4; field '' 30
    printf '\xff'; } >>"$1"
}

gbk() { # text: its GBK bytes as a printf format
  printf '%s' "$1" | iconv -f UTF-8 -t GBK | od -An -v -tx1 | tr -d ' \n' | sed 's/../\\x&/g'
}

tone "$dir/林晓雨/山谷回声/01 晨光.mp3" -id3v2_version 4 \
  -metadata title=晨光小调 -metadata artist=林晓雨 -metadata album=山谷回声
tone "$dir/Mira Stone/Night Ferry/02.mp3" -id3v2_version 3 \
  -metadata title="Blue Lanterns ★" -metadata artist="Mira Stone" -metadata album="Night Ferry"
tone "$dir/Mira Stone/Night Ferry/quiet.wma" \
  -metadata title="Quiet Harbor" -metadata artist="Mira Stone" -metadata album="Night Ferry"
tone "$dir/gbk/haibian.mp3" -id3v2_version 0
id3v1 "$dir/gbk/haibian.mp3" "$(gbk 海边的风)" "$(gbk 陈远航)" "$(gbk 远航)"
tone "$dir/gbk/beyond.mp3" -id3v2_version 0
id3v1 "$dir/gbk/beyond.mp3" "$(gbk 海阔天空)" "$(gbk Beyond乐队)" ''
tone "$dir/latin/senorita.mp3" -id3v2_version 0
id3v1 "$dir/latin/senorita.mp3" 'Se\xf1orita' 'Bj\xf6rk' 'Homog\xe9nique'
tone "$dir/latin/coracao.mp3" -id3v2_version 0
id3v1 "$dir/latin/coracao.mp3" 'Cora\xe7\xe3o' 'Jo\xe3o Gilberto' 'Bossa'
tone "$dir/Música/alone.mp3" -id3v2_version 0
id3v1 "$dir/Música/alone.mp3" 'Cora\xe7\xe3o' '' ''
tone "$dir/Iron Owls - Loud Hours.mp3"
tone "$dir/雨桐乐队 - 星空下的约定.mp3"
head -c 4096 /dev/zero | tr '\0' 'x' >"$dir/corrupt.mp3"
: >"$dir/empty.mp3"
tone "$outside/elsewhere.mp3"
ln -sf "$outside/elsewhere.mp3" "$dir/linked.mp3"
