// The cover finder against a picture server on the loopback and local files:
// where covers come from, the cache and its cap, and what a broken or slow
// picture does.

#include "hosted/coverfinder.h"
#include "support/loopbackserver.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>
#include <QTemporaryDir>

#include <atomic>

#include <gtest/gtest.h>

namespace {

QByteArray picture(const char *format, QColor colour, QSize size = {64, 48})
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QColor colourOf(const QString &path)
{
    const QImage image(path);
    return image.isNull() ? QColor() : image.pixelColor(image.width() / 2, image.height() / 2);
}

bool near(const QColor &a, const QColor &b)
{
    return a.isValid() && std::abs(a.red() - b.red()) < 24 && std::abs(a.green() - b.green()) < 24
           && std::abs(a.blue() - b.blue()) < 24;
}

struct FinderRig
{
    QTemporaryDir dir;
    LoopbackServer site;
    std::atomic<int> requests{0};
    CoverFinder finder{dir.path() + "/cache", 200 * 1024};

    FinderRig()
    {
        site.server().Get("/cover/0123456789ab", [this](const httplib::Request &,
                                                        httplib::Response &res) {
            ++requests;
            const QByteArray bytes = picture("PNG", Qt::red);
            res.set_content(bytes.toStdString(), "image/png");
        });
        site.server().Get("/cover/ffffffffffff", [this](const httplib::Request &,
                                                        httplib::Response &res) {
            ++requests;
            res.status = 404;
        });
        site.server().Get("/broken.jpg", [](const httplib::Request &, httplib::Response &res) {
            const QByteArray bytes = picture("JPG", Qt::blue);
            res.set_content(bytes.left(bytes.size() / 2).toStdString(), "image/jpeg");
        });
        site.server().Get(R"(/big/(\d+))", [](const httplib::Request &req,
                                               httplib::Response &res) {
            // Noise does not compress: each kept picture is tens of kilobytes.
            QImage image(300, 300, QImage::Format_RGB32);
            quint32 seed = quint32(std::stoi(req.matches[1]));
            for (int y = 0; y < 300; ++y) {
                for (int x = 0; x < 300; ++x) {
                    seed = seed * 1664525u + 1013904223u;
                    image.setPixel(x, y, seed | 0xff000000u);
                }
            }
            QByteArray bytes;
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG");
            res.set_content(bytes.toStdString(), "image/png");
        });
        site.start();
    }

    // found() for address, within the time; the cover path (empty for none).
    std::optional<QString> find(const QString &address)
    {
        QSignalSpy spy(&finder, &CoverFinder::found);
        finder.find(address);
        if (spy.isEmpty() && !spy.wait(10000))
            return std::nullopt;
        EXPECT_EQ(spy.first().at(0).toString(), address);
        return spy.first().at(1).toString();
    }
};

} // namespace

// A site's song has the site's cover, kept after the first time; a song of
// no known source, a 404 and a broken picture have none.
TEST(CoverFinder, SiteCoversAreFetchedOnceAndKept)
{
    FinderRig rig;
    const QString song = rig.site.url("/media/0123456789ab.mp3");
    EXPECT_EQ(CoverFinder::siteCoverAddress(song), rig.site.url("/cover/0123456789ab"));
    const std::optional<QString> path = rig.find(song);
    ASSERT_TRUE(path && !path->isEmpty());
    EXPECT_TRUE(path->startsWith(rig.dir.path() + "/cache/"));
    EXPECT_TRUE(near(colourOf(*path), Qt::red));
    EXPECT_EQ(rig.find(song), path);
    EXPECT_EQ(rig.requests, 1) << "the kept picture serves the second time";

    EXPECT_EQ(rig.find(rig.site.url("/media/ffffffffffff.mp3")), QString());
    EXPECT_EQ(rig.find(QStringLiteral("mms://example.invalid/x.wma")), QString());
    EXPECT_EQ(rig.find(QString()), QString());
    for (const char *other : {"/media/0123456789ab.mp3/x", "/media/0123.mp3", "/cover/x"})
        EXPECT_TRUE(CoverFinder::siteCoverAddress(rig.site.url(QString::fromLatin1(other)))
                        .isEmpty())
            << other;

    // A source's own rule comes before the site's form.
    rig.finder.addAddressRule([&](const QString &address) {
        return address.endsWith(QLatin1String("/stream/7")) ? rig.site.url("/broken.jpg")
                                                            : QString();
    });
    EXPECT_EQ(rig.find(rig.site.url("/stream/7")), QString()) << "a cut JPEG is no cover";
}

