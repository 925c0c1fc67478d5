#include "search/candidatelist.h"

#include "core/sharedstate.h"
#include "hosted/mediaplayer.h"


CandidateList::CandidateList(QObject *parent) : TextGridModel(2, 2, parent)
{
    setColumnWidth(Title, 131);
    setColumnWidth(Address, 259);
}

void CandidateList::reset()
{
    clearCells();
    setRows(2);
}

QStringList CandidateList::titles() const
{
    QStringList result;
    for (int r = 1; r < rows(); ++r)
        result << title(r);
    return result;
}

QVariant CandidateList::headerData(int, Qt::Orientation, int) const
{
    return {}; // the header row carries no text
}

Qt::ItemFlags CandidateList::flags(const QModelIndex &index) const
{
    if (index.row() == 0)
        return Qt::ItemIsEnabled;
    return TextGridModel::flags(index);
}

void playOnlyCandidate(CandidateList &candidates, SharedState &state, MediaPlayer &player,
                       const QString &title, const QString &address)
{
    candidates.reset();
    candidates.setCell(1, CandidateList::Title, title);
    candidates.setCell(1, CandidateList::Address, address);
    state.currentCandidate = 1;
    state.waitTicks = 0;
    player.setUrl(address);
}
