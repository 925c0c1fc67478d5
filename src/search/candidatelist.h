#pragma once

#include "core/textgrid.h"

class MediaPlayer;
struct SharedState;

// The candidate address list: row 0 is a header without text, candidates
// start at row 1; column 0 holds the title, column 1 the address. The empty
// list has two rows: the header and one empty row.
class CandidateList : public TextGridModel
{
    Q_OBJECT
public:
    enum Column { Title = 0, Address = 1 };

    explicit CandidateList(QObject *parent = nullptr);

    QString title(int row) const { return cell(row, Title); }
    QString address(int row) const { return cell(row, Address); }
    // Empties every cell and sets the row count to 2.
    void reset();
    // The titles of rows 1 to the last, in order.
    QStringList titles() const;

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // Row 0 is a fixed header: never selected (the view draws it in silver).
    Qt::ItemFlags flags(const QModelIndex &index) const override;
};

// A known address becomes the one candidate and plays: the list is emptied to
// its header and row 1 holds title and address, CurrentCandidate := 1,
// WaitTicks := 0, and the player opens the address. Used wherever Tunvale
// plays an address it already has (a remembered playlist row, a history
// entry). A player failure (HostedError) goes to the caller.
void playOnlyCandidate(CandidateList &candidates, SharedState &state, MediaPlayer &player,
                       const QString &title, const QString &address);
