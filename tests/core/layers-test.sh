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

# Each case is a tree holding FILE with LINE in it and the OTHER files (empty).
# WANT is "ok", or the text the check must print when it refuses the include.
#   WANT|FILE|LINE|OTHER...
cases=(
  # Paths that name another layer's file through "." and "..".
  'core may not include "../app/settings.h" (app/settings.h: app)|core/text.h|#include "../app/settings.h"|app/settings.h'
  '(app/application.h: app)|core/text.h|#include "core/../app/application.h"|app/application.h'
  '(app/application.h: app)|core/text.h|#include "./../app/application.h"|app/application.h'
  '(hosted/mpvplayer.h: hosted)|search/x.cpp|#include "../hosted/mpvplayer.h"|hosted/mpvplayer.h'
  '(hosted/mpvplayer.h: hosted)|search/x.cpp|#include "search/../hosted/./mpvplayer.h"|hosted/mpvplayer.h'
  '(playback/supervisor.h: logic)|playlist/x.cpp|#include "../playback/supervisor.h"|playback/supervisor.h'
  'outside the source tree|core/text.h|#include "../../secret.h"|'
  'outside the source tree|search/x.cpp|#include "../../../etc/x.h"|'
  # A file beside is judged too: a subsystem's logic never includes its own window.
  '(search/candidatewindow.h: views)|search/candidatelist.cpp|#include "candidatewindow.h"|search/candidatewindow.h'
  # Angle-bracket includes of project files.
  'logic may not include <app/commandmap.h>|search/x.cpp|#include <app/commandmap.h>|app/commandmap.h'
  '(hosted/mpvplayer.h: hosted)|playlist/x.cpp|#include <core/../hosted/mpvplayer.h>|hosted/mpvplayer.h'
  '(widgets/textgridview.h: views)|core/x.cpp|#include <widgets/textgridview.h>|widgets/textgridview.h'
  # Qt headers, bare or with their module's folder, by the module that holds them.
  'core may not include <QWidget> (Qt Widgets)|core/text.h|#include <QWidget>|'
  'core may not include <QFont> (Qt Gui)|core/text.h|#include <QFont>|'
  '(Qt Gui)|core/text.h|#include <QtGui/QColor>|'
  '(Qt Widgets)|core/text.h|#include <QtWidgets>|'
  'logic may not include <QPushButton> (Qt Widgets)|search/x.cpp|#include <QPushButton>|'
  '(Qt Gui)|lyrics/x.h|#include <QColor>|'
  '(Qt Gui)|browse/x.cpp|#include <qpixmap.h>|'
  '(Qt Network)|playlist/x.cpp|#include <QNetworkAccessManager>|'
  'hosted may not include <QPushButton> (Qt Widgets)|hosted/x.cpp|#include <QPushButton>|'
  'hosted interfaces may not include <QNetworkReply> (Qt Network)|hosted/pageloader.h|#include <QNetworkReply>|'
  '(Qt DBus)|widgets/x.cpp|#include <QDBusConnection>|'
  # The plain cases, each layer reaching upwards.
  '(search/candidatelist.h: logic)|core/text.h|#include "search/candidatelist.h"|search/candidatelist.h'
  '(playlist/playlistmodel.h: logic)|hosted/pageloader.h|#include "playlist/playlistmodel.h"|playlist/playlistmodel.h'
  '(hosted/httppageloader.h: hosted)|hosted/pageloader.h|#include "hosted/httppageloader.h"|hosted/httppageloader.h'
  '(playlist/playlistwindow.h: views)|playback/supervisor.cpp|#include "playlist/playlistwindow.h"|playlist/playlistwindow.h'
  '(widgets/textgridview.h: views)|playlist/sequencer.cpp|#include "widgets/textgridview.h"|widgets/textgridview.h'
  '(app/commandmap.h: app)|playlist/playlistwindow.cpp|#include "app/commandmap.h"|app/commandmap.h'
  '(playlist/playlistmodel.h: logic)|search/searchcontroller.cpp|#include "playlist/playlistmodel.h"|playlist/playlistmodel.h'
  '(browse/webwindow.h: views)|lyrics/lyricwindow.cpp|#include "browse/webwindow.h"|browse/webwindow.h'
  # What the layers allow.
  'ok|core/text.h|#include "./gbkchars.h"|core/gbkchars.h'
  'ok|core/text.h|#include <QString>|'
  'ok|core/text.h|#include <QtCore/QSaveFile>|'
  'ok|search/x.cpp|#include "../core/text.h"|core/text.h'
  'ok|search/x.cpp|#include <hosted/pageloader.h>|hosted/pageloader.h'
  'ok|lyrics/x.cpp|#include "playback/supervisor.h"|playback/supervisor.h'
  'ok|playlist/x.cpp|#include "x.moc"|'
  'ok|hosted/httppageloader.cpp|#include <QNetworkReply>|'
  'ok|hosted/desktopshellopener.cpp|#include <QDesktopServices>|'
  'ok|hosted/httppageloader.cpp|#include "mpvplayer.h"|hosted/mpvplayer.h'
  'ok|widgets/x.cpp|#include <QWidget>|'
  'ok|widgets/x.cpp|#include "../hosted/shellopener.h"|hosted/shellopener.h'
  'ok|playback/statuswindow.cpp|#include "search/candidatewindow.h"|search/candidatewindow.h'
  'ok|playback/statuswindow.cpp|#include "widgets/textgridview.h"|widgets/textgridview.h'
  'ok|app/x.cpp|#include "../hosted/mpvplayer.h"|hosted/mpvplayer.h'
  'ok|app/x.cpp|#include <QDBusConnection>|'
)
n=0
for entry in "${cases[@]}"; do
    IFS='|' read -r want file line others <<<"$entry"
    n=$((n + 1))
    tree="$tmp/case$n"
    mkdir -p "$tree"/{core,hosted,widgets,app,search,playlist,playback,lyrics,browse}
    mkdir -p "$(dirname "$tree/$file")"
    printf '#pragma once\n%s\n' "$line" >"$tree/$file"
    for other in $others; do
        touch "$tree/$other"
    done
    out=$(bash "$check" "$tree" 2>&1)
    status=$?
    if [ "$want" = ok ]; then
        verdict "$file may have $line" 0 $status "$out"
    elif [[ $out != *"$want"* ]]; then
        verdict "$file with $line is refused as: $want" 1 99 "$out"
    else
        verdict "$file with $line is refused" 1 $status "$out"
    fi
done

# Without Qt's headers the check cannot place a bare <QWidget>: it says so and fails.
out=$(bash "$check" "$tmp/case1" "$tmp/no-qt" 2>&1)
verdict "a missing Qt header folder stops the check" 2 $? "$out"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
