#!/usr/bin/env bash
# Holds the includes of Tunvale's sources to its layers (see src/CMakeLists.txt):
#   core    -> core
#   hosted  -> core, hosted
#   logic   -> core, the hosted interfaces, logic of any subsystem
#   views   -> the above, widgets/ and windows of any subsystem
#   app     -> everything
# A subsystem's windows and dialogs (*window.*, *dialog.*, *dialogs.*) are
# views; the rest of its folder is logic. The subsystems stand in the order
# search, playlist, playback, lyrics, browse: one includes only itself and
# those before it, so no two of them lean on each other. Lower layers include
# no Qt Gui or Widgets header. Prints every include that breaks the table and
# exits 1.
#
#   scripts/check-layers.sh [SRC_DIR]
set -uo pipefail
src=${1:-$(cd "$(dirname "$0")/../src" && pwd)}
cd "$src" || exit 2

subsystems="search playlist playback lyrics browse"
interfaces="mediaplayer.h pageloader.h downloader.h hostlookup.h shellopener.h hostederror.h"
view_re='(window|dialog|dialogs)\.(cpp|h)$'
bad=0

is_view() { [[ $1 =~ $view_re ]]; }

rank() { # subsystem folder -> its place in the order, 0 for other folders
  local i=1 name
  for name in $subsystems; do
    [ "$name" = "$1" ] && { echo "$i"; return; }
    i=$((i + 1))
  done
  echo 0
}

layer_of() { # path -> core hosted logic views app
  local dir=${1%%/*}
  case $dir in
    core|hosted|app) echo "$dir" ;;
    widgets) echo views ;;
    *) if is_view "$1"; then echo views; else echo logic; fi ;;
  esac
}

allowed() { # from-layer included-path
  local from=$1 inc=$2 to dir=${2%%/*}
  to=$(layer_of "$inc")
  case $from in
    app) return 0 ;;
    core) [ "$to" = core ] ;;
    hosted) [ "$to" = core ] || [ "$to" = hosted ] ;;
    logic|views)
      if [ "$to" = hosted ]; then
        [[ " $interfaces " == *" ${inc#hosted/} "* ]]
        return
      fi
      if [ "$to" = logic ] || [ "$to" = views ]; then
        local mine theirs
        mine=$(rank "${file%%/*}")
        theirs=$(rank "$dir")
        [ "$theirs" -eq 0 ] || [ "$theirs" -le "$mine" ] || return 1
      fi
      [ "$to" = core ] || [ "$to" = logic ] || { [ "$from" = views ] && [ "$to" = views ]; } ;;
    *) return 1 ;;
  esac
}

while IFS= read -r file; do
  from=$(layer_of "$file")
  [ "$from" = app ] && continue
  while IFS=: read -r line text; do
    inc=$(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' <<<"$text")
    if [ -n "$inc" ]; then
      # An include beside the file (no folder) stays in its layer.
      [[ $inc == */* ]] || continue
      if ! allowed "$from" "$inc"; then
        echo "$file:$line: $from may not include \"$inc\" ($(layer_of "$inc"))"
        bad=1
      fi
      continue
    fi
    qt=$(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*<\([^>]*\)>.*/\1/p' <<<"$text")
    [ -n "$qt" ] || continue
    case $from in
      views) ;;
      hosted) [[ $qt == QtWidgets/* || $qt =~ ^Q(Widget|Application|MainWindow|Dialog|MessageBox)$ ]] \
                && { echo "$file:$line: hosted may not include <$qt>"; bad=1; } ;;
      *) if [[ $qt == QtWidgets/* || $qt == QtGui/* ]]; then
           echo "$file:$line: $from may not include <$qt>"; bad=1
         fi ;;
    esac
  done < <(grep -n '^[[:space:]]*#[[:space:]]*include' "$file")
done < <(find core hosted widgets app $subsystems -name '*.cpp' -o -name '*.h' 2>/dev/null | sort)

exit $bad
