/*
 * Talks to a Subsonic server one request at a time and turns its JSON answers into songs, test
 * results or error texts. search() and test() choose a first step; start() drops the request
 * before it and send() issues the new one, then finished() sorts out transport failures and
 * answered() either starts the next step or reports the outcome. The version learnt on the way,
 * m_apiVersion, decides how credentials() signs later requests and addresses. learnVersion() runs
 * beside this chain on its own reply, m_probe, and only fills in that version. The password must
 * be set before anything signed is built.
 */
#include "hosted/subsonicsource.h"

#include "core/schemes.h"
#include "core/trace.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QSslCertificate>
#include <QSslError>
#include <QTimer>
#include <QUrl>
#include <QVersionNumber>

const QString SubsonicSource::ClientVersion = QStringLiteral("1.16.1");

namespace {

const QString ClientName = QStringLiteral("tunvale");
// Old enough for every server to take; the answer names the server's version.
const QString ProbeVersion = QStringLiteral("1.1.0");
// Spoken before the server's version is known: the first with the hex form.
const QString FallbackVersion = QStringLiteral("1.2.0");
// Both the builder and the recogniser of remembered addresses use this text: rememberedAddress()
// appends the id to it, streamAddress() and coverAddress() cut it off again. If it changes,
// addresses remembered earlier no longer match.
const QString StreamPath = QStringLiteral("/rest/stream.view?id=");
const QString CoverPath = QStringLiteral("/rest/getCoverArt.view?id=");

QString normalisedBase(QString base)
{
    base = base.trimmed();
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base;
}

// answered() passes -1 when the error has no numeric code, which falls to the default text. Code
// 41 gets here only when the hex form was in use, since a refused token is retried first.
QString errorText(int code)
{
    switch (code) {
    case 10:
        return QStringLiteral("服务器说缺少参数（错误 10）");
    case 20:
        return QStringLiteral("服务器版本过新，不兼容（错误 20）");
    case 30:
        return QStringLiteral("服务器版本过旧，不兼容（错误 30）");
    case 40:
    case 41:
        return QStringLiteral("用户名或密码错误");
    case 50:
        return QStringLiteral("没有权限（错误 50）");
    case 70:
        return QStringLiteral("没有找到（错误 70）");
    default:
        return QStringLiteral("服务器错误 %1").arg(code);
    }
}

// The whole type must match, apart from case. A type with parameters after it, such as
// "audio/mpeg; x=1", gives an empty suffix, and songsOf() then leaves the song out.
QString suffixFromContentType(const QString &type)
{
    static const QList<std::pair<QLatin1StringView, QLatin1StringView>> table{
        {QLatin1StringView("audio/mpeg"), QLatin1StringView("mp3")},
        {QLatin1StringView("audio/mp3"), QLatin1StringView("mp3")},
        {QLatin1StringView("audio/x-ms-wma"), QLatin1StringView("wma")},
        {QLatin1StringView("audio/ogg"), QLatin1StringView("ogg")},
        {QLatin1StringView("audio/flac"), QLatin1StringView("flac")},
        {QLatin1StringView("audio/x-flac"), QLatin1StringView("flac")},
        {QLatin1StringView("audio/x-pn-realaudio"), QLatin1StringView("rm")},
    };
    for (const auto &[mime, suffix] : table) {
        if (type.compare(mime, Qt::CaseInsensitive) == 0)
            return suffix;
    }
    return {};
}

// Drops colons and blanks and lowers the case, so "AB:CD" becomes "abcd", the form that toHex()
// yields for the server's certificate.
QByteArray normalisedFingerprint(const QString &text)
{
    QByteArray hex;
    for (QChar c : text) {
        if (c.isLetterOrNumber())
            hex.append(char(c.toLower().toLatin1()));
    }
    return hex;
}

} // namespace

SubsonicSource::SubsonicSource(const QString &baseAddress, const QString &user, QObject *parent)
    : MusicSource(parent), m_base(normalisedBase(baseAddress)), m_user(user),
      m_manager(new QNetworkAccessManager(this))
{
}

