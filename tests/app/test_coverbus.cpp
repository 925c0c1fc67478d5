// The cover of what plays reaches the desktop: MPRIS's mpris:artUrl as
// playerctl reads it, and the song notification's image, on a session bus of
// the test's own (bus-test.sh).

#include "apprig.h"
#include "hosted/coverfinder.h"
#include "search/playbackattempt.h"
#include "support/loopbackserver.h"
#include "support/testmedia.h"

#include <QBuffer>
#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <taglib/attachedpictureframe.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>

#include <gtest/gtest.h>

namespace {

QString u(const char *text)
{
    return QString::fromUtf8(text);
}

// Builds a one-colour cover in memory. JPEG is lossy, so what is read back is compared with
// near(), not for equality.
QByteArray jpeg(QColor colour)
{
    QImage image(80, 80, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG");
    return bytes;
}

// Puts the picture into the song's own ID3v2 tag as its front cover.
void embed(const QString &path, const QByteArray &bytes)
{
    TagLib::MPEG::File file(QFile::encodeName(path).constData());
    auto *frame = new TagLib::ID3v2::AttachedPictureFrame;
    frame->setMimeType("image/jpeg");
    frame->setType(TagLib::ID3v2::AttachedPictureFrame::FrontCover);
    frame->setPicture(TagLib::ByteVector(bytes.constData(), unsigned(bytes.size())));
    // ID3v2Tag(true) creates the tag if the file has none. The tag takes ownership of the frame,
    // so it must not be deleted here.
    file.ID3v2Tag(true)->addFrame(frame);
    file.save();
}

// Each channel may be off by at most 23: a red of 200 passes for 220, 196 does not. An invalid
// colour reports zero channels, so validity is checked first or an unreadable picture could pass
// for black.
bool near(const QColor &a, const QColor &b)
{
    return a.isValid() && std::abs(a.red() - b.red()) < 24 && std::abs(a.green() - b.green()) < 24
           && std::abs(a.blue() - b.blue()) < 24;
}

// The picture a file: address names, by its centre's colour.
QColor colourAt(const QString &address)
{
    // An address that is not a file: URL gives an empty path, hence a null image and an invalid
    // colour, which near() rejects.
    const QImage image(QUrl(address).toLocalFile());
    return image.isNull() ? QColor() : image.pixelColor(image.width() / 2, image.height() / 2);
}

// playerctl's answer, read while the event loop keeps serving the bus.
QString playerctl(const QStringList &arguments)
{
    QProcess process;
    process.start(u("playerctl"), QStringList{u("--player=tunvale")} + arguments);
    // playerctl puts its question to this very process, so a blocking waitForFinished() would keep
    // the answer from being given. If playerctl cannot start, the result is an empty string.
    waitUntil([&] { return process.state() == QProcess::NotRunning; }, 5000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// Records every Notify with its icon and image hint.
class ImageNotifications : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Call
    {
        QString icon;
        QString image;
        QString body;
    };
    QList<Call> calls;

public slots:
    // The parameter types spell the D-Bus signature that callers use, and Qt finds the slot by
    // name and types; changing one would leave Notify unanswered.
    uint Notify(const QString &, uint, const QString &icon, const QString &,
                const QString &body, const QStringList &, const QVariantMap &hints, int)
    {
        calls.append({icon, hints.value(u("image-path")).toString(), body});
        // Counted after the append, so ids start at 1; in this protocol a replaces id of 0 means
        // that nothing is replaced.
        return uint(calls.size());
    }
};

// The fake player reports nothing by itself: the state is set first, then the change is raised, so
// listeners find it already playing.
void playSong(AppRig &rig, const QString &title, const QString &address)
{
    rig.app->attempt().playOne(title, address, PlaybackAttempt::Source::Address);
    rig.player->state = MediaPlayer::Playing;
    rig.player->raiseMediaChange();
}

} // namespace

// Two local songs, one with its cover in its tags, one with a cover.jpg
// beside it, and one of Tunvale's site: each in turn is named by
// mpris:artUrl, a readable picture of that song's cover, and shown by its
// notification in place of Tunvale's icon; a song without one has neither.
TEST(OnTheBusCovers, ArtUrlAndNotificationImageFollowTheSong)
{
    // Without a session bus or playerctl the test is skipped, not failed.
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "no session bus";
    if (QStandardPaths::findExecutable(u("playerctl")).isEmpty())
        GTEST_SKIP() << "playerctl is not installed";
    QDBusConnection bus = QDBusConnection::sessionBus();
    ImageNotifications service;
    // The object is exported before the name is taken, so nobody can find the name with nothing
    // behind it.
    ASSERT_TRUE(bus.registerObject(u("/org/freedesktop/Notifications"), &service,
                                   QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(bus.registerService(u("org.freedesktop.Notifications")));

    QTemporaryDir music;
    // Each song gets its own folder; otherwise the cover.jpg meant for "beside" would lie next to
    // "plain" as well.
    for (const char *folder : {"a", "b", "c"})
        QDir(music.path()).mkpath(u(folder));
    const QString tagged = makeTestTone(music.path() + u("/a"), u("tagged.mp3"), 1);
    ASSERT_FALSE(tagged.isEmpty());
    embed(tagged, jpeg(QColor(220, 0, 0)));
    const QString beside = makeTestTone(music.path() + u("/b"), u("beside.mp3"), 1);
    ASSERT_FALSE(beside.isEmpty());
    QFile cover(music.path() + u("/b/cover.jpg"));
    ASSERT_TRUE(cover.open(QIODevice::WriteOnly));
    cover.write(jpeg(QColor(0, 0, 220)));
    cover.close();
    const QString plain = makeTestTone(music.path() + u("/c"), u("plain.mp3"), 1);
    ASSERT_FALSE(plain.isEmpty());
    LoopbackServer site;
    // Only the cover is served, not the song: the player is a fake. The id 00000000abcd in the
    // media address below is what links the song to this path.
    site.server().Get("/cover/00000000abcd", [](const httplib::Request &,
                                                httplib::Response &res) {
        res.set_content(jpeg(QColor(0, 200, 0)).toStdString(), "image/jpeg");
    });
    site.start();

    AppRig rig;
    rig.start();
    rig.app->startDesktopServices();
    ASSERT_NE(rig.app->coverFinder(), nullptr);
    // The option is off by default, so one toggle turns notifications on.
    rig.app->commands().run(CommandMap::ToggleOption,
                            QVariant::fromValue(Options::SongNotifications));

    // The addresses come in three forms: a bare path, a file: URL and an http URL. An invalid
    // colour marks the song without a cover; it comes last, so a cover left over from the song
    // before would be noticed.
    const struct { const char *title; QString address; QColor colour; } songs[] = {
        {"tagged", tagged, QColor(220, 0, 0)},
        {"beside", QUrl::fromLocalFile(beside).toString(), QColor(0, 0, 220)},
        {"site", site.url(u("/media/00000000abcd.mp3")), QColor(0, 200, 0)},
        {"plain", plain, QColor()},
    };
    for (const auto &song : songs) {
        SCOPED_TRACE(song.title);
        const qsizetype before = service.calls.size();
        playSong(rig, u(song.title), song.address);
        // Waiting for the title first makes sure that the metadata read below is this song's, not
        // the previous one's.
        ASSERT_TRUE(waitUntil([&] { return playerctl({u("metadata"), u("xesam:title")})
                                           == u(song.title); }, 5000));
        ASSERT_TRUE(waitUntil([&] { return service.calls.size() > before; }, 5000));
        const auto &call = service.calls.last();
        EXPECT_EQ(call.body, u(song.title));
        if (!song.colour.isValid()) {
            // playerctl prints nothing to standard output for a key that is absent.
            EXPECT_EQ(playerctl({u("metadata"), u("mpris:artUrl")}), QString());
            EXPECT_EQ(call.icon, u("tunvale"));
            EXPECT_TRUE(call.image.isEmpty());
            continue;
        }
        QString art;
        // The cover may arrive after the title, so the address is asked for until it is there; art
        // keeps the last answer for the checks below.
        ASSERT_TRUE(waitUntil([&] {
            art = playerctl({u("metadata"), u("mpris:artUrl")});
            return !art.isEmpty();
        }, 5000));
        EXPECT_TRUE(art.startsWith(u("file://"))) << art.toStdString();
        EXPECT_TRUE(near(colourAt(art), song.colour)) << art.toStdString();
        // Both must name the same picture file, not merely similar ones.
        EXPECT_EQ(call.image, art);
        EXPECT_TRUE(call.icon.isEmpty()) << "the image stands in place of the icon";
    }
    // The application goes first, while the notification service it talks to is still on the bus;
    // the name and object are then given up before the local service object is destroyed.
    rig.app.reset();
    bus.unregisterService(u("org.freedesktop.Notifications"));
    bus.unregisterObject(u("/org/freedesktop/Notifications"));
}

#include "test_coverbus.moc"
