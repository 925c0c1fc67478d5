/*
 * Serves the lyric lines to a view: new lines reset the whole model, while a moved highlight
 * signals only the rows it touches.
 */
#include "lyrics/lyriclinesmodel.h"

#include "core/text.h"

int LyricLinesModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_lines.size());
}

QVariant LyricLinesModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_lines.size())
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return Text::shownPart(m_lines.at(index.row()));
    case SungRole:
        return index.row() == m_sungRow;
    default:
        return {};
    }
}

void LyricLinesModel::setLines(const QStringList &lines)
{
    beginResetModel();
    m_lines = lines;
    m_sungRow = -1;
    endResetModel();
}

void LyricLinesModel::setSungRow(int row)
{
    if (row < 0 || row >= m_lines.size())
        row = -1;
    if (row == m_sungRow)
        return;
    const int old = m_sungRow;
    m_sungRow = row;
    // Going from row 3 to row 4 signals both, one to lose the highlight and one to gain it; -1 is
    // no row and is skipped.
    for (const int changed : {old, row}) {
        if (changed >= 0)
            emit dataChanged(index(changed), index(changed), {SungRole});
    }
}
