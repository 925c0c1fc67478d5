#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QThreadPool>

#include <functional>

class QNetworkAccessManager;
class QNetworkReply;

// Finds the cover picture of a song by its address and keeps it, decoded and
// written again as a bounded JPEG, in a size-capped cache folder
// ($XDG_CACHE_HOME/tunvale/covers), so that the desktop (MPRIS, the song
// notification) can be given a local file of it.
//
// Where a cover comes from: a local file's own tags, else a picture beside it
// (TagPicture); else the first address rule that knows one (a source of
// songs that serves covers of its own adds a rule mapping its song addresses
// to their cover addresses); else, for a song of a Tunvale site
// ("/media/<id>.<ext>"), that site's "/cover/<id>". Cover addresses are
// http(s) addresses or local files.
//
// Pictures are outside input: downloads stop at MaxPictureBytes; decoding
// refuses more than MaxPixels or a side over MaxSide, runs under Qt's
// allocation limit and never on the user-interface thread; a broken picture
// is no cover. Lives on the user-interface thread; found() comes there.
class CoverFinder : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 MaxPictureBytes = 8 * 1024 * 1024;
    static constexpr qint64 MaxPixels = 16 * 1024 * 1024;
    static constexpr int MaxSide = 8192;
    // The side of the kept picture: larger ones are scaled down to it.
    static constexpr int KeptSide = 512;
    static constexpr qint64 DefaultCacheBytes = 32 * 1024 * 1024;
    static constexpr int DownloadTimeoutMs = 15000;

    // A song address to the address of its cover; empty when the rule does
    // not know the song. Called on the user-interface thread.
    using AddressRule = std::function<QString(const QString &songAddress)>;

    // cacheFolder is made when first needed; cacheBytes caps what it holds.
    explicit CoverFinder(const QString &cacheFolder = defaultCacheFolder(),
                         qint64 cacheBytes = DefaultCacheBytes, QObject *parent = nullptr);
    ~CoverFinder() override;

    static QString defaultCacheFolder();
    // "http://HOST:PORT/media/<id>.<ext>" to "http://HOST:PORT/cover/<id>";
    // empty for any other address.
    static QString siteCoverAddress(const QString &songAddress);
    // Decodes a picture within the bounds above, scaled to at most side
    // pixels each way; a null image when it is broken or too large. Any thread.
    static QImage decode(const QByteArray &bytes, int side = KeptSide);

    void addAddressRule(AddressRule rule);
    // The address downloaded for a cover address (adding credentials the
    // server wants); the cache knows the cover by the address the rule was
    // given, so nothing it keeps holds what the fetch rule adds. Called on
    // the user-interface thread, only when the picture is not kept already;
    // without one, the cover address itself is downloaded.
    using FetchRule = std::function<QString(const QString &coverAddress)>;
    void setFetchRule(FetchRule rule) { m_fetchRule = std::move(rule); }

    // Looks for the cover of the song at songAddress; a new call replaces the
    // one before, whose answer is never given. found() follows, maybe at once.
    void find(const QString &songAddress);
    // The song last asked for and, once found() came for it, its cover file
    // (empty when it has none).
    QString songAddress() const { return m_songAddress; }
    QString coverPath() const { return m_coverPath; }
    bool isDone() const { return m_done; }

    // Waits until the worker is idle (tests).
    void waitForWorker();

signals:
    // The cover of the song asked for last: a file in the cache folder, or
    // empty when it has none.
    void found(const QString &songAddress, const QString &coverPath);

private:
    QString coverAddressOf(const QString &songAddress) const;
    void fetch(const QString &coverAddress);
    void downloaded(QNetworkReply *reply, quint64 generation, const QString &key);
    // Runs work on the worker; its answer (a cache file or empty) comes back
    // as found() unless another find() came in between.
    void runInWorker(std::function<QString()> work);
    void finish(quint64 generation, const QString &path);

    QString m_cacheFolder;
    qint64 m_cacheBytes;
    QList<AddressRule> m_rules;
    FetchRule m_fetchRule;
    QNetworkAccessManager *m_network = nullptr;
    QNetworkReply *m_reply = nullptr;
    QString m_songAddress;
    QString m_coverPath;
    bool m_done = false;
    quint64 m_generation = 0;
    // One thread, so that the cache is written by one at a time.
    QThreadPool m_worker;
};
