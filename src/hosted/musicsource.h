#pragma once

#include <QList>
#include <QObject>
#include <QString>

// One song a source found for a request.
struct SourceSong
{
    // Shown in the candidate list's title column.
    QString title;
    // What the player opens: an http or https address.
    QString address;
    // What a playlist or the history keeps for the song; empty when it is
    // the address itself. A source whose addresses carry a credential keeps
    // a credential-free form here and turns it into a fresh address with
    // streamAddress() when the song plays again.
    QString remembered;
    // The address of the song's cover picture, free of any credential (like
    // remembered); empty when the source names none.
    QString cover;

    bool operator==(const SourceSong &other) const = default;
};

// A place a request can find songs in besides the search site: a Subsonic
// server, a DLNA media server or another site of the search site's form.
// Every answer of a source is outside input: addresses it reports have passed
// the scheme allow-list and point at no local file.
//
// Contract: search() and test() return at once. Each search() ends in exactly
// one found() or one failed(), never inside the call itself; a new search()
// or cancel() silently drops the one before (it reports nothing). Each test()
// ends in exactly one tested(). The caller applies its own time limit and
// calls cancel() when it runs out.
class MusicSource : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~MusicSource() override = default;

    // text: the request text. musicType: the wanted media type as the search
    // site's parser takes it ("a" for mp3 and wma, else the extension without
    // its dot: "mp3", "wma", "rm").
    virtual void search(const QString &text, const QString &musicType) = 0;
    virtual void cancel() = 0;
    // Checks that the source answers as its kind should.
    virtual void test() = 0;
    // The address to play for a remembered form this source made; empty when
    // the form is not this source's.
    virtual QString streamAddress(const QString &remembered) const
    {
        Q_UNUSED(remembered);
        return {};
    }
    // The address to fetch for a cover address this source gave: with the
    // credentials its server wants; empty when the address is not this
    // source's or needs none.
    virtual QString coverFetchAddress(const QString &cover) const
    {
        Q_UNUSED(cover);
        return {};
    }

signals:
    // The songs found, in the source's own order; empty when none.
    void found(const QList<SourceSong> &songs);
    // Why the search failed, one short Chinese line ("无法连接", ...).
    void failed(const QString &reason);
    // ok: "可用" and what was learnt (the number of songs, the server's own
    // name); else why not ("无法连接", "用户名或密码错误", ...).
    void tested(bool ok, const QString &message);
};
