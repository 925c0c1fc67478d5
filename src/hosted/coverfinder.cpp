/*
 * Turns a song address into a cached cover file, in steps split between the object's own thread
 * and one worker thread. find() either reads a local song in the worker or works out a cover
 * address for fetch(), which answers from the cache, reads a local picture or starts a download
 * that ends in downloaded(). Decoding and storing run through runInWorker(), and every answer
 * arrives in finish(). The shared m_generation, raised by each find(), ties an answer to its
 * question, so late ones are dropped. Address rules count only for find() calls made after they
 * are added.
 */
#include "hosted/coverfinder.h"

#include "hosted/covercache.h"
#include "hosted/tagpicture.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QUrl>

namespace {

// Qt's own refusal of a decode that would need more, in megabytes.
constexpr int AllocationLimitMb = 128;

// The local file an address names, or empty for one of another scheme.
QString localFileOf(const QString &address)
{
    const QUrl url(address);
    if (url.isLocalFile())
        return url.toLocalFile();
    if (QDir::isAbsolutePath(address) && !address.contains(QLatin1String("://")))
        return address;
    return {};
}

// A JPEG that stops before its end marker is a cut file, whatever part of
// it would decode.
bool cutJpeg(const QByteArray &bytes)
{
    // The end marker is looked for in the last 1024 bytes, not just the last two, so a JPEG with a
    // little padding after it still passes. Other picture types are never counted as cut here.
    return TagPicture::imageType(bytes) == "image/jpeg"
           && bytes.right(1024).lastIndexOf("\xff\xd9") < 0;
}

QByteArray readBounded(const QString &path)
{
    QFile file(path);
    // A file that is too large or cannot be opened gives empty bytes, which decode() turns into a
    // null image.
    if (!file.open(QIODevice::ReadOnly) || file.size() > CoverFinder::MaxPictureBytes)
        return {};
    return file.read(CoverFinder::MaxPictureBytes);
}

} // namespace

CoverFinder::CoverFinder(const QString &cacheFolder, qint64 cacheBytes, QObject *parent)
    : QObject(parent), m_cacheFolder(cacheFolder), m_cacheBytes(cacheBytes)
{
    m_worker.setMaxThreadCount(1);
}

CoverFinder::~CoverFinder()
{
    // The worker's answers are posted to this object: none may run after it.
    m_worker.waitForDone();
}

QString CoverFinder::defaultCacheFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
           + QStringLiteral("/tunvale/covers");
}

QString CoverFinder::siteCoverAddress(const QString &songAddress)
{
    // The whole address must match: "/media/0123456789ab.mp3" becomes "/cover/0123456789ab" on the
    // same host and port, while a query, an upper-case letter in the id or extension, or an id of
    // another length gives no cover.
    static const QRegularExpression media(
        QStringLiteral("^(https?://[^/?#]+)/media/([0-9a-f]{12})\\.[a-z0-9]{1,8}$"));
    const QRegularExpressionMatch match = media.match(songAddress);
    if (!match.hasMatch())
        return {};
    return match.captured(1) + QStringLiteral("/cover/") + match.captured(2);
}

QImage CoverFinder::decode(const QByteArray &bytes, int side)
{
    if (bytes.isEmpty() || bytes.size() > MaxPictureBytes || TagPicture::imageType(bytes).isEmpty()
        || cutJpeg(bytes))
        return {};
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAllocationLimit(AllocationLimitMb);
    // The size is asked for before read(), so an oversized picture is refused before its pixels
    // are decoded. Both limits matter: 4096 x 4096 is exactly MaxPixels and passes, while 8192 x
    // 4096 keeps to MaxSide but has too many pixels.
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > MaxSide || size.height() > MaxSide
        || qint64(size.width()) * size.height() > MaxPixels)
        return {};
    // Scaling only ever shrinks and keeps the proportions: 2000 x 1000 with a side of 512 becomes
    // 512 x 256, and 300 x 200 stays as it is.
    if (size.width() > side || size.height() > side)
        reader.setScaledSize(size.scaled(side, side, Qt::KeepAspectRatio));
    QImage image = reader.read();
    return image;
}

void CoverFinder::addAddressRule(AddressRule rule)
{
    m_rules.append(std::move(rule));
}

