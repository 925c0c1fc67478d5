#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

// The texts and bar positions the main window shows, as plain state that logic
// writes and views draw. Each property has a signal of its own, emitted at
// once by the setter and only when the value changes, so the main window, the
// floating status window and desktop services follow without polling.
// Everything runs on the user-interface thread.
class MainPanel : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // The status line; the info panel's song label always shows it.
    QString statusLine() const { return m_statusLine; }
    void setStatusLine(const QString &text);
    // False until the status line first changes: the song label keeps its own
    // first caption until then.
    bool statusLineWritten() const { return m_statusLineWritten; }

    QString playStateText() const { return m_playStateText; }
    void setPlayStateText(const QString &text);
    QString timeText() const { return m_timeText; }
    void setTimeText(const QString &text);

    QString applicationTitle() const { return m_applicationTitle; }
    void setApplicationTitle(const QString &text);
    QString trayHint() const { return m_trayHint; }
    void setTrayHint(const QString &text);

    // The request box: its text and its history list, newest first. The
    // history keeps its newest RequestHistoryLimit entries; older ones drop.
    static constexpr int RequestHistoryLimit = 1000;
    QString requestText() const { return m_requestText; }
    void setRequestText(const QString &text);
    QStringList requestHistory() const { return m_requestHistory; }
    void setRequestHistory(const QStringList &history);
    QString requestButtonCaption() const { return m_requestButtonCaption; }
    void setRequestButtonCaption(const QString &text);
    // The download button: "下载" while no transfer runs, else "停止" or its
    // progress ("45%", "123K"); the caption is the only record of a transfer.
    QString downloadButtonCaption() const { return m_downloadButtonCaption; }
    void setDownloadButtonCaption(const QString &text);

    // The position bar, whole seconds; the position never passes the maximum.
    int position() const { return m_position; }
    void setPosition(int seconds);
    int positionMaximum() const { return m_positionMaximum; }
    void setPositionMaximum(int seconds);

    // The volume bar, 0 to 100.
    int volume() const { return m_volume; }
    void setVolume(int volume);

signals:
    void statusLineChanged(const QString &text);
    void playStateTextChanged(const QString &text);
    void timeTextChanged(const QString &text);
    void applicationTitleChanged(const QString &text);
    void trayHintChanged(const QString &text);
    void requestTextChanged(const QString &text);
    void requestHistoryChanged(const QStringList &history);
    void requestButtonCaptionChanged(const QString &text);
    void downloadButtonCaptionChanged(const QString &text);
    void positionChanged(int seconds);
    void positionMaximumChanged(int seconds);
    void volumeChanged(int volume);

private:
    QString m_statusLine = QStringLiteral("edtstate");
    bool m_statusLineWritten = false;
    QString m_playStateText = QStringLiteral("状态  ");
    QString m_timeText = QStringLiteral("当前/总长       ");
    QString m_applicationTitle = QStringLiteral("Tunvale");
    QString m_trayHint = QStringLiteral("Tunvale");
    QString m_requestText = QStringLiteral("输入歌名或歌手名");
    QStringList m_requestHistory;
    QString m_requestButtonCaption = QStringLiteral("点歌");
    QString m_downloadButtonCaption = QStringLiteral("下载");
    int m_position = 0;
    int m_positionMaximum = 100;
    int m_volume = 0;
};
