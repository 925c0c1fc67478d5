#pragma once

#include "hosted/hostederror.h"
#include "hosted/mediaplayer.h"

#include <QStringList>

#include <cmath>

// A player whose state a test sets directly. Every call is recorded in calls()
// ("url=ADDRESS", "close", "play", "stop", "pause", "seek=SECONDS", "volume=N",
// "device=NAME"),
// so a test can check what the logic asked for and in which order.
// With available = false every call throws HostedError, like a player that
// could not start.
//
// The calls change the state as the real player's do at once (setUrl() opens:
// Transitioning; stop(): Stopped; a seek moves the position of a loaded
// medium only; ...); what the real player does later, the test raises with
// the raise functions, in the order the contract gives. The contract suite
// (tests/hosted/test_playercontract.cpp) drives this fake and libmpv alike.
class FakePlayer : public MediaPlayer
{
    Q_OBJECT
public:
    using MediaPlayer::MediaPlayer;

    bool available = true;
    int state = Stopped;
    QString statusText;
    double position = 0;
    double length = 0;
    int volumeLevel = 50;
    // What audioDevices() gives; the back end's own choice always first.
    QList<AudioDevice> devices{{autoAudioDevice(), QStringLiteral("Autoselect device")}};
    QString device = autoAudioDevice();
    QStringList calls;
    int prepares = 0;         // calls of prepare()
    bool holdPrepared = false; // prepare() leaves prepared() to finishPrepare()

    bool isAvailable() const override { return available; }
    void prepare() override
    {
        ++prepares;
        if (!holdPrepared)
            emit prepared();
    }
    void finishPrepare() { emit prepared(); }
    void shutdown() override
    {
        calls << QStringLiteral("shutdown");
        available = false;
        state = Stopped;
    }
    void setUrl(const QString &url) override
    {
        check();
        calls << QStringLiteral("url=") + url;
        if (url.isEmpty()) {
            drop();
            return;
        }
        m_url = url;
        m_pauseWhenLoaded = false;
        state = Transitioning;
        position = 0;
        length = 0;
        emit addressChanged();
    }
    QString url() const override { check(); return m_url; }
    void close() override
    {
        check();
        calls << QStringLiteral("close");
        drop();
    }
    int playState() const override { check(); return state; }
    QString status() const override { check(); return statusText; }
    void play() override
    {
        check();
        calls << QStringLiteral("play");
        if (m_url.isEmpty())
            return;
        m_pauseWhenLoaded = false;
        if (state == Stopped) {
            state = Transitioning; // opened again from its beginning
            position = 0;
        } else if (state == Paused) {
            state = Playing;
        }
    }
    void stop() override
    {
        check();
        calls << QStringLiteral("stop");
        state = Stopped;
        position = 0;
    }
    void pause() override
    {
        check();
        calls << QStringLiteral("pause");
        if (state == Playing || state == Buffering)
            state = Paused;
        else if (state == Transitioning)
            m_pauseWhenLoaded = true;
    }
    double currentPosition() const override { check(); return position; }
    void setCurrentPosition(double seconds) override
    {
        check();
        calls << QStringLiteral("seek=%1").arg(seconds);
        if (!isLoaded() || !std::isfinite(seconds))
            return;
        position = length > 0 ? qBound(0.0, seconds, length) : qMax(0.0, seconds);
    }
    QString currentPositionString() const override { check(); return clock(position); }
    double duration() const override { check(); return length; }
    QString durationString() const override { check(); return clock(length); }
    int volume() const override { check(); return volumeLevel; }
    void setVolume(int volume) override
    {
        check();
        volumeLevel = qBound(0, volume, 100);
        calls << QStringLiteral("volume=%1").arg(volume);
    }

    QList<AudioDevice> audioDevices() const override
    {
        check();
        return devices;
    }
    QString audioDevice() const override
    {
        check();
        return device;
    }
    void setAudioDevice(const QString &name) override
    {
        check();
        device = name.isEmpty() ? autoAudioDevice() : name;
        calls << QStringLiteral("device=") + device;
    }

    // Raise the player's events as libmpv would.
    void raiseBuffering(bool start) { emit buffering(start); }
    void raisePositionChange(double from, double to) { emit positionChange(from, to); }
    // A seek settled: its position change, then seeked().
    void raiseSeek(double from, double to)
    {
        emit positionChange(from, to);
        emit seeked(to);
    }
    // A medium paused while it opened is Paused from here on.
    void raiseMediaChange()
    {
        if (m_pauseWhenLoaded)
            state = Paused;
        m_pauseWhenLoaded = false;
        emit mediaChange();
    }
    // The medium could not be opened or played: stopped at position 0, the
    // address kept, then mediaError().
    void raiseMediaError()
    {
        state = Stopped;
        position = 0;
        emit mediaError();
    }
    // The medium plays to its end: stopped at position 0, the address kept,
    // then endOfMedia().
    void finishMedium()
    {
        state = Stopped;
        position = 0;
        emit endOfMedia();
    }
    // The sound output cannot be opened: stopped, status() gives message from
    // then on, then outputError(message).
    void raiseOutputError(const QString &message)
    {
        state = Stopped;
        position = 0;
        statusText = message;
        emit outputError(message);
    }

private:
    bool isLoaded() const { return state == Playing || state == Paused || state == Buffering; }
    // close() and setUrl(""): addressChanged() only when there was an address.
    void drop()
    {
        const bool had = !m_url.isEmpty();
        m_url.clear();
        state = Stopped;
        position = 0;
        length = 0;
        if (had)
            emit addressChanged();
    }
    void check() const
    {
        if (!available)
            throw HostedError("播放器不可用");
    }
    static QString clock(double seconds)
    {
        const int s = int(seconds);
        return QStringLiteral("%1:%2").arg(s / 60, 2, 10, QLatin1Char('0'))
            .arg(s % 60, 2, 10, QLatin1Char('0'));
    }
    QString m_url;
    bool m_pauseWhenLoaded = false;
};