// abort() emits finished() at once, so the probe is disconnected first; its handler would
// otherwise run while the object is being destroyed. dropReply() does the same for the main
// request.
SubsonicSource::~SubsonicSource()
{
    dropReply();
    if (QNetworkReply *probe = m_probe) {
        probe->disconnect(this);
        probe->abort();
        probe->deleteLater();
    }
}

void SubsonicSource::setAcceptedFingerprint(const QString &fingerprint)
{
    m_acceptedFingerprint = normalisedFingerprint(fingerprint);
}

// An empty wanted type takes any song whose suffix is known, and "a" takes mp3 or wma. A song
// without a suffix matches nothing.
bool SubsonicSource::typeMatches(const QString &suffix, const QString &musicType)
{
    const QString wanted = musicType.trimmed().toLower();
    const QString have = suffix.trimmed().toLower();
    if (wanted.isEmpty())
        return !have.isEmpty();
    if (wanted == QLatin1String("a"))
        return have == QLatin1String("mp3") || have == QLatin1String("wma");
    return have == wanted;
}

// The text and type are kept in members because the search may have to wait for the version step.
// Once the version is known, that step is skipped.
void SubsonicSource::search(const QString &text, const QString &musicType)
{
    m_testing = false;
    m_text = text;
    m_musicType = musicType;
    start(m_apiVersion.isEmpty() ? Step::Version : Step::Search);
}

void SubsonicSource::test()
{
    m_testing = true;
    // A test learns the version afresh: the server may have changed.
    m_apiVersion.clear();
    // A test also gives the token form another chance, after an earlier refusal had switched this
    // source to the hex form.
    m_tokenRefused = false;
    start(Step::Version);
}

// Does nothing when the version is known, a probe is under way or the address is unusable. The
// probe is independent of m_step and m_generation, so neither a search nor cancel() disturbs it.
void SubsonicSource::learnVersion()
{
    const QUrl base(m_base);
    if (!m_apiVersion.isEmpty() || m_probe || !base.isValid() || base.host().isEmpty()
        || !Schemes::allows(base.scheme(), Schemes::Use::Fetch))
        return;
    QUrl url(m_base + QStringLiteral("/rest/ping.view"));
    url.setQuery(QStringLiteral("v=%1&c=%2&f=json").arg(ProbeVersion, ClientName));
    QNetworkRequest request(url);
    request.setTransferTimeout(TransferTimeoutMs);
    request.setRawHeader("Accept-Encoding", "identity");
    m_probe = m_manager->get(request);
    m_probe->setReadBufferSize(64 * 1024);
    // Accepts the same fingerprint as send() does, but does not record a refused one, as the probe
    // reports nothing.
    connect(m_probe, &QNetworkReply::sslErrors, this, [this](const QList<QSslError> &errors) {
        const QByteArray fingerprint = m_probe->sslConfiguration().peerCertificate().digest(
                                                       QCryptographicHash::Sha256).toHex();
        if (!m_acceptedFingerprint.isEmpty() && fingerprint == m_acceptedFingerprint)
            m_probe->ignoreSslErrors(errors);
    });
    connect(m_probe, &QNetworkReply::finished, this, [this] {
        QNetworkReply *reply = m_probe;
        // Cleared whatever the outcome, so that a later learnVersion() can try again after a
        // failure.
        m_probe = nullptr;
        reply->deleteLater();
        // A ping answer is a few hundred bytes: more is not a Subsonic answer.
        const QByteArray body = reply->read(64 * 1024);
        const QString version = QJsonDocument::fromJson(body)
                                    .object()
                                    .value(QLatin1String("subsonic-response"))
                                    .toObject()
                                    .value(QLatin1String("version"))
                                    .toString();
        // A search or test may have learnt the version while the probe was running; its result is
        // kept.
        if (m_apiVersion.isEmpty() && !QVersionNumber::fromString(version).isNull())
            m_apiVersion = version;
    });
}

// Raising the number voids an "invalid address" failure still waiting in the event loop, and
// dropping the reply silences a running request. No signal follows a cancel.
void SubsonicSource::cancel()
{
    ++m_generation;
    dropReply();
    m_step = Step::None;
}

