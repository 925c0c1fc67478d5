#pragma once

#include "core/mainpanel.h"
#include "core/sharedstate.h"
#include "core/textgrid.h"
#include "fakes/fakepageloader.h"
#include "fakes/fakeplayer.h"
#include "playlist/historyactions.h"
#include "playlist/historymodel.h"
#include "playlist/playlistactions.h"
#include "core/userdialogs.h"
#include "playlist/playlistmodel.h"
#include "playlist/sequencer.h"

#include "qtprint.h"

#include <QStringList>

// Dialogs that answer from what the test put in and record what was asked.
class FakePlaylistDialogs : public PlaylistDialogs
{
public:
    QStringList openAnswer;   // paths the next open dialog returns (empty: cancel)
    QString saveAnswer;       // name the next save dialog returns (empty: cancel)
    QStringList asked;        // "open FILTER|FOLDER|several", "save FILTER"
    QStringList messages;
    QStringList errors;

    QStringList chooseFilesToOpen(const QString &filter, const QString &folder,
                                  bool several) override
    {
        asked << QStringLiteral("open %1|%2|%3").arg(filter, folder).arg(several);
        return openAnswer;
    }
    QString chooseFileToSave(const QString &filter) override
    {
        asked << QStringLiteral("save ") + filter;
        return saveAnswer;
    }
    void showMessage(const QString &text) override { messages << text; }
    void showError(const QString &text) override { errors << text; }
};

// Everything the playlist subsystem works with, wired as the program wires it,
// with fakes for the player, the search page loader and the dialogs. The
// search action records the request text it was pressed with.
struct PlaylistRig
{
    PlaylistModel playlist;
    TextGridModel candidates{2, 2};
    SharedState shared;
    MainPanel panel;
    FakePlayer player;
    FakePageLoader loader;
    FakePlaylistDialogs dialogs;
    QStringList searches;
    Sequencer sequencer{playlist, candidates, shared, panel, player,
                        [this] { searches << panel.requestText(); }};
    PlaylistActions actions{playlist, player, loader, sequencer, dialogs};
    HistoryModel history;
    HistoryActions historyActions{history,  playlist, actions, sequencer, candidates,
                                  shared,   panel,    player,  loader};

    // Rows written as "title|address"; "title" alone has no address.
    void setList(const QStringList &rows)
    {
        playlist.setRows(int(rows.size()));
        playlist.clearCells();
        for (int r = 0; r < rows.size(); ++r) {
            const QStringList parts = rows[r].split(QLatin1Char('|'));
            playlist.setTitle(r, parts[0]);
            playlist.setAddress(r, parts.value(1));
        }
    }
    // The list as "title|address", "title" alone when the row has no address.
    QStringList list() const
    {
        QStringList rows;
        for (int r = 0; r < playlist.rows(); ++r) {
            const QString address = playlist.address(r);
            rows << (address.isEmpty() ? playlist.title(r) : playlist.title(r) + '|' + address);
        }
        return rows;
    }
    // Column 2 of every row, "-" for an empty cell.
    QString markers() const
    {
        QStringList cells;
        for (int r = 0; r < playlist.rows(); ++r) {
            const QString marker = playlist.cell(r, PlaylistModel::Marker);
            cells << (marker.isEmpty() ? QStringLiteral("-") : marker);
        }
        return cells.join(QLatin1Char(' '));
    }
    QStringList candidateRows() const
    {
        QStringList rows;
        for (int r = 0; r < candidates.rows(); ++r)
            rows << candidates.rowTexts(r).join(QLatin1Char('|'));
        return rows;
    }
};
