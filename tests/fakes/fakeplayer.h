#pragma once

#include "hosted/hostederror.h"
#include "hosted/mediaplayer.h"

#include <QStringList>

// A player whose state a test sets directly. Every call is recorded in calls()
// ("url=ADDRESS", "close", "play", "stop", "pause", "seek=SECONDS", "volume=N"),
// so a test can check what the logic asked for and in which order.
// With available = false every call throws HostedError, like a player that
// could not start.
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
    }
    void setUrl(const QString &url) override
    {
        check();
        m_url = url;
        calls << QStringLiteral("url=") + url;
        emit addressChanged();
    }
    QString url() const override { check(); return m_url; }
    void close() override
    {
        check();
        m_url.clear();
        state = Stopped;
        calls << QStringLiteral("close");
        emit addressChanged();
    }
    int playState() const override { check(); return state; }
    QString status() const override { check(); return statusText; }
    void play() override { check(); calls << QStringLiteral("play"); }
    void stop() override { check(); calls << QStringLiteral("stop"); }
    void pause() override { check(); calls << QStringLiteral("pause"); }
    double currentPosition() const override { check(); return position; }
    void setCurrentPosition(double seconds) override
    {
        check();
        position = seconds;
        calls << QStringLiteral("seek=%1").arg(seconds);
    }
    QString currentPositionString() const override { check(); return clock(position); }
    double duration() const override { check(); return length; }
    QString durationString() const override { check(); return clock(length); }
    int volume() const override { check(); return volumeLevel; }
    void setVolume(int volume) override
    {
        check();
        volumeLevel = volume;
        calls << QStringLiteral("volume=%1").arg(volume);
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
    void raiseMediaChange() { emit mediaChange(); }
    void raiseMediaError() { emit mediaError(); }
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
};