void SubsonicSource::start(Step step)
{
    ++m_generation;
    dropReply();
    m_refusedFingerprint.clear();
    m_step = step;
    const QUrl base(m_base);
    if (!base.isValid() || base.host().isEmpty()
        || !Schemes::allows(base.scheme(), Schemes::Use::Fetch)) {
        // The failure is put off so that it never arrives inside search() or test(). If the first
        // search takes number 1 and cancel() makes it 2 before the timer fires, the numbers differ
        // and nothing is reported.
        const quint64 generation = m_generation;
        QTimer::singleShot(0, this, [this, generation] {
            if (generation == m_generation)
                fail(QStringLiteral("地址无效"));
        });
        return;
    }
    switch (step) {
    case Step::None:
        break;
    // This step names its own API version, because send() adds one only along with the
    // credentials.
    case Step::Version: {
        QUrlQuery query;
        query.addQueryItem(QStringLiteral("v"), ProbeVersion);
        send(QStringLiteral("ping"), query, false);
        break;
    }
    // The same method as the version step, but signed, so it shows whether the user name and
    // password are accepted.
    case Step::Ping:
        send(QStringLiteral("ping"), QUrlQuery(), true);
        break;
    case Step::Search: {
        QUrlQuery query;
        // Encoded here: QUrlQuery leaves "+" alone, which servers read as a blank.
        query.addQueryItem(QStringLiteral("query"),
                           QString::fromLatin1(QUrl::toPercentEncoding(m_text)));
        // Only songs are read from the answer, so the server is told to send no artists or albums.
        query.addQueryItem(QStringLiteral("artistCount"), QStringLiteral("0"));
        query.addQueryItem(QStringLiteral("albumCount"), QStringLiteral("0"));
        query.addQueryItem(QStringLiteral("songCount"), QString::number(MaxSongs));
        send(QStringLiteral("search3"), query, true);
        break;
    }
    }
}

// An unknown version parses as a null number, which sorts below 1.13.0, so the hex form is used
// until the server has answered.
bool SubsonicSource::usesToken() const
{
    return !m_tokenRefused
        && QVersionNumber::fromString(m_apiVersion) >= QVersionNumber(1, 13, 0);
}

// The version the server speaks, at most the client's own, with a new salt.
QUrlQuery SubsonicSource::credentials() const
{
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("u"), QString::fromLatin1(QUrl::toPercentEncoding(m_user)));
    if (usesToken()) {
        // 64 random bits as exactly 16 hex digits: a value of 0x2f is padded to
        // "000000000000002f".
        const QByteArray salt =
            QByteArray::number(QRandomGenerator::system()->generate64(), 16).rightJustified(
                16, '0');
        const QByteArray token = QCryptographicHash::hash(m_password.toUtf8() + salt,
                                                          QCryptographicHash::Md5).toHex();
        query.addQueryItem(QStringLiteral("t"), QString::fromLatin1(token));
        query.addQueryItem(QStringLiteral("s"), QString::fromLatin1(salt));
    } else {
        // The UTF-8 bytes are written as hex, so the password "ab" becomes "enc:6162". Hex digits
        // need no further percent-encoding.
        const QByteArray hex = m_password.toUtf8().toHex();
        query.addQueryItem(QStringLiteral("p"), QStringLiteral("enc:") + QString::fromLatin1(hex));
    }
    // The lower of the two versions is sent: 1.8.0 for a server at 1.8.0, 1.16.1 for one at
    // 1.20.0.
    const QVersionNumber server = QVersionNumber::fromString(m_apiVersion);
    const QVersionNumber client = QVersionNumber::fromString(ClientVersion);
    const QString version =
        server.isNull() ? FallbackVersion : (server < client ? server : client).toString();
    // The version goes last: what follows an address's last "." is shown as
    // its type, and no credential may stand there.
    query.addQueryItem(QStringLiteral("c"), ClientName);
    query.addQueryItem(QStringLiteral("v"), version);
    return query;
}

