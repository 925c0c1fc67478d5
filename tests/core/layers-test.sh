#!/usr/bin/env bash
# The layer check that runs at every build (scripts/check-layers.sh) passes on
# Tunvale's sources and catches each kind of include that breaks the layers.
#   layers-test.sh SOURCE_DIR
set -u
root=${1:?usage: layers-test.sh SOURCE_DIR}
check="$root/scripts/check-layers.sh"
tmp=$(mktemp -d "${TMPDIR:-/tmp}/tunvale-layers.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
passed=0
failed=0

verdict() { # description, wanted exit code, actual exit code
    if [ "$2" -eq "$3" ]; then
        passed=$((passed + 1)); echo "PASS: $1"
    else
        failed=$((failed + 1)); echo "FAIL: $1 (exit $3, wanted $2)"
    fi
}

bash "$check" "$root/src" >"$tmp/out" 2>&1
verdict "Tunvale's own sources keep to the layers" 0 $?
[ -s "$tmp/out" ] && cat "$tmp/out"

# file|line added to it
breaks=(
  'core/text.h|#include "search/candidatelist.h"'
  'hosted/pageloader.h|#include "playlist/playlistmodel.h"'
  'playlist/sequencer.h|#include <QtWidgets/QWidget>'
  'search/searchcontroller.cpp|#include <QtGui/QColor>'
  'playback/supervisor.cpp|#include "playlist/playlistwindow.h"'
  'playlist/sequencer.cpp|#include "hosted/mpvplayer.h"'
  'playlist/sequencer.cpp|#include "widgets/textgridview.h"'
  'playlist/playlistwindow.cpp|#include "app/commandmap.h"'
  'search/searchcontroller.cpp|#include "playlist/playlistmodel.h"'
  'playlist/sequencer.cpp|#include "playback/supervisor.h"'
)
for entry in "${breaks[@]}"; do
    file=${entry%%|*}
    line=${entry#*|}
    rm -rf "$tmp/src"
    cp -a "$root/src" "$tmp/src"
    printf '%s\n' "$line" >>"$tmp/src/$file"
    bash "$check" "$tmp/src" >/dev/null 2>&1
    verdict "$file with $line is refused" 1 $?
done

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
