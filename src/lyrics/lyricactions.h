#pragma once

#include "lyrics/lrctags.h"
#include "lyrics/lyriclinesmodel.h"
#include "lyrics/lyricsong.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

class MediaPlayer;
class PageLoader;
class PlaybackAttempt;
class UserDialogs;

// The lyric window's actions: the search on the lyric page of the search
// site, the extraction of one block after the other from the page text kept
// in pageText() (LyricPageText), the save, and the line being sung, which
// follows the player's position events while the song the lyrics were
// searched for plays (see LyricSong), and is none otherwise. Everything runs
// on the user-interface thread; the page loader is this window's own and
// nobody else's.
class LyricActions : public QObject
{
    Q_OBJECT
public:
    static const QString NotFoundMessage;
    static const QString SaveFilter;
    static const QString SaveTitle;

    // The lyrics follow the attempt's current song, and the line being sung
    // the player's position.
    LyricActions(PageLoader &loader, MediaPlayer &player, PlaybackAttempt &attempt,
                 UserDialogs &dialogs, QObject *parent = nullptr);

    // The search site's host, with its port when it has one.
    void setSiteHost(const QString &host) { m_siteHost = host; }
    QString siteHost() const { return m_siteHost; }
    // The lyric search address; the word is the GB18030 bytes of text,
    // percent-encoded, so that "&", "#" and blanks in a title are searched for.
    QString searchAddress(const QString &text) const;

    // "搜索": the list shows the searching line and the page starts loading;
    // a search before the previous page completed replaces its navigation.
    // The lyrics found belong to the song that plays now (or starts next).
    // Throws HostedError when the loader fails.
    void search(const QString &text);
    // "下一篇歌词": the next block of what is left of the page, or the
    // not-found message, which leaves the page text as it was.
    void nextLyric();
    // "保存": asks for a file name and writes the lines to it (GB18030, each
    // line ended by CR LF); a name without an extension gets ".txt". Throws
    // SaveFileError when the file cannot be written; the file then stays as it
    // was, and the list is unchanged either way.
    void save();
    // Writes the lines that save() writes to path, as it does.
    void saveTo(const QString &path) const;

    // What the list shows, each line whole.
    QStringList lines() const { return m_model.lines(); }
    // The same lines and the row being sung, for the list's view.
    LyricLinesModel &listModel() { return m_model; }
    // True while the list shows a block with time tags.
    bool timed() const { return m_sheet.timed; }
    // True while the list shows a block of lyrics, not the searching line or
    // the not-found message.
    bool found() const { return m_found; }
    // The block shown, one sheet line per list row.
    const Lrc::Sheet &sheet() const { return m_sheet; }
    // True when the lyrics shown were searched for the song that plays now,
    // or for the one that starts next (see LyricSong).
    bool forCurrentSong() const { return m_song.tiedToCurrentSong(); }
    // The player's position as its last event gave it, in milliseconds; 0
    // again when a medium starts.
    qint64 positionMs() const { return m_positionMs; }
    // The row of the line being sung, -1 when none (also while another song
    // plays, or none, or the song has ended).
    int currentLine() const { return m_currentLine; }
    // What is left of the last page (GB18030).
    QByteArray pageText() const { return m_pageText; }

signals:
    void linesChanged();
    void currentLineChanged(int row);
    // positionMs() was followed to a new value; comes after any
    // currentLineChanged() of the same event.
    void positionChanged(qint64 ms);
    // forCurrentSong() or the song's playing may have changed.
    void songChanged();

private:
    void pageComplete();
    void showSheet(Lrc::Sheet sheet);
    void setLines(const QStringList &lines);
    void follow(double seconds);
    void updateCurrentLine();

    PageLoader &m_loader;
    UserDialogs &m_dialogs;
    QString m_siteHost = QStringLiteral("127.0.0.1:8631");
    QByteArray m_pageText;
    LyricLinesModel m_model;
    LyricSong m_song;
    Lrc::Sheet m_sheet;
    bool m_found = false;
    // The player's position as its last event gave it, in milliseconds.
    qint64 m_positionMs = 0;
    int m_currentLine = -1;
};