// Expects that no request is running, which start() ensures through dropReply(): m_reply and the
// receive buffer are simply overwritten. Unsigned requests carry just the client name, so no user
// or password leaves before the version is known.
void SubsonicSource::send(const QString &method, QUrlQuery query, bool authenticated)
{
    if (authenticated) {
        // Taken in fully encoded form, so that an "&" or "+" in the user name stays escaped when
        // it is put into the new query.
        for (const auto &[key, value] : credentials().queryItems(QUrl::FullyEncoded))
            query.addQueryItem(key, value);
    } else {
        query.addQueryItem(QStringLiteral("c"), ClientName);
    }
    query.addQueryItem(QStringLiteral("f"), QStringLiteral("json"));
    QUrl url(m_base + QStringLiteral("/rest/") + method + QStringLiteral(".view"));
    url.setQuery(query);
    if (Trace::enabled())
        Trace::line("source", QStringLiteral("subsonic %1 %2").arg(method, m_base));

    QNetworkRequest request(url);
    // Redirects from http to https are followed, those from https to http are not.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(5);
    request.setTransferTimeout(TransferTimeoutMs);
    // Uncompressed, so that the size bound holds for what the server sends
    // and a small compressed answer cannot unpack past it.
    request.setRawHeader("Accept-Encoding", "identity");
    m_received.clear();
    m_tooLarge = false;
    m_reply = m_manager->get(request);
    // Limits what the reply holds unread; readAvailable() keeps moving it to m_received, where the
    // total is checked.
    m_reply->setReadBufferSize(256 * 1024);
    connect(m_reply, &QNetworkReply::readyRead, this, &SubsonicSource::readAvailable);
    connect(m_reply, &QNetworkReply::finished, this, &SubsonicSource::finished);
    // Ignoring the errors lets the request go on; otherwise it fails, and the fingerprint kept
    // here both tells finished() the cause and can be offered to the user for acceptance.
    connect(m_reply, &QNetworkReply::sslErrors, this, [this](const QList<QSslError> &errors) {
        const QSslCertificate peer = m_reply->sslConfiguration().peerCertificate();
        const QByteArray fingerprint = peer.digest(QCryptographicHash::Sha256).toHex();
        if (!m_acceptedFingerprint.isEmpty() && fingerprint == m_acceptedFingerprint)
            m_reply->ignoreSslErrors(errors);
        else
            m_refusedFingerprint = QString::fromLatin1(fingerprint);
    });
}

void SubsonicSource::readAvailable()
{
    if (!m_reply)
        return;
    const QByteArray chunk = m_reply->readAll();
    if (m_received.size() + chunk.size() > MaxAnswerBytes) {
        // The flag is set before abort(), which emits finished() at once: that handler has to find
        // it, or the cancelled request would be reported as a timeout. An answer of exactly
        // MaxAnswerBytes still passes.
        m_tooLarge = true;
        m_reply->abort();
        return;
    }
    m_received.append(chunk);
}

void SubsonicSource::finished()
{
    QNetworkReply *reply = m_reply;
    if (!reply)
        return;
    // Picks up whatever arrived since the last readyRead. This can still push the total over the
    // limit, so m_tooLarge is looked at only afterwards.
    readAvailable();
    const QNetworkReply::NetworkError error = reply->error();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Released before the outcome is handled, because answered() may start the next step and store
    // a new reply here. deleteLater() is needed as the reply is still emitting its signal.
    m_reply = nullptr;
    reply->deleteLater();
    // The order matters: an oversized answer also carries the cancelled error, and a refused
    // certificate also looks like a failed connection with status 0. HTTP errors such as 404 do go
    // on to answered(), since their body may hold a Subsonic error.
    if (m_tooLarge) {
        fail(QStringLiteral("回答过大"));
    } else if (!m_refusedFingerprint.isEmpty()) {
        fail(QStringLiteral("证书不受信任"));
    } else if (error == QNetworkReply::OperationCanceledError
               || error == QNetworkReply::TimeoutError) {
        fail(QStringLiteral("连接超时"));
    } else if (status == 0 && error != QNetworkReply::NoError) {
        fail(QStringLiteral("无法连接"));
    } else {
        answered(m_received, status);
    }
}

