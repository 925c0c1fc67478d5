#pragma once

#include "core/errorsink.h"
#include "core/mainpanel.h"
#include "core/textgrid.h"
#include "search/candidatelist.h"
#include "search/playbackattempt.h"
#include "fakes/fakepageloader.h"
#include "fakes/fakeplayer.h"
#include "fakes/fakeuserdialogs.h"
#include "playlist/historyactions.h"
#include "playlist/historymodel.h"
#include "playlist/playlistactions.h"
#include "playlist/playlistmodel.h"
#include "playlist/sequencer.h"

#include "qtprint.h"

#include <QStringList>

// Everything the playlist subsystem works with, wired as the program wires it,
// with fakes for the player, the search page loader and the dialogs. The
// searches the sequencer asks for are recorded.
struct PlaylistRig
{
    PlaylistModel playlist;
    CandidateList candidates;
    MainPanel panel;
    FakePlayer player;
    PlaybackAttempt attempt{candidates, player};
    FakePageLoader loader;
    FakeUserDialogs dialogs;
    ErrorSink errors;
    QStringList reported; // what reached the error sink
    QStringList searches;
    Sequencer sequencer{playlist, candidates, attempt, panel, player};
    PlaylistActions actions{playlist, player, loader, sequencer, dialogs};
    HistoryModel history;
    HistoryActions historyActions{history, playlist, actions, sequencer,
                                  attempt, panel,    loader};

    PlaylistRig()
    {
        QObject::connect(&playlist, &PlaylistModel::playingRowChanged, &attempt,
                         &PlaybackAttempt::setPlaylistRow);
        QObject::connect(&sequencer, &Sequencer::searchWanted,
                         [this](const QString &text) { searches << text; });
        QObject::connect(&errors, &ErrorSink::failed,
                         [this](const QString &message) { reported << message; });
    }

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
    // "title|address" per row of the candidate list.
    QStringList candidateRows() const
    {
        QStringList rows;
        for (int r = 0; r < candidates.rows(); ++r)
            rows << candidates.title(r) + QLatin1Char('|') + candidates.address(r);
        return rows;
    }
};
