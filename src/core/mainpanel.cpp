#include "core/mainpanel.h"

#include <algorithm>

void MainPanel::setStatusLine(const QString &text)
{
    if (text == m_statusLine)
        return;
    m_statusLine = text;
    emit statusLineChanged(text);
    touch();
}

#define TUNVALE_PANEL_SETTER(name, member)                                                    \
    void MainPanel::name(const QString &text)                                               \
    {                                                                                        \
        if (text == member)                                                                  \
            return;                                                                          \
        member = text;                                                                       \
        touch();                                                                             \
    }

TUNVALE_PANEL_SETTER(setPlayStateText, m_playStateText)
TUNVALE_PANEL_SETTER(setTimeText, m_timeText)
TUNVALE_PANEL_SETTER(setApplicationTitle, m_applicationTitle)
TUNVALE_PANEL_SETTER(setTrayHint, m_trayHint)
TUNVALE_PANEL_SETTER(setRequestText, m_requestText)
TUNVALE_PANEL_SETTER(setRequestButtonCaption, m_requestButtonCaption)
#undef TUNVALE_PANEL_SETTER

void MainPanel::setRequestHistory(const QStringList &history)
{
    if (history == m_requestHistory)
        return;
    m_requestHistory = history;
    touch();
}

void MainPanel::setPosition(int seconds)
{
    seconds = std::clamp(seconds, 0, m_positionMaximum);
    if (seconds == m_position)
        return;
    m_position = seconds;
    touch();
}

void MainPanel::setPositionMaximum(int seconds)
{
    seconds = std::max(0, seconds);
    if (seconds == m_positionMaximum)
        return;
    m_positionMaximum = seconds;
    m_position = std::min(m_position, seconds);
    touch();
}

void MainPanel::setVolume(int volume)
{
    volume = std::clamp(volume, 0, 100);
    if (volume == m_volume)
        return;
    m_volume = volume;
    touch();
}
