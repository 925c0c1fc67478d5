#!/usr/bin/env bash
# Holds the includes of Tunvale's sources to its layers. The same table is in
# README.md ("How the source is laid out") and src/CMakeLists.txt, whose link
# lists back it:
#
#   layer              files                          may include
#   core               core/                          core; Qt Core
#   hosted interfaces  hosted/ mediaplayer.h,         core, the hosted interfaces; Qt Core
#                      pageloader.h, downloader.h,
#                      hostlookup.h, shellopener.h,
#                      hostederror.h, musicsource.h
#   hosted             the rest of hosted/            core, hosted; Qt Core, Gui, Network
#   logic              search/, playlist/, playback/, core, the hosted interfaces, the logic
#                      lyrics/, browse/ but their     of its own subsystem and those before
#                      windows and dialogs            it; Qt Core
#   views              widgets/, and each             core, the hosted interfaces, widgets/,
#                      subsystem's *window.*,         the logic and views of its own
#                      *dialog.*, *dialogs.*          subsystem and those before it;
#                                                     Qt Core, Gui, Widgets
#   app                app/                           everything
#
# The subsystems stand in the order search, playlist, playback, lyrics, browse,
# so no two of them lean on each other. An include is judged by the file it
# really names: a quoted one is looked up beside the including file first, then
# under the source root, with "." and ".." resolved (so "../app/settings.h" and
# "core/../app/application.h" are app files); an angle-bracket include of a
# project path (<core/text.h>) is judged the same way; one that leaves the
# source tree is refused. A Qt header is placed in its module by looking its
# name up in the installed Qt header folders, so a bare <QWidget> or <QFont>
# counts as Widgets or Gui. Prints every include that breaks the table and
# exits 1; exits 2 when the sources or Qt's headers cannot be found.
#
#   scripts/check-layers.sh [SRC_DIR [QT_HEADER_DIR]]
set -uo pipefail
src=${1:-$(cd "$(dirname "$0")/../src" && pwd)}
qt=${2:-${TUNVALE_QT_HEADERS:-/usr/include/x86_64-linux-gnu/qt6}}
cd "$src" || exit 2
[ -d "$qt/QtCore" ] && [ -d "$qt/QtWidgets" ] || {
  echo "check-layers: no Qt headers under $qt (give their folder as the second argument)" >&2
  exit 2
}

subsystems="search playlist playback lyrics browse"
# The hosted interfaces (src/CMakeLists.txt reads this line).
interfaces="mediaplayer.h pageloader.h downloader.h hostlookup.h shellopener.h hostederror.h musicsource.h"
view_re='(window|dialog|dialogs)\.(cpp|h)$'
# The Qt modules each layer may use; a module not named here is left to the link lists.
declare -A qt_modules=(
  [core]="Core" [interfaces]="Core" [hosted]="Core Gui Network"
  [logic]="Core" [views]="Core Gui Widgets"
)
judged_modules="Core Gui Widgets Network DBus"
declare -A names=(
  [core]=core [interfaces]="hosted interfaces" [hosted]=hosted [logic]=logic [views]=views
  [app]=app
)
bad=0

rank() { # folder -> REPLY: its place in the subsystem order, 0 for other folders
  local i=1 name
  for name in $subsystems; do
    [ "$name" = "$1" ] && { REPLY=$i; return; }
    i=$((i + 1))
  done
  REPLY=0
}