// A local file's cover comes from the picture beside it when its tags hold none.
TEST(CoverFinder, LocalFileUsesThePictureBesideIt)
{
    FinderRig rig;
    const QString folder = rig.dir.path() + "/album";
    QDir().mkpath(folder);
    QFile song(folder + "/song.mp3");
    ASSERT_TRUE(song.open(QIODevice::WriteOnly));
    song.write(QByteArray(1000, 'a'));
    song.close();
    EXPECT_EQ(rig.find(QUrl::fromLocalFile(song.fileName()).toString()), QString());

    QFile cover(folder + "/cover.jpg");
    ASSERT_TRUE(cover.open(QIODevice::WriteOnly));
    cover.write(picture("JPG", Qt::green, {1600, 800}));
    cover.close();
    // The file itself did not change, but its key did not hold a picture.
    const std::optional<QString> path = rig.find(song.fileName());
    ASSERT_TRUE(path && !path->isEmpty());
    EXPECT_TRUE(near(colourOf(*path), Qt::green));
    EXPECT_EQ(QImage(*path).size(), QSize(CoverFinder::KeptSide, CoverFinder::KeptSide / 2));
}

// The cache folder stays under its cap, dropping the pictures used longest ago.
TEST(CoverFinder, CacheStaysUnderItsCap)
{
    FinderRig rig;
    QStringList kept;
    for (int i = 0; i < 12; ++i) {
        rig.finder.addAddressRule([&rig, i](const QString &address) {
            return address == QStringLiteral("song:%1").arg(i)
                       ? rig.site.url(QStringLiteral("/big/%1").arg(i))
                       : QString();
        });
        const std::optional<QString> path = rig.find(QStringLiteral("song:%1").arg(i));
        ASSERT_TRUE(path && !path->isEmpty()) << i;
        kept << *path;
    }
    qint64 total = 0;
    for (const QFileInfo &info : QDir(rig.dir.path() + "/cache").entryInfoList(QDir::Files))
        total += info.size();
    EXPECT_LE(total, 200 * 1024);
    EXPECT_TRUE(QFile::exists(kept.last())) << "the newest stays";
    EXPECT_FALSE(QFile::exists(kept.first())) << "the oldest went";
}

// A new find replaces the one before, whose answer never comes.
TEST(CoverFinder, ANewFindReplacesTheOneBefore)
{
    FinderRig rig;
    QSignalSpy spy(&rig.finder, &CoverFinder::found);
    rig.finder.find(rig.site.url("/media/0123456789ab.mp3"));
    rig.finder.find(QStringLiteral("mms://example.invalid/x.wma"));
    ASSERT_TRUE(spy.count() == 1 || spy.wait(5000));
    QTest::qWait(500);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.first().at(0).toString(), QStringLiteral("mms://example.invalid/x.wma"));
}

// A fetch rule changes the download alone (adding a credential new each
// time): the picture is kept by the address the rule was given, so the second
// find is served from the cache and no kept name derives from the credential.
TEST(CoverFinder, TheFetchRuleChangesTheDownloadOnly)
{
    FinderRig rig;
    // The kept form names a picture the server does not have; only the
    // fetched form finds one.
    const QString cover = rig.site.url("/cover/ffffffffffff");
    rig.finder.addAddressRule([&](const QString &song) {
        return song.endsWith(QLatin1String("/song/7")) ? cover : QString();
    });
    int fetches = 0;
    rig.finder.setFetchRule([&](const QString &address) {
        EXPECT_EQ(address, cover);
        return rig.site.url("/cover/0123456789ab") + QStringLiteral("?t=token%1").arg(++fetches);
    });
    const std::optional<QString> path = rig.find(rig.site.url("/song/7"));
    ASSERT_TRUE(path && !path->isEmpty());
    EXPECT_TRUE(near(colourOf(*path), Qt::red));
    EXPECT_EQ(rig.find(rig.site.url("/song/7")), path);
    EXPECT_EQ(fetches, 1);
    EXPECT_EQ(rig.requests, 1) << "the kept picture serves the second time";
}
