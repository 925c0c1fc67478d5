#pragma once

#include "core/textgrid.h"

// The candidate address list: row 0 is a header, candidates start at row 1;
// column 0 holds the title, column 1 the address, column 2 what happened to
// the candidate ("主机不存在", "正在播放", ...), column 3 the music source it
// came from (empty for the search site). The empty list has two rows: the
// header and one empty row. The header row shows only "状态" above the status
// column and "来源" above the source column; its cells themselves stay empty,
// so emptying the cells keeps the header. A row without an address is a line
// about a source that found nothing to try (why in its status), never a
// candidate.
class CandidateList : public TextGridModel
{
    Q_OBJECT
public:
    enum Column { Title = 0, Address = 1, Status = 2, Source = 3 };

    explicit CandidateList(QObject *parent = nullptr);

    QString title(int row) const { return cell(row, Title); }
    QString address(int row) const { return cell(row, Address); }
    QString status(int row) const { return cell(row, Status); }
    QString source(int row) const { return cell(row, Source); }

    // What happened to the candidate in row; the header row and rows outside
    // the list are left alone. A text other than "正在播放" ends the playing
    // mark of that row.
    void setStatus(int row, const QString &text);
    // row plays now: it reads "正在播放", and a row that played before it reads
    // "已播放".
    void markPlaying(int row);
    // Another candidate or song takes over: the row that reads "正在播放"
    // reads "已播放".
    void endPlaying();

    // The status texts.
    static QString hostNotFoundText() { return QStringLiteral("主机不存在"); }
    static QString connectTimeoutText() { return QStringLiteral("连接超时"); }
    static QString bufferTimeoutText() { return QStringLiteral("缓冲超时"); }
    static QString playingText() { return QStringLiteral("正在播放"); }
    static QString playedText() { return QStringLiteral("已播放"); }
    // "播放失败：" and the reason, from the player's status text after a failure
    // ("播放失败：HTTP 404", or one without the reason, "播放失败").
    static QString playFailedText(const QString &playerStatus);
    // Empties every cell and sets the row count to 2.
    void reset();
    // A row that is a line about a source (no address, a source named).
    bool isSourceLine(int row) const;
    // The titles of rows 1 to the last, in order, lines about sources left out.
    QStringList titles() const;

    // Row 0 shows "状态" above the status column.
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    // Row 0 is a fixed header: never selected (the view draws it in silver).
    Qt::ItemFlags flags(const QModelIndex &index) const override;

private:
    // The row that reads "正在播放"; -1 when none. Which candidate is tried
    // is the attempt's CurrentCandidate; this is only what the column shows.
    int playingRow() const;
};
