/*
 * Holds the candidates as a text grid in which the status column doubles as state: the playing row
 * is found by its text, not stored apart. Writing another status therefore also takes the playing
 * mark away, and endPlaying() changes nothing when no row carries it.
 */
#include "search/candidatelist.h"


CandidateList::CandidateList(QObject *parent) : TextGridModel(2, 4, parent)
{
    setColumnWidth(Title, 131);
    setColumnWidth(Address, 259);
    setColumnWidth(Status, 150);
    setColumnWidth(Source, 90);
}

void CandidateList::setStatus(int row, const QString &text)
{
    if (row >= 1 && row < rows())
        setCell(row, Status, text);
}

void CandidateList::markPlaying(int row)
{
    // Leaving an already marked row alone keeps repeated playing ticks from turning it to the
    // played text and back.
    if (row < 1 || row >= rows() || status(row) == playingText())
        return;
    endPlaying();
    setCell(row, Status, playingText());
}

void CandidateList::endPlaying()
{
    const int row = playingRow();
    if (row >= 0)
        setCell(row, Status, playedText());
}

int CandidateList::playingRow() const
{
    for (int r = 1; r < rows(); ++r) {
        if (status(r) == playingText())
            return r;
    }
    return -1;
}

QString CandidateList::playFailedText(const QString &playerStatus)
{
    static const QString failed = QStringLiteral("播放失败");
    // A text that already starts with the prefix is returned as it is, so the prefix is not
    // doubled; "HTTP 404" becomes "播放失败：HTTP 404".
    if (playerStatus.startsWith(failed))
        return playerStatus;
    return playerStatus.isEmpty() ? failed : failed + QStringLiteral("：") + playerStatus;
}

QVariant CandidateList::data(const QModelIndex &index, int role) const
{
    if (index.row() == 0 && (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)) {
        if (index.column() == Status)
            return QStringLiteral("状态");
        if (index.column() == Source)
            return QStringLiteral("来源");
    }
    return TextGridModel::data(index, role);
}

void CandidateList::reset()
{
    clearCells();
    setRows(2);
}

bool CandidateList::isSourceLine(int row) const
{
    // A row with both cells empty does not count, so titles() on a freshly reset list returns one
    // empty string.
    return address(row).isEmpty() && !source(row).isEmpty();
}

QStringList CandidateList::titles() const
{
    QStringList result;
    for (int r = 1; r < rows(); ++r) {
        // A line about a source names no song.
        if (!isSourceLine(r))
            result << title(r);
    }
    return result;
}

QVariant CandidateList::headerData(int, Qt::Orientation, int) const
{
    return {}; // the grid has no header cells; row 0 is its header
}

Qt::ItemFlags CandidateList::flags(const QModelIndex &index) const
{
    if (index.row() == 0)
        return Qt::ItemIsEnabled;
    return TextGridModel::flags(index);
}
