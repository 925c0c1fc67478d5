#!/usr/bin/env bash
# The layer check that runs at every build (scripts/check-layers.sh) passes on
# Tunvale's sources, and on a table of small source trees it refuses each kind
# of include that breaks the layers, whatever form the include takes, and lets
# through the ones the layers allow.
#   layers-test.sh SOURCE_DIR
set -u
root=${1:?usage: layers-test.sh SOURCE_DIR}
check="$root/scripts/check-layers.sh"
tmp=$(mktemp -d "${TMPDIR:-/tmp}/tunvale-layers.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
passed=0
failed=0

verdict() { # description, wanted exit code, actual exit code, output
    if [ "$2" -eq "$3" ]; then
        passed=$((passed + 1)); echo "PASS: $1"
    else
        failed=$((failed + 1)); echo "FAIL: $1 (exit $3, wanted $2)"
        [ -n "${4:-}" ] && printf '%s\n' "$4"
    fi
}

out=$(bash "$check" "$root/src" 2>&1)
verdict "Tunvale's own sources keep to the layers" 0 $? "$out"

# Each case is a tree holding FILE, which includes INCLUDE, and the OTHER files
# (empty). WANT is "ok", or what the check must name last in brackets when it refuses
# the include: the file it names (made in the tree too) and its layer, the Qt
# module, or that it leaves the tree.
#   WANT|FILE|INCLUDE|OTHER...
cases=(
  # Paths that name another layer's file through "." and "..".
  'app/settings.h: app|core/text.h|"../app/settings.h"|'
  'app/application.h: app|core/text.h|"core/../app/application.h"|'
  'app/application.h: app|core/text.h|"./../app/application.h"|'
  'hosted/mpvplayer.h: hosted|search/x.cpp|"../hosted/mpvplayer.h"|'
  'hosted/mpvplayer.h: hosted|search/x.cpp|"search/../hosted/./mpvplayer.h"|'
  'playback/supervisor.h: logic|playlist/x.cpp|"../playback/supervisor.h"|'
  'outside the source tree|core/text.h|"../../secret.h"|'
  'outside the source tree|search/x.cpp|"../../../etc/x.h"|'
  # A file beside is judged too: a subsystem's logic never includes its own window.
  'search/candidatewindow.h: views|search/candidatelist.cpp|"candidatewindow.h"|'
  # Angle-bracket includes of project files.
  'app/commandmap.h: app|search/x.cpp|<app/commandmap.h>|'
  'hosted/mpvplayer.h: hosted|playlist/x.cpp|<core/../hosted/mpvplayer.h>|'
  'widgets/textgridview.h: views|core/x.cpp|<widgets/textgridview.h>|'
  # Qt headers, bare or with their module's folder, by the module that holds them.
  'Qt Widgets|core/text.h|<QWidget>|'
  'Qt Gui|core/text.h|<QFont>|'
  'Qt Gui|core/text.h|<QtGui/QColor>|'
  'Qt Widgets|core/text.h|<QtWidgets>|'
  'Qt Widgets|search/x.cpp|<QPushButton>|'
  'Qt Gui|lyrics/x.h|<QColor>|'
  'Qt Gui|browse/x.cpp|<qpixmap.h>|'
  'Qt Network|playlist/x.cpp|<QNetworkAccessManager>|'
  'Qt Widgets|hosted/x.cpp|<QPushButton>|'
  'Qt Network|hosted/pageloader.h|<QNetworkReply>|'
  'Qt DBus|widgets/x.cpp|<QDBusConnection>|'
  # The plain cases, each layer reaching upwards.
  'search/candidatelist.h: logic|core/text.h|"search/candidatelist.h"|'
  'playlist/playlistmodel.h: logic|hosted/pageloader.h|"playlist/playlistmodel.h"|'
  'hosted/httppageloader.h: hosted|hosted/pageloader.h|"hosted/httppageloader.h"|'
  'playlist/playlistwindow.h: views|playback/supervisor.cpp|"playlist/playlistwindow.h"|'
  'widgets/textgridview.h: views|playlist/sequencer.cpp|"widgets/textgridview.h"|'
  'app/commandmap.h: app|playlist/playlistwindow.cpp|"app/commandmap.h"|'
  'playlist/playlistmodel.h: logic|search/searchcontroller.cpp|"playlist/playlistmodel.h"|'
  'browse/webwindow.h: views|lyrics/lyricwindow.cpp|"browse/webwindow.h"|'
  # What the layers allow.
  'ok|core/text.h|"./gbkchars.h"|core/gbkchars.h'
  'ok|core/text.h|<QString>|'
  'ok|core/text.h|<QtCore/QSaveFile>|'
  'ok|search/x.cpp|"../core/text.h"|core/text.h'
  'ok|search/x.cpp|<hosted/pageloader.h>|hosted/pageloader.h'
  'ok|lyrics/x.cpp|"playback/supervisor.h"|playback/supervisor.h'
  'ok|playlist/x.cpp|"x.moc"|'
  'ok|hosted/httppageloader.cpp|<QNetworkReply>|'
  'ok|hosted/desktopshellopener.cpp|<QDesktopServices>|'
  'ok|hosted/httppageloader.cpp|"mpvplayer.h"|hosted/mpvplayer.h'
  'ok|widgets/x.cpp|<QWidget>|'
  'ok|widgets/x.cpp|"../hosted/shellopener.h"|hosted/shellopener.h'
  'ok|playback/statuswindow.cpp|"search/candidatewindow.h"|search/candidatewindow.h'
  'ok|playback/statuswindow.cpp|"widgets/textgridview.h"|widgets/textgridview.h'
  'ok|app/x.cpp|"../hosted/mpvplayer.h"|hosted/mpvplayer.h'
  'ok|app/x.cpp|<QDBusConnection>|'
)
n=0
for entry in "${cases[@]}"; do
    IFS='|' read -r want file include others <<<"$entry"
    line="#include $include"
    n=$((n + 1))
    tree="$tmp/case$n"
    mkdir -p "$tree"/{core,hosted,widgets,app,search,playlist,playback,lyrics,browse}
    mkdir -p "$(dirname "$tree/$file")"
    printf '#pragma once\n%s\n' "$line" >"$tree/$file"
    [[ $want == *": "* ]] && others+=" ${want%%: *}"
    for other in $others; do
        touch "$tree/$other"
    done
    out=$(bash "$check" "$tree" 2>&1)
    status=$?
    if [ "$want" = ok ]; then
        verdict "$file may have $line" 0 $status "$out"
    elif [[ $out != *"$want)"* ]]; then
        verdict "$file with $line is refused as: $want" 1 99 "$out"
    else
        verdict "$file with $line is refused" 1 $status "$out"
    fi
done

# The line the check prints names the place, the layers and the file.
out=$(bash "$check" "$tmp/case1" 2>&1)
wanted='core/text.h:2: core may not include "../app/settings.h" (app/settings.h: app)'
[ "$out" = "$wanted" ]
verdict "a refusal is one line naming the place, the layers and the file" 0 $? "$out"

# Without Qt's headers the check cannot place a bare <QWidget>: it says so and fails.
out=$(bash "$check" "$tmp/case1" "$tmp/no-qt" 2>&1)
verdict "a missing Qt header folder stops the check" 2 $? "$out"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
