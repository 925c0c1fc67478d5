#pragma once

#include <QAbstractListModel>
#include <QStringList>

// The lyric list's rows for a view: the lines the lyric window shows, each
// given to the view cut to Text::ShownUnits (a page may hold a line of
// megabytes; the lines themselves stay whole for the save), and the row being
// sung. A view over it can take uniform item sizes: every row is one line of
// bounded text in the list's one font.
class LyricLinesModel : public QAbstractListModel
{
    Q_OBJECT
public:
    // True on the row being sung, false on every other.
    static constexpr int SungRole = Qt::UserRole + 1;

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    QStringList lines() const { return m_lines; }
    // Replaces every row; no row is sung afterwards.
    void setLines(const QStringList &lines);

    // -1 when none; a row outside the list counts as none.
    int sungRow() const { return m_sungRow; }
    void setSungRow(int row);

private:
    QStringList m_lines;
    int m_sungRow = -1;
};