layer_of() { # path under the source root -> REPLY: core interfaces hosted logic views app
             # outside (leaves the tree) or other (a folder of no layer)
  local path=$1 dir=${1%%/*}
  case $path in
    ..|../*) REPLY=outside; return ;;
  esac
  case $dir in
    core|app) REPLY=$dir ;;
    hosted)
      if [[ $path == hosted/* && " $interfaces " == *" ${path#hosted/} "* ]]; then
        REPLY=interfaces
      else
        REPLY=hosted
      fi ;;
    widgets) REPLY=views ;;
    *)
      rank "$dir"
      if [ "$REPLY" -eq 0 ]; then REPLY=other
      elif [[ $path =~ $view_re ]]; then REPLY=views
      else REPLY=logic
      fi ;;
  esac
}

normalise() { # path -> REPLY with "." and ".." resolved; a ".." above the root stays
  local part out=() IFS=/
  for part in $1; do
    case $part in
      ''|.) ;;
      ..) if [ ${#out[@]} -gt 0 ] && [ "${out[-1]}" != .. ]; then
            unset 'out[-1]'
          else
            out+=(..)
          fi ;;
      *) out+=("$part") ;;
    esac
  done
  REPLY="${out[*]}"
}

resolve() { # including file, include text, quoted (1) or angle (0) -> REPLY, or empty
            # for an include that is no project file
  local file=$1 inc=$2 quoted=$3 here beside
  if [ "$quoted" = 1 ]; then
    here=${file%/*}
    [ "$here" = "$file" ] && here=.
    normalise "$here/$inc"
    beside=$REPLY
    [ -e "$beside" ] && return
    normalise "$inc"
    [ -e "$REPLY" ] && return
    # Named nowhere: a generated file beside it (foo.moc) is judged as that
    # file's neighbour; a path is judged by where it points from the root.
    [[ $inc == */* ]] || REPLY=$beside
    return
  fi
  normalise "$inc"
  [ -e "$REPLY" ] && return
  layer_of "$REPLY"
  [[ $REPLY == other ]] && { REPLY=; return; }
  normalise "$inc"
}

qt_module() { # angle include -> REPLY: the Qt module whose folder holds it, or empty
  local inc=$1 m
  REPLY=
  for m in $judged_modules; do
    if [[ $inc == Qt$m/* || $inc == Qt$m ]] \
         || { [[ $inc != */* ]] && [ -e "$qt/Qt$m/$inc" ]; }; then
      REPLY=$m
      return
    fi
  done
}

allowed() { # from-file from-layer included-path -> status
  local file=$1 from=$2 inc=$3 to mine theirs
  layer_of "$inc"; to=$REPLY
  case $to in
    outside) return 1 ;;
    other) return 0 ;;
  esac
  case $from in
    core|interfaces)
      [ "$to" = core ] || { [ "$to" = interfaces ] && [ "$from" = interfaces ]; } ;;
    hosted) [ "$to" = core ] || [ "$to" = interfaces ] || [ "$to" = hosted ] ;;
    logic|views)
      case $to in
        core|interfaces) return 0 ;;
        hosted|app) return 1 ;;
        views) [ "$from" = views ] || return 1 ;;
      esac
      rank "${file%%/*}"; mine=$REPLY
      rank "${inc%%/*}"; theirs=$REPLY
      [ "$theirs" -le "$mine" ] ;;
    *) return 1 ;;
  esac
}

check_file() {
  local file=$1 from line text inc quoted
  layer_of "$file"; from=$REPLY
  case $from in app|other|outside) return ;; esac
  while IFS=: read -r line text; do
    if [[ $text =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\"([^\"]*)\" ]]; then
      inc=${BASH_REMATCH[1]}; quoted=1
    elif [[ $text =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*\<([^\>]*)\> ]]; then
      inc=${BASH_REMATCH[1]}; quoted=0
    else
      continue
    fi
    resolve "$file" "$inc" "$quoted"
    if [ -n "$REPLY" ]; then
      local target=$REPLY
      if ! allowed "$file" "$from" "$target"; then
        layer_of "$target"
        local to=${names[$REPLY]:-outside the source tree}
        [ "$quoted" = 1 ] && inc="\"$inc\"" || inc="<$inc>"
        echo "$file:$line: ${names[$from]} may not include $inc ($target: $to)"
        bad=1
      fi
      continue
    fi
    [ "$quoted" = 0 ] || continue
    qt_module "$inc"
    [ -n "$REPLY" ] || continue
    if [[ " ${qt_modules[$from]} " != *" $REPLY "* ]]; then
      echo "$file:$line: ${names[$from]} may not include <$inc> (Qt $REPLY)"
      bad=1
    fi
  done < <(grep -n '^[[:space:]]*#[[:space:]]*include' "$file")
}

while IFS= read -r file; do
  check_file "${file#./}"
done < <(find core hosted widgets $subsystems \( -name '*.cpp' -o -name '*.h' \) 2>/dev/null \
           | sort)

exit $bad