void SubsonicSource::answered(const QByteArray &body, int httpStatus)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(body, &parseError);
    const QJsonValue root = document.object().value(QLatin1String("subsonic-response"));
    // A web server or proxy in front may refuse the login with a plain page instead of JSON;
    // status 401 or 403 then still gives the password message.
    if (parseError.error != QJsonParseError::NoError || !root.isObject()) {
        fail(httpStatus == 401 || httpStatus == 403 ? QStringLiteral("用户名或密码错误")
                                                    : QStringLiteral("不是 Subsonic 服务器"));
        return;
    }
    const QJsonObject response = root.toObject();
    const QString version = response.value(QLatin1String("version")).toString();
    if (QVersionNumber::fromString(version).isNull()) {
        fail(QStringLiteral("不是 Subsonic 服务器"));
        return;
    }
    // Each valid answer renews the version, even one reporting an error, so the credentials follow
    // a server that has been upgraded.
    m_apiVersion = version;
    const bool ok = response.value(QLatin1String("status")).toString() == QLatin1String("ok");
    const int code = response.value(QLatin1String("error")).toObject().value(
                                  QLatin1String("code")).toInt(-1);
    switch (m_step) {
    case Step::None:
        break;
    case Step::Version:
        // The probe carries no credential: an error here is expected, the
        // version is what counts.
        start(m_testing ? Step::Ping : Step::Search);
        break;
    case Step::Ping:
    case Step::Search:
        // Runs the same step again with the hex form. As usesToken() is now false, a second error
        // 41 goes to errorText() instead, so there is one retry at most.
        if (!ok && code == 41 && usesToken()) {
            m_tokenRefused = true;
            start(m_step);
        } else if (!ok) {
            fail(errorText(code));
        } else if (m_step == Step::Ping) {
            // Both texts come from the server and are cut to 40 characters for display. They are
            // optional: without them the message names the API version alone.
            QString server = response.value(QLatin1String("type")).toString().left(40);
            const QString serverVersion =
                response.value(QLatin1String("serverVersion")).toString().left(40);
            if (!serverVersion.isEmpty())
                server += QLatin1Char(' ') + serverVersion;
            // Set before the signal, so that a handler may begin a new search or test without its
            // step being overwritten.
            m_step = Step::None;
            server = server.trimmed();
            if (!server.isEmpty())
                server = QStringLiteral("（") + server + QStringLiteral("）");
            emit tested(true, QStringLiteral("可用：Subsonic API %1%2").arg(version, server));
        } else {
            succeed(songsOf(response));
        }
        break;
    }
}

QList<SourceSong> SubsonicSource::songsOf(const QJsonObject &response) const
{
    QList<SourceSong> songs;
    const QJsonValue found = response.value(QLatin1String("searchResult3"))
                                 .toObject()
                                 .value(QLatin1String("song"));
    // A single song may come as an object instead of a list of one.
    QJsonArray list = found.isArray() ? found.toArray() : QJsonArray();
    if (found.isObject())
        list.append(found);
    for (const QJsonValue &value : std::as_const(list)) {
        if (songs.size() >= MaxSongs)
            break;
        const QJsonObject song = value.toObject();
        if (song.value(QLatin1String("isDir")).toBool(false))
            continue;
        const QJsonValue idValue = song.value(QLatin1String("id"));
        // Some ids come as JSON numbers. They are formatted as integers, because 1234567 formatted
        // as a double would become "1.23457e+06".
        const QString id = idValue.isDouble() ? QString::number(idValue.toInteger())
                                              : idValue.toString();
        if (id.isEmpty() || id.size() > 200)
            continue;
        QString suffix = song.value(QLatin1String("suffix")).toString();
        // The suffix is looked for in the song's own field, then in its path, then in its content
        // type. The first one that is not empty decides, even if it then fails to match the wanted
        // type.
        if (suffix.isEmpty())
            suffix = QFileInfo(song.value(QLatin1String("path")).toString()).suffix();
        if (suffix.isEmpty())
            suffix = suffixFromContentType(song.value(QLatin1String("contentType")).toString());
        if (!typeMatches(suffix, m_musicType))
            continue;
        QString title = song.value(QLatin1String("title")).toString().left(200);
        const QString artist = song.value(QLatin1String("artist")).toString().left(100);
        // A song without a title is shown by its id, so no entry has an empty name.
        if (title.isEmpty())
            title = id;
        if (!artist.isEmpty())
            title += QStringLiteral(" - ") + artist;
        const QString remembered = rememberedAddress(id);
        const QString address = streamAddress(remembered);
        if (!Schemes::mayPlay(address) || Schemes::schemeOf(address).isEmpty())
            continue;
        // Goes through QVariant so that a numeric cover id is read as well as a text one. The
        // cover address is stored without credentials; coverFetchAddress() adds them when it is
        // fetched.
        const QString coverArt = song.value(QLatin1String("coverArt")).toVariant().toString();
        QString cover;
        if (!coverArt.isEmpty() && coverArt.size() <= 200)
            cover = m_base + CoverPath + QString::fromLatin1(QUrl::toPercentEncoding(coverArt));
        songs.append({title, address, remembered, cover});
    }
    return songs;
}

