#pragma once

#include "hosted/musicsource.h"

#include <QTimer>

// A music source that answers when the test says so, keeping the source's
// contract: an answer ends the search in progress once and never inside
// search(); after cancel() or a newer search() the old one reports nothing,
// so answer() and fail() then do nothing. autoSongs, when set, answers every
// search after autoDelayMs by itself (never: hang). A stream address is the
// remembered form with "&t=fresh" after it.
class FakeMusicSource : public MusicSource
{
    Q_OBJECT
public:
    using MusicSource::MusicSource;

    QStringList searches;
    int cancels = 0;
    bool searching = false;
    std::optional<QList<SourceSong>> autoSongs;
    int autoDelayMs = 0;
    QString streamPrefix;

    void search(const QString &text, const QString &musicType) override
    {
        searches << text + QLatin1Char('|') + musicType;
        searching = true;
        const quint64 generation = ++m_generation;
        if (autoSongs) {
            QTimer::singleShot(autoDelayMs, this, [this, generation] {
                if (generation == m_generation)
                    answer(*autoSongs);
            });
        }
    }
    void cancel() override
    {
        ++cancels;
        ++m_generation;
        searching = false;
    }
    void test() override
    {
        QTimer::singleShot(0, this, [this] { emit tested(true, QStringLiteral("可用")); });
    }
    QString streamAddress(const QString &remembered) const override
    {
        if (streamPrefix.isEmpty() || !remembered.startsWith(streamPrefix))
            return {};
        return remembered + QStringLiteral("&t=fresh");
    }

    bool answer(const QList<SourceSong> &songs)
    {
        if (!std::exchange(searching, false))
            return false;
        emit found(songs);
        return true;
    }
    bool fail(const QString &reason)
    {
        if (!std::exchange(searching, false))
            return false;
        emit failed(reason);
        return true;
    }

private:
    quint64 m_generation = 0;
};
