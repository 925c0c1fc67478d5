#include "playback/transport.h"

#include "core/errorsink.h"
#include "core/mainpanel.h"
#include "hosted/mediaplayer.h"
#include "hosted/pageloader.h"
#include "playback/supervisor.h"
#include "search/candidatelist.h"

#include <utility>

Transport::Transport(MediaPlayer &player, PageLoader &searchLoader, MainPanel &panel,
                     ErrorSink &errors, QObject *parent)
    : QObject(parent),
      m_player(player),
      m_searchLoader(searchLoader),
      m_panel(panel),
      m_errors(errors)
{
    connect(&m_player, &MediaPlayer::buffering, this, [this] { onBuffering(); });
    connect(&m_player, &MediaPlayer::positionChange, this,
            [this](double, double newPosition) { onPositionChange(newPosition); });
    connect(&m_player, &MediaPlayer::mediaChange, this, [this] { onMediaChange(); });
    connect(&m_player, &MediaPlayer::mediaError, this, [this] { onMediaError(); });
    // A sound output that cannot open is no fault of the address: it is said,
    // and no other address is tried.
    // The status line is cut off at its edge: the first time, a message says
    // it whole, with what to do.
    connect(&m_player, &MediaPlayer::outputError, this, [this](const QString &message) {
        m_errors.run([this, message] { m_panel.setStatusLine(message); });
        if (!std::exchange(m_outputMessageGiven, true))
            m_errors.report(outputMessage(message));
    });
}

QString Transport::outputMessage(const QString &message)
{
    return message
        + QStringLiteral("\n\n请在“选项”→“声音输出...”中选择一个可用的声音设备。"
                         "没有声音设备的机器上，可以用 TUNVALE_MPV_OPTIONS=ao=null 启动"
                         "Tunvale，歌曲将无声播放。");
}

void Transport::play()
{
    m_errors.run([this] { m_player.play(); });
}

void Transport::pause()
{
    m_errors.run([this] { m_player.pause(); });
}

void Transport::stop()
{
    m_errors.run([this] {
        m_searchLoader.stop();
        m_player.stop();
        m_panel.setPosition(0);
    });
}

void Transport::scrollVolume(int position)
{
    // The bar has moved already; the panel keeps the bar's value, so it moves first.
    m_panel.setVolume(position);
    m_errors.run([this] { m_player.setVolume(m_panel.volume()); });
}

void Transport::scrollPosition(int position)
{
    m_panel.setPosition(position);
    m_errors.run([this] { m_player.setCurrentPosition(m_panel.position()); });
}

// The event handlers run inside the player's signal emission: whatever fails
// in them goes to the sink and no further.

void Transport::onBuffering()
{
    m_errors.run([this] { m_panel.setStatusLine(QStringLiteral("正在缓冲,请稍等")); });
}

void Transport::onPositionChange(double newPosition)
{
    m_errors.run([this, newPosition] { m_panel.setPosition(wholeSeconds(newPosition)); });
}

void Transport::onMediaChange()
{
    m_errors.run([this] {
        m_panel.setPositionMaximum(wholeSeconds(m_player.duration()));
        emit mediumOpened(m_panel.requestText(), m_player.url());
    });
}

void Transport::onMediaError()
{
    m_errors.run([this] {
        emit addressSwitchWanted(CandidateList::playFailedText(m_player.status()));
    });
}
