#pragma once

#include "core/textgrid.h"

// The play history: two columns (never fewer, whatever a file says), newest
// entry in row 0, at least one row; empty when it is one row with both cells
// empty. Each row holds the request text the song was played under and the
// address that played. The user may resize the columns; the widths travel
// with the history file.
class HistoryModel : public TextGridModel
{
    Q_OBJECT
public:
    enum Column { RequestText = 0, Address = 1 };
    static constexpr int ColumnCount = 2;

    explicit HistoryModel(QObject *parent = nullptr);

    QString requestText(int row) const { return cell(row, RequestText); }
    QString address(int row) const { return cell(row, Address); }
};
