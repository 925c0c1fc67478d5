/*
 * Holds the main panel's displayed values and announces changes: each setter here passes its
 * value, limited to its range where it has one, to assign(), which emits the matching signal only
 * when the stored value differs.
 */
#include "core/mainpanel.h"

#include <algorithm>

namespace {

// Stores value and emits through signal when it differs from what was there.
template<typename T, typename Signal>
void assign(MainPanel *panel, T &member, const T &value, Signal signal)
{
    if (member == value)
        return;
    // Stored before the signal goes out, so a slot that reads the panel sees the new value, and
    // one that sets the same value again causes no further signal.
    member = value;
    emit(panel->*signal)(value);
}

} // namespace

void MainPanel::setStatusLine(const QString &text)
{
    // Must come before assign(), which overwrites the old text compared here; once true, the flag
    // stays true in this setter.
    m_statusLineWritten = m_statusLineWritten || text != m_statusLine;
    assign(this, m_statusLine, text, &MainPanel::statusLineChanged);
}

void MainPanel::setPlayStateText(const QString &text)
{
    assign(this, m_playStateText, text, &MainPanel::playStateTextChanged);
}

void MainPanel::setTimeText(const QString &text)
{
    assign(this, m_timeText, text, &MainPanel::timeTextChanged);
}

void MainPanel::setApplicationTitle(const QString &text)
{
    assign(this, m_applicationTitle, text, &MainPanel::applicationTitleChanged);
}

void MainPanel::setTrayHint(const QString &text)
{
    assign(this, m_trayHint, text, &MainPanel::trayHintChanged);
}

void MainPanel::setRequestText(const QString &text)
{
    assign(this, m_requestText, text, &MainPanel::requestTextChanged);
}

void MainPanel::setRequestHistory(const QStringList &history)
{
    assign(this, m_requestHistory, history.mid(0, RequestHistoryLimit),
           &MainPanel::requestHistoryChanged);
}

void MainPanel::setRequestButtonCaption(const QString &text)
{
    assign(this, m_requestButtonCaption, text, &MainPanel::requestButtonCaptionChanged);
}

void MainPanel::setDownloadButtonCaption(const QString &text)
{
    assign(this, m_downloadButtonCaption, text, &MainPanel::downloadButtonCaptionChanged);
}

void MainPanel::setPosition(int seconds)
{
    assign(this, m_position, std::clamp(seconds, 0, m_positionMaximum),
           &MainPanel::positionChanged);
}

void MainPanel::setPositionMaximum(int seconds)
{
    assign(this, m_positionMaximum, std::max(0, seconds), &MainPanel::positionMaximumChanged);
    // Pulls the position under a lowered maximum: at position 150, a new maximum of 100 emits the
    // maximum first, then position 100.
    setPosition(std::min(m_position, m_positionMaximum));
}

void MainPanel::setVolume(int volume)
{
    assign(this, m_volume, std::clamp(volume, 0, 100), &MainPanel::volumeChanged);
}
