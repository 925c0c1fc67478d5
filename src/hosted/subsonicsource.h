#pragma once

#include "hosted/musicsource.h"

#include <QByteArray>
#include <QPointer>
#include <QUrlQuery>

class QJsonObject;
class QNetworkAccessManager;
class QNetworkReply;

// A Subsonic server as a music source, through the REST API's JSON form:
// search3 for the request text (songs only), stream addresses for the songs.
// The server's API version is learnt from an unauthenticated ping first; from
// 1.13 on the salted token form authenticates (t = md5(password + salt), s =
// salt, new for every address), before it the hex-encoded password (p=enc:).
// A server that refuses tokens for the user (error 41) gets the hex form.
//
// The candidate's remembered form is the stream address without any
// credential, BASE/rest/stream.view?id=ID: it names server and song only, and
// streamAddress() turns it into a fresh address with credentials when it
// plays. Only the player ever sees an address with credentials.
//
// Answers are bounded (MaxAnswerBytes); an https server is checked against the
// system's certificates, and one whose certificate is not trusted is refused
// unless its SHA-256 fingerprint is the one accepted for this source.
// Everything runs on the user-interface thread.
class SubsonicSource final : public MusicSource
{
    Q_OBJECT
public:
    static constexpr qint64 MaxAnswerBytes = 8 * 1024 * 1024;
    static constexpr int MaxSongs = 100;
    static constexpr int TransferTimeoutMs = 10000;
    // The API version the client speaks at most.
    static const QString ClientVersion;

    // baseAddress: http://host:port[/path], without "/rest".
    SubsonicSource(const QString &baseAddress, const QString &user, QObject *parent = nullptr);
    ~SubsonicSource() override;

    void setPassword(const QString &password) { m_password = password; }
    bool hasPassword() const { return !m_password.isEmpty(); }
    // The SHA-256 fingerprint (hex, any case, colons allowed) of a
    // certificate the user accepted for this source; empty for none.
    void setAcceptedFingerprint(const QString &fingerprint);
    // The fingerprint of the certificate last refused as untrusted (lower-case
    // hex), for the user to accept; empty when none was refused.
    QString refusedFingerprint() const { return m_refusedFingerprint; }
    // The version the server reported, empty until it answered.
    QString apiVersion() const { return m_apiVersion; }
    // Asks the server for its version in the background, so that a remembered
    // song played before any search gets the right credential form; reports
    // nothing. Before the version is known, addresses carry the hex form.
    void learnVersion();

    void search(const QString &text, const QString &musicType) override;
    void cancel() override;
    void test() override;
    QString streamAddress(const QString &remembered) const override;
    // BASE/rest/getCoverArt.view?id=ID with fresh credentials for a cover
    // address of this server.
    QString coverFetchAddress(const QString &cover) const override;
    // The cover address of a remembered song whose search answer is not at
    // hand: the song's own id, which most servers take for its cover.
    QString coverAddress(const QString &remembered) const;

    // BASE/rest/stream.view?id=ID for song id.
    QString rememberedAddress(const QString &id) const;
    // Whether a song of this suffix (or, without one, of this path or content
    // type) is of the wanted type as the search site's parser takes it.
    static bool typeMatches(const QString &suffix, const QString &musicType);

private:
    enum class Step { None, Version, Search, Ping };

    void start(Step step);
    void send(const QString &method, QUrlQuery query, bool authenticated);
    void readAvailable();
    void finished();
    void answered(const QByteArray &body, int httpStatus);
    void fail(const QString &reason);
    void succeed(const QList<SourceSong> &songs);
    QList<SourceSong> songsOf(const QJsonObject &response) const;
    QUrlQuery credentials() const;
    bool usesToken() const;
    void dropReply();

    QString m_base;
    QString m_user;
    QString m_password;
    QByteArray m_acceptedFingerprint;
    QString m_refusedFingerprint;
    QString m_apiVersion;
    bool m_tokenRefused = false;
    bool m_testing = false;
    Step m_step = Step::None;
    QString m_text;
    QString m_musicType;
    QNetworkAccessManager *m_manager;
    QPointer<QNetworkReply> m_reply;
    QPointer<QNetworkReply> m_probe;
    QByteArray m_received;
    bool m_tooLarge = false;
    // A new number for every search, test and cancel: late outcomes are dropped.
    quint64 m_generation = 0;
};
