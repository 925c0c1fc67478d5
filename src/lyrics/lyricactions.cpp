/*
 * Takes lyric blocks one at a time from a loaded result page, shows them in the list model and
 * tracks the row being sung. A search only starts the navigation; the loader's completion signal
 * later stores the page bytes and takes the first block, and nextLyric() cuts further ones from
 * what is left. The sung row depends on the sheet, the position and the tied song, so it is worked
 * out again when one of them changes, and m_sheet must be assigned before setLines() runs.
 */
#include "lyrics/lyricactions.h"

#include "core/savefile.h"
#include "core/text.h"
#include "core/userdialogs.h"
#include "hosted/mediaplayer.h"
#include "hosted/pageloader.h"
#include "lyrics/lyricscanner.h"

#include <QIODevice>

#include <algorithm>
#include <cmath>
#include <utility>

const QString LyricActions::NotFoundMessage =
    QStringLiteral("找不到匹配歌词.请搜索\"歌名+歌手\"以提高准确率");
const QString LyricActions::SaveFilter = QStringLiteral("歌词(txt) (*.txt)");
const QString LyricActions::SaveTitle = QStringLiteral("保存歌词");

namespace {

// A name without "." after its last folder separator gets ".txt".
QString withTextExtension(const QString &path)
{
    // Starting after the last slash keeps a dot in a folder name from counting: "/a.b/song"
    // becomes "/a.b/song.txt". Without a slash the index is -1, so the search starts at 0.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (path.indexOf(QLatin1Char('.'), slash + 1) < 0)
        return path + QStringLiteral(".txt");
    return path;
}

} // namespace

LyricActions::LyricActions(PageLoader &loader, MediaPlayer &player, PlaybackAttempt &attempt,
                           UserDialogs &dialogs, QObject *parent)
    : QObject(parent), m_loader(loader), m_dialogs(dialogs), m_song(attempt, player)
{
    connect(&m_song, &LyricSong::restarted, this, [this] {
        m_positionMs = 0;
        updateCurrentLine();
        emit positionChanged(m_positionMs);
    });
    connect(&m_song, &LyricSong::changed, this, [this] {
        updateCurrentLine();
        emit songChanged();
    });
    connect(&m_loader, &PageLoader::documentComplete, this, &LyricActions::pageComplete);
    // The line being sung follows the player's own events: no timer polls it.
    connect(&player, &MediaPlayer::positionChange, this,
            [this](double, double position) { follow(position); });
}

QString LyricActions::searchAddress(const QString &text) const
{
    return QStringLiteral("http://") + m_siteHost
        + QStringLiteral("/m?rn=10&tn=baidump3lyric&ct=150994944&word=")
        + QString::fromLatin1(Text::percentEncodeGbk(text)) + QStringLiteral("&lm=-1");
}

void LyricActions::search(const QString &text)
{
    // Cleared before the tie below, which can emit changed() and would otherwise pick a row from
    // the old block.
    m_sheet = {};
    m_found = false;
    m_song.tieToCurrentSong();
    setLines({QStringLiteral("正在寻找:") + text + QStringLiteral("的歌词，请稍等")});
    emit songChanged();
    // If this throws, the searching line stays in the list and m_pageText still holds the previous
    // page.
    m_loader.navigate(searchAddress(text));
}

void LyricActions::pageComplete()
{
    m_pageText = Text::crLfLines(m_loader.bodyMarkup());
    nextLyric();
}

void LyricActions::nextLyric()
{
    LyricScanner::Extraction block = LyricScanner::extractNext(m_pageText);
    if (!block.found) {
        m_sheet = {};
        m_found = false;
        setLines({NotFoundMessage});
        return;
    }
    // The decoded lines go before the sheet is shown: a block of many lines
    // is then held twice at most, never three times.
    Lrc::Sheet sheet = Lrc::parse(Text::fromGbkList(std::exchange(block.lines, {})));
    showSheet(std::move(sheet));
}

void LyricActions::showSheet(Lrc::Sheet sheet)
{
    m_sheet = std::move(sheet);
    m_found = true;
    setLines(Lrc::shownLines(m_sheet));
}

void LyricActions::setLines(const QStringList &lines)
{
    m_model.setLines(lines);
    // Matches the model, which has just dropped its sung row. With the old value kept, an equal
    // new row would return early from updateCurrentLine() and never be highlighted.
    m_currentLine = -1;
    emit linesChanged();
    updateCurrentLine();
}

void LyricActions::save()
{
    const QString chosen =
        m_dialogs.chooseFileToSave(SaveFilter, QStringLiteral("txt"), QString(), SaveTitle);
    if (chosen.isEmpty())
        return;
    saveTo(withTextExtension(chosen));
}

void LyricActions::saveTo(const QString &path) const
{
    const QStringList lines = m_sheet.timed ? Lrc::savedLines(m_sheet) : m_model.lines();
    QByteArray bytes;
    for (const QString &line : lines)
        bytes += Text::toGbk(line) + "\r\n";
    SaveFile::write(path, bytes);
}

void LyricActions::follow(double seconds)
{
    // A position beyond a few years is no song's; it is held there.
    if (!std::isfinite(seconds) || seconds < 0)
        seconds = 0;
    // The cap gives at most 1e11 ms, well within qint64; the 0.5 then rounds to the nearest
    // millisecond, so 1.2346 s becomes 1235.
    seconds = std::min(seconds, 1e8);
    m_positionMs = qint64(seconds * 1000.0 + 0.5);
    updateCurrentLine();
    emit positionChanged(m_positionMs);
}

void LyricActions::updateCurrentLine()
{
    const int row = m_song.playing() ? Lrc::lineAt(m_sheet, m_positionMs) : -1;
    if (row == m_currentLine)
        return;
    // Stored before the signal, so that a slot calling currentLine() reads the new row.
    m_currentLine = row;
    m_model.setSungRow(row);
    emit currentLineChanged(row);
}