void CoverFinder::find(const QString &songAddress)
{
    // From here on, worker answers and downloads begun for the earlier song carry an old number
    // and are ignored.
    ++m_generation;
    if (m_reply) {
        // m_reply is cleared before abort() because abort() emits finished() at once; downloaded()
        // then sees a reply that is no longer the current one and returns without an answer.
        QNetworkReply *reply = std::exchange(m_reply, nullptr);
        reply->abort();
        reply->deleteLater();
    }
    m_songAddress = songAddress;
    m_coverPath.clear();
    m_done = false;
    if (songAddress.isEmpty())
        return finish(m_generation, {});

    const QString file = localFileOf(songAddress);
    if (!file.isEmpty()) {
        // The work gets its own copy of the cache object, so it reads no members of the finder
        // from the worker thread.
        const CoverCache cache(m_cacheFolder, m_cacheBytes);
        runInWorker([cache, file] {
            const QFileInfo info(file);
            // The file's size and time are in the key: a retagged file is a new cover.
            const QString key = QStringLiteral("file\n%1\n%2\n%3")
                                    .arg(info.absoluteFilePath())
                                    .arg(info.size())
                                    .arg(info.lastModified().toMSecsSinceEpoch());
            if (const QString kept = cache.lookup(key); !kept.isEmpty())
                return kept;
            // The embedded picture comes first; a missing or broken one falls through to the
            // picture beside the song. If both fail, store() gets a null image and returns an
            // empty path, so nothing is kept and the next find() tries again.
            QImage image = decode(TagPicture::embedded(file));
            if (image.isNull()) {
                const QString beside = TagPicture::besideFile(file);
                if (!beside.isEmpty())
                    image = decode(readBounded(beside));
            }
            return cache.store(key, image);
        });
        return;
    }
    const QString cover = coverAddressOf(songAddress);
    if (cover.isEmpty())
        return finish(m_generation, {});
    fetch(cover);
}

QString CoverFinder::coverAddressOf(const QString &songAddress) const
{
    // The first rule with a non-empty answer wins, so the order of adding is the order of
    // preference.
    for (const AddressRule &rule : m_rules) {
        const QString address = rule(songAddress);
        if (!address.isEmpty())
            return address;
    }
    return siteCoverAddress(songAddress);
}

void CoverFinder::fetch(const QString &coverAddress)
{
    const QString file = localFileOf(coverAddress);
    const CoverCache cache(m_cacheFolder, m_cacheBytes);
    // The "address" prefix keeps these keys apart from the "file" keys made in find().
    const QString key = QStringLiteral("address\n") + coverAddress;
    if (!file.isEmpty()) {
        runInWorker([cache, key, file] {
            const QString kept = cache.lookup(key);
            return kept.isEmpty() ? cache.store(key, decode(readBounded(file))) : kept;
        });
        return;
    }
    const auto web = [](const QUrl &url) {
        return url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
    };
    if (!web(QUrl(coverAddress)))
        return finish(m_generation, {});
    // A picture kept from before is used as it stands; covers of a song
    // address rarely change, and a new one comes with the next trim.
    if (const QString kept = cache.lookup(key); !kept.isEmpty())
        return finish(m_generation, kept);
    // The fetch rule may return any text, so its result has to pass the same http(s) test as the
    // cover address did.
    const QUrl url(m_fetchRule ? m_fetchRule(coverAddress) : coverAddress);
    if (!web(url))
        return finish(m_generation, {});
    if (!m_network)
        m_network = new QNetworkAccessManager(this);
    QNetworkRequest request(url);
    request.setTransferTimeout(DownloadTimeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    QNetworkReply *reply = m_network->get(request);
    m_reply = reply;
    const quint64 generation = m_generation;
    // Stops an oversized body while it is still arriving, whatever length the server announced.
    // The abort leads to finished() with an error, so downloaded() reports no cover.
    connect(reply, &QNetworkReply::downloadProgress, this, [reply](qint64 received, qint64) {
        if (received > MaxPictureBytes)
            reply->abort();
    });
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, generation, key] { downloaded(reply, generation, key); });
}

void CoverFinder::downloaded(QNetworkReply *reply, quint64 generation, const QString &key)
{
    reply->deleteLater();
    if (reply != m_reply || generation != m_generation)
        return;
    m_reply = nullptr;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status != 200)
        return finish(generation, {});
    // The one extra byte tells a body of exactly MaxPictureBytes, which is accepted, from a longer
    // one, which is refused instead of being cut and decoded.
    QByteArray bytes = reply->read(MaxPictureBytes + 1);
    if (bytes.size() > MaxPictureBytes)
        return finish(generation, {});
    const CoverCache cache(m_cacheFolder, m_cacheBytes);
    runInWorker(
        [cache, key, bytes = std::move(bytes)] { return cache.store(key, decode(bytes)); });
}

void CoverFinder::runInWorker(std::function<QString()> work)
{
    // The number is taken here, on the calling thread, and travels with the work; the worker never
    // reads m_generation. The queued call brings the answer back to this object's thread, where
    // finish() can compare the two without a lock.
    const quint64 generation = m_generation;
    m_worker.start([this, generation, work = std::move(work)] {
        QString path;
        try {
            path = work();
        } catch (...) {
            // Memory ran out on a picture, or TagLib threw: no cover.
        }
        QMetaObject::invokeMethod(
            this, [this, generation, path] { finish(generation, path); }, Qt::QueuedConnection);
    });
}

void CoverFinder::finish(quint64 generation, const QString &path)
{
    if (generation != m_generation)
        return;
    // The state is set before the signal, so a slot that reads coverPath() or isDone() sees the
    // new answer.
    m_coverPath = path;
    m_done = true;
    emit found(m_songAddress, path);
}

void CoverFinder::waitForWorker()
{
    // The worker being idle does not mean found() has been emitted: answers are queued, so the
    // event loop must still run to deliver them.
    m_worker.waitForDone();
}
