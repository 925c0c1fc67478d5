#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

// The texts and bar positions the main window shows, as plain state that logic
// writes and the window draws. Every setter that changes a value emits
// changed(); the status line also emits statusLineChanged() at once, because
// the info panel's song label must show it without delay.
class MainPanel : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    QString statusLine() const { return m_statusLine; }
    void setStatusLine(const QString &text);
    // The song label on the info panel: always the status line.
    QString songLabel() const { return m_statusLine; }

    QString playStateText() const { return m_playStateText; }
    void setPlayStateText(const QString &text);
    QString timeText() const { return m_timeText; }
    void setTimeText(const QString &text);

    QString applicationTitle() const { return m_applicationTitle; }
    void setApplicationTitle(const QString &text);
    QString trayHint() const { return m_trayHint; }
    void setTrayHint(const QString &text);

    // The request box: its text and its history list, newest first.
    QString requestText() const { return m_requestText; }
    void setRequestText(const QString &text);
    QStringList requestHistory() const { return m_requestHistory; }
    void setRequestHistory(const QStringList &history);
    QString requestButtonCaption() const { return m_requestButtonCaption; }
    void setRequestButtonCaption(const QString &text);

    // The position bar, whole seconds; the position never passes the maximum.
    int position() const { return m_position; }
    void setPosition(int seconds);
    int positionMaximum() const { return m_positionMaximum; }
    void setPositionMaximum(int seconds);

    // The volume bar, 0 to 100.
    int volume() const { return m_volume; }
    void setVolume(int volume);

signals:
    void changed();
    void statusLineChanged(const QString &text);

private:
    void touch() { emit changed(); }

    QString m_statusLine = QStringLiteral("edtstate");
    QString m_playStateText = QStringLiteral("状态  ");
    QString m_timeText = QStringLiteral("当前/总长       ");
    QString m_applicationTitle = QStringLiteral("Tunvale");
    QString m_trayHint = QStringLiteral("Tunvale");
    QString m_requestText = QStringLiteral("输入歌名或歌手名");
    QStringList m_requestHistory;
    QString m_requestButtonCaption = QStringLiteral("点歌");
    int m_position = 0;
    int m_positionMaximum = 100;
    int m_volume = 0;
};
