#include "playback/transport.h"

#include "core/errorreport.h"
#include "core/mainpanel.h"
#include "core/options.h"
#include "hosted/mediaplayer.h"
#include "hosted/pageloader.h"
#include "playback/supervisor.h"

Transport::Transport(MediaPlayer &player, PageLoader &searchLoader, MainPanel &panel,
                     Options &options, std::function<void()> addressSwitch,
                     std::function<void(QString, QString)> addHistoryEntry, QObject *parent)
    : QObject(parent),
      m_player(player),
      m_searchLoader(searchLoader),
      m_panel(panel),
      m_options(options),
      m_addressSwitch(std::move(addressSwitch)),
      m_addHistoryEntry(std::move(addHistoryEntry))
{
    connect(&m_player, &MediaPlayer::buffering, this, [this] { onBuffering(); });
    connect(&m_player, &MediaPlayer::positionChange, this,
            [this](double, double newPosition) { onPositionChange(newPosition); });
    connect(&m_player, &MediaPlayer::mediaChange, this, [this] { onMediaChange(); });
    connect(&m_player, &MediaPlayer::mediaError, this, [this] { onMediaError(); });
}

void Transport::play()
{
    ErrorReport::reported([this] { m_player.play(); });
}

void Transport::pause()
{
    ErrorReport::reported([this] { m_player.pause(); });
}

void Transport::stop()
{
    ErrorReport::reported([this] {
        m_searchLoader.stop();
        m_player.stop();
        m_panel.setPosition(0);
    });
}

void Transport::scrollVolume(int position)
{
    // The bar has moved already; the panel keeps the bar's value, so it moves first.
    m_panel.setVolume(position);
    ErrorReport::reported([this] { m_player.setVolume(m_panel.volume()); });
}

void Transport::scrollPosition(int position)
{
    m_panel.setPosition(position);
    ErrorReport::reported([this] { m_player.setCurrentPosition(m_panel.position()); });
}

void Transport::toggleRepeat()
{
    m_options.repeatSong = !m_options.repeatSong;
    m_options.notify();
}

void Transport::toggle(Option option)
{
    switch (option) {
    case Option::ConnectTimeout:
        m_options.connectTimeout = !m_options.connectTimeout;
        break;
    case Option::BufferTimeout:
        m_options.bufferTimeout = !m_options.bufferTimeout;
        break;
    case Option::NextSongWhenNotFound:
        m_options.nextSongWhenNotFound = !m_options.nextSongWhenNotFound;
        break;
    case Option::NextSongAtListEnd:
        m_options.nextSongAtListEnd = !m_options.nextSongAtListEnd;
        break;
    case Option::PlaylistMode:
        // Both song-change options take the new value, whatever each held before.
        m_options.playlistMode = !m_options.playlistMode;
        m_options.nextSongWhenNotFound = m_options.playlistMode;
        m_options.nextSongAtListEnd = m_options.playlistMode;
        break;
    case Option::ValidityCheck:
        m_options.validityCheck = !m_options.validityCheck;
        break;
    }
    m_options.notify();
}

bool Transport::isChecked(Option option) const
{
    switch (option) {
    case Option::ConnectTimeout:
        return m_options.connectTimeout;
    case Option::BufferTimeout:
        return m_options.bufferTimeout;
    case Option::NextSongWhenNotFound:
        return m_options.nextSongWhenNotFound;
    case Option::NextSongAtListEnd:
        return m_options.nextSongAtListEnd;
    case Option::PlaylistMode:
        return m_options.playlistMode;
    case Option::ValidityCheck:
        return m_options.validityCheck;
    }
    return false;
}

QString Transport::menuCaption(Option option)
{
    switch (option) {
    case Option::ConnectTimeout:
        return QStringLiteral("5秒连接超时换址");
    case Option::BufferTimeout:
        return QStringLiteral("30秒缓冲超时换址");
    case Option::NextSongWhenNotFound:
        return QStringLiteral("搜索不到歌曲时换曲");
    case Option::NextSongAtListEnd:
        return QStringLiteral("有效地址到底时换曲");
    case Option::PlaylistMode:
        return QStringLiteral("启用点歌单模式");
    case Option::ValidityCheck:
        return QStringLiteral("有效性检测");
    }
    return {};
}

// The event handlers run inside the player's signal emission: whatever fails
// in them is reported here and goes no further.

void Transport::onBuffering()
{
    ErrorReport::reported([this] { m_panel.setStatusLine(QStringLiteral("正在缓冲,请稍等")); });
}

void Transport::onPositionChange(double newPosition)
{
    ErrorReport::reported([this, newPosition] { m_panel.setPosition(wholeSeconds(newPosition)); });
}

void Transport::onMediaChange()
{
    ErrorReport::reported([this] {
        m_panel.setPositionMaximum(wholeSeconds(m_player.duration()));
        const QString url = m_player.url();
        if (m_addHistoryEntry)
            m_addHistoryEntry(m_panel.requestText(), url);
    });
}

void Transport::onMediaError()
{
    ErrorReport::reported([this] {
        if (m_addressSwitch)
            m_addressSwitch();
    });
}