// Encoding the id turns "a&b#c" into "a%26b%23c", so a raw "&" or "#" never stands in a remembered
// address. streamAddress() relies on this.
QString SubsonicSource::rememberedAddress(const QString &id) const
{
    return m_base + StreamPath + QString::fromLatin1(QUrl::toPercentEncoding(id));
}

QString SubsonicSource::streamAddress(const QString &remembered) const
{
    const QString prefix = m_base + StreamPath;
    // An address of another server, or of this one under a different base, gets an empty result,
    // so the credentials are not attached to it.
    if (!remembered.startsWith(prefix))
        return {};
    const QString id = remembered.mid(prefix.size());
    // A raw "&" means further parameters are already there, and after a "#" the appended
    // credentials would be part of the fragment and not reach the server.
    if (id.isEmpty() || id.contains(QLatin1Char('&')) || id.contains(QLatin1Char('#')))
        return {};
    QString address = remembered;
    for (const auto &[key, value] : credentials().queryItems(QUrl::FullyEncoded))
        address += QLatin1Char('&') + key + QLatin1Char('=') + value;
    return address;
}

QString SubsonicSource::coverFetchAddress(const QString &cover) const
{
    const QString prefix = m_base + CoverPath;
    // The searches begin behind the prefix, so just the id part is examined; an address that ends
    // with the prefix has no id and is turned away.
    if (!cover.startsWith(prefix) || cover.size() == prefix.size()
        || cover.indexOf(QLatin1Char('&'), prefix.size()) >= 0
        || cover.indexOf(QLatin1Char('#'), prefix.size()) >= 0)
        return {};
    QString address = cover;
    for (const auto &[key, value] : credentials().queryItems(QUrl::FullyEncoded))
        address += QLatin1Char('&') + key + QLatin1Char('=') + value;
    return address;
}

QString SubsonicSource::coverAddress(const QString &remembered) const
{
    const QString prefix = m_base + StreamPath;
    // streamAddress() serves only as the validity check here, and its signed result is thrown
    // away. The id is carried over as it stands, already encoded.
    if (!remembered.startsWith(prefix) || streamAddress(remembered).isEmpty())
        return {};
    return m_base + CoverPath + remembered.mid(prefix.size());
}

// The one exit for failures. m_testing, set by whichever of search() and test() ran last, picks
// the signal, and the step is reset before a handler runs.
void SubsonicSource::fail(const QString &reason)
{
    m_step = Step::None;
    if (m_testing)
        emit tested(false, reason);
    else
        emit failed(reason);
}

// Reached from the search step alone. An empty list is also a success: the server answered, but no
// song fitted.
void SubsonicSource::succeed(const QList<SourceSong> &songs)
{
    m_step = Step::None;
    emit found(songs);
}

// Disconnected before abort(), whose immediate finished() would otherwise report a timeout for a
// request that was merely replaced or cancelled. Without a running request this does nothing.
void SubsonicSource::dropReply()
{
    if (QNetworkReply *reply = m_reply) {
        m_reply = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}
