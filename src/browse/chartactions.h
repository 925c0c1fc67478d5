#pragma once

#include "core/textgrid.h"

#include <QObject>
#include <QString>
#include <QStringList>

class PageLoader;

// The chart window's logic: opens a chart of the chart site in the chart's
// own hidden page loader, fills the chart grid from every completed page and
// hands the titles to the playlist. The grid has two columns (title, singer)
// and row 0 as a fixed header without text; data rows start at row 1 and
// there is always at least one. A cell holds at most Text::ShownUnits of its
// value (no title or singer is longer; a page's value of megabytes would
// freeze the grid that lays it out and every list it is imported into).
// Everything runs on the user-interface thread; it reacts only to its own
// loader's completions.
class ChartActions : public QObject
{
    Q_OBJECT
public:
    enum Column { Title = 0, Singer = 1 };

    explicit ChartActions(PageLoader &loader, QObject *parent = nullptr);

    // The chart site's host, with its port when it has one.
    void setSiteHost(const QString &host) { m_siteHost = host; }
    QString siteHost() const { return m_siteHost; }

    TextGridModel &grid() { return m_grid; }
    // The chart button's caption: the chart's loading message from the moment
    // a chart is chosen until its load has ended, with a chart or without.
    QString buttonCaption() const { return m_buttonCaption; }
    // Whether the last chart chosen pairs its links (title, then singer).
    bool linksPaired() const { return m_paired; }

    // A chart entry of the menu, by caption: asks for the window first, then
    // shows the loading message and navigates (replacing a load in progress).
    // An unknown caption does nothing. A loader failure (HostedError) goes to
    // the caller.
    void openChart(const QString &caption);
    // The chart button: the titles of the data rows, in order, go to the
    // playlist (playlistWanted); no playback starts.
    void addToPlaylist();

    static QString readyCaption(); // "添加至点歌列表播放"

signals:
    void buttonCaptionChanged(const QString &caption);
    // Show the chart window, at once.
    void windowWanted();
    // Replace the playlist by these titles, hide the chart window and show the
    // playlist window, at once.
    void playlistWanted(const QStringList &titles);

private:
    void pageComplete();
    void setButtonCaption(const QString &caption);

    PageLoader &m_loader;
    TextGridModel m_grid{2, 2};
    QString m_siteHost;
    QString m_buttonCaption;
    bool m_paired = false;
};
