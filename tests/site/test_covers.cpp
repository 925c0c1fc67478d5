// The site's covers over a library made on the spot: each tag kind's
// embedded picture through TagLib, the folder pictures, none, revalidation,
// and hostile pictures.

#include "covers.h"
#include "libraryscanner.h"
#include "siterouter.h"

#include "hosted/coverfinder.h"
#include "hosted/tagpicture.h"
#include "support/loopbackserver.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <httplib.h>
#include <taglib/asffile.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/vorbisfile.h>
#include <taglib/xiphcomment.h>

#include <gtest/gtest.h>

namespace {

// A flat image, encoded in memory. One colour throughout means the centre pixel still identifies
// the picture after lossy JPEG encoding, which is what centreOf and near rely on.
QByteArray picture(const char *format, QColor colour, QSize size = {40, 30})
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

TagLib::ByteVector vector(const QByteArray &bytes)
{
    return TagLib::ByteVector(bytes.constData(), unsigned(bytes.size()));
}

// The suffix picks the codec, with MP3 for anything unlisted. Metadata is dropped, so the pictures
// found later are those the tests add.
bool tone(const QString &path)
{
    QDir().mkpath(QFileInfo(path).path());
    const QString ext = QFileInfo(path).suffix();
    const QString codec = ext == "wma"    ? "wmav2"
                          : ext == "flac" ? "flac"
                          : ext == "ogg"  ? "libvorbis"
                                          : "libmp3lame";
    return QProcess::execute("ffmpeg", {"-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi",
                                        "-i", "sine=frequency=440:duration=1", "-map_metadata",
                                        "-1", "-c:a", codec, path})
           == 0;
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// ID3v2Tag(true) creates the tag if it is absent, and the tag takes ownership of the frame, so it
// must not be deleted here. A second call on the same path adds behind the first picture.
void addApic(const QString &path, const QByteArray &bytes, const char *mime,
             TagLib::ID3v2::AttachedPictureFrame::Type type)
{
    TagLib::MPEG::File file(QFile::encodeName(path).constData());
    auto *frame = new TagLib::ID3v2::AttachedPictureFrame;
    frame->setMimeType(mime);
    frame->setType(type);
    frame->setPicture(vector(bytes));
    file.ID3v2Tag(true)->addFrame(frame);
    file.save();
}

// The caller must hand the result to addPicture, which takes ownership. The MIME type is fixed, so
// bytes must be a PNG.
TagLib::FLAC::Picture *flacPicture(const QByteArray &bytes)
{
    auto *p = new TagLib::FLAC::Picture;
    p->setType(TagLib::FLAC::Picture::FrontCover);
    p->setMimeType("image/png");
    p->setData(vector(bytes));
    return p;
}

// Each kind, with the colour of its picture so that the right one is seen.
struct Library_
{
    QTemporaryDir dir;
    bool made = false;
    QString root() const { return dir.path() + "/music"; }
    QString path(const QString &relative) const { return root() + '/' + relative; }
};

// Any two of these differ in at least one channel by far more than near tolerates: Yellow and
// Orange are 20 apart in red but 80 in green. A new colour must keep such a distance.
const QColor Red(200, 0, 0), Green(0, 180, 0), Blue(0, 0, 200), Yellow(230, 220, 0),
    Cyan(0, 200, 200), Magenta(200, 0, 200), Grey(128, 128, 128), Orange(250, 140, 0);

bool makeLibrary(Library_ &lib)
{
    const auto p = [&](const char *relative) { return lib.path(QString::fromUtf8(relative)); };
    for (const char *song : {"id3/song.mp3", "id3/two.mp3", "flac/song.flac", "ogg/song.ogg",
                             "asf/song.wma", "folder/song.mp3", "front/song.mp3",
                             "plain/song.mp3", "huge/song.mp3", "fake/song.mp3"}) {
        if (!tone(p(song)))
            return false;
    }
    using Type = TagLib::ID3v2::AttachedPictureFrame;
    // The front cover wins over a picture before it.
    addApic(p("id3/song.mp3"), picture("PNG", Grey), "image/png", Type::Artist);
    addApic(p("id3/song.mp3"), picture("JPG", Red), "image/jpeg", Type::FrontCover);
    // A lone picture of another type still has to serve as the cover.
    addApic(p("id3/two.mp3"), picture("PNG", Orange), "image/png", Type::Other);
    {
        TagLib::FLAC::File file(QFile::encodeName(p("flac/song.flac")).constData());
        file.addPicture(flacPicture(picture("PNG", Green)));
        file.save();
    }
    {
        TagLib::Ogg::Vorbis::File file(QFile::encodeName(p("ogg/song.ogg")).constData());
        file.tag()->addPicture(flacPicture(picture("PNG", Blue)));
        file.save();
    }
    {
        TagLib::ASF::File file(QFile::encodeName(p("asf/song.wma")).constData());
        TagLib::ASF::Picture cover;
        cover.setType(TagLib::ASF::Picture::FrontCover);
        cover.setMimeType("image/jpeg");
        cover.setPicture(vector(picture("JPG", Yellow)));
        file.tag()->setAttribute("WM/Picture", TagLib::ASF::Attribute(cover));
        file.save();
    }
    // The folder's picture: cover.jpg and folder.jpg before front.*, any case.
    writeFile(p("folder/Folder.JPG"), picture("JPG", Cyan));
    // Grey marks pictures that must lose: this one stands beside Folder.JPG, so a grey centre in
    // the result means the order was wrong.
    writeFile(p("folder/front.png"), picture("PNG", Grey));
    writeFile(p("front/FRONT.png"), picture("PNG", Magenta));
    writeFile(p("front/front.txt"), "not a picture");
    // A tag of 50 MB is never parsed: no cover, no folder picture either.
    {
        // The filler follows a whole JPEG, so the case tests the size of the tag and not a picture
        // with a bad start.
        QByteArray big = picture("JPG", Red);
        big.append(QByteArray(50 * 1024 * 1024, 'x'));
        addApic(p("huge/song.mp3"), big, "image/jpeg", Type::FrontCover);
    }
    // A "picture" whose bytes are no image counts as none.
    addApic(p("fake/song.mp3"), QByteArray(2000, 'z'), "image/jpeg", Type::FrontCover);
    return true;
}

// The library is built once for the suite, as it takes ten ffmpeg runs and a 50 MB tag, and the
// tests only read it. Most replies come from a router in this process, without a server.
class SiteCovers : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_lib = new Library_;
        s_lib->made = makeLibrary(*s_lib);
        // s_library stays null here. SetUp then fails each test before its body can dereference
        // it, and deleting null in the teardown does nothing.
        if (!s_lib->made)
            return;
        s_library = new Library;
        QStringList warnings;
        QString error;
        s_lib->made = LibraryScanner::scan(s_lib->root(), s_library, &warnings, &error);
    }
    static void TearDownTestSuite()
    {
        delete s_library;
        delete s_lib;
    }
    void SetUp() override { ASSERT_TRUE(s_lib->made) << "the cover library was not made"; }

    static const Song *song(const QString &relative)
    {
        for (const Song &s : s_library->songs()) {
            if (s.relativePath == relative)
                return &s;
        }
        return nullptr;
    }
    // Routes the cover address made from the song's id. An unknown song is recorded as a failure,
    // and a made-up id is asked for so that the null pointer is not followed.
    static SiteReply cover(const QString &relative)
    {
        const Song *s = song(relative);
        EXPECT_NE(s, nullptr) << relative.toStdString();
        const SiteRouter router(*s_library, QStringLiteral("127.0.0.1:8631"));
        return router.route(s ? ("/cover/" + s->id).toLatin1() : QByteArray("/cover/x"), {});
    }

    static Library_ *s_lib;
    static Library *s_library;
};

Library_ *SiteCovers::s_lib = nullptr;
Library *SiteCovers::s_library = nullptr;

// An invalid colour stands for bytes that do not decode; near turns it down.
QColor centreOf(const QByteArray &bytes)
{
    const QImage image = QImage::fromData(bytes);
    return image.isNull() ? QColor() : image.pixelColor(image.width() / 2, image.height() / 2);
}

// Each channel may be off by up to 23 to absorb JPEG loss: 200 matches 223 but not 224. Only a is
// checked for validity, so the decoded colour has to be the first argument.
bool near(const QColor &a, const QColor &b)
{
    return a.isValid() && std::abs(a.red() - b.red()) < 24 && std::abs(a.green() - b.green()) < 24
           && std::abs(a.blue() - b.blue()) < 24;
}

} // namespace

TEST_F(SiteCovers, EachTagKindAndFolderPicture)
{
    const struct { const char *song; const char *type; QColor colour; } cases[] = {
        {"id3/song.mp3", "image/jpeg", Red},    {"id3/two.mp3", "image/png", Orange},
        {"flac/song.flac", "image/png", Green}, {"ogg/song.ogg", "image/png", Blue},
        {"asf/song.wma", "image/jpeg", Yellow}, {"folder/song.mp3", "image/jpeg", Cyan},
        {"front/song.mp3", "image/png", Magenta},
    };
    for (const auto &c : cases) {
        const SiteReply reply = cover(QString::fromUtf8(c.song));
        EXPECT_EQ(reply.page.status, 200) << c.song;
        EXPECT_EQ(reply.page.contentType, c.type) << c.song;
        EXPECT_TRUE(near(centreOf(reply.page.body), c.colour)) << c.song;
        EXPECT_TRUE(reply.validators.has_value()) << c.song;
    }
    for (const char *none : {"plain/song.mp3", "fake/song.mp3"})
        EXPECT_EQ(cover(QString::fromUtf8(none)).page.status, 404) << none;

    const SiteRouter router(*s_library, QStringLiteral("127.0.0.1:8631"));
    for (const char *target : {"/cover/", "/cover/0123456789ab", "/cover/../../etc/passwd",
                               "/cover/ZZZZZZZZZZZZ"})
        EXPECT_EQ(router.route(target, {}).page.status, 404) << target;
}

// A 50 MB tag is refused by its length field before TagLib reads it.
TEST_F(SiteCovers, HugeTagIsNotRead)
{
    // This shows that the fixture really is oversized; without it the 404 below could come from a
    // file that simply has no picture.
    EXPECT_GT(TagPicture::leadingTagBytes(s_lib->path("huge/song.mp3")), TagPicture::MaxTagBytes);
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(cover(QStringLiteral("huge/song.mp3")).page.status, 404);
    EXPECT_LT(clock.elapsed(), 2000);
}

// Served by the site binary: the media's validators, and 304 on revalidation.
TEST_F(SiteCovers, ServedWithValidatorsAnd304)
{
    // Port 0 lets the system choose a free port, which the test learns from the site's log line.
    QProcess site;
    site.start(QStringLiteral(TUNVALE_SITE_BINARY),
               {"--library", s_lib->root(), "--listen", "127.0.0.1:0"});
    ASSERT_TRUE(site.waitForStarted(5000));
    static const QRegularExpression listening("listening on http://127\\.0\\.0\\.1:(\\d+)/");
    QByteArray log;
    waitUntil([&] {
        log += site.readAllStandardError();
        return listening.match(QString::fromUtf8(log)).hasMatch();
    }, 10000);
    const int port = listening.match(QString::fromUtf8(log)).captured(1).toInt();
    ASSERT_GT(port, 0) << log.toStdString();

    httplib::Client client("127.0.0.1", port);
    // The id comes from the scan in this process while the binary scanned for itself, so this
    // works only if both scans give a song the same id.
    const std::string target = "/cover/" + song("id3/song.mp3")->id.toStdString();
    const auto first = client.Get(target);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->status, 200);
    EXPECT_EQ(first->get_header_value("Content-Type"), "image/jpeg");
    const std::string etag = first->get_header_value("ETag");
    const std::string modified = first->get_header_value("Last-Modified");
    EXPECT_FALSE(etag.empty());
    EXPECT_FALSE(modified.empty());
    const auto again = client.Get(target, {{"If-None-Match", etag}});
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 304);
    EXPECT_TRUE(again->body.empty());
    const auto dated = client.Get(target, {{"If-Modified-Since", modified}});
    ASSERT_TRUE(dated);
    EXPECT_EQ(dated->status, 304);
    const auto stale = client.Get(target, {{"If-None-Match", "\"other\""}});
    ASSERT_TRUE(stale);
    EXPECT_EQ(stale->status, 200);
    const auto none = client.Get("/cover/" + song("plain/song.mp3")->id.toStdString());
    ASSERT_TRUE(none);
    EXPECT_EQ(none->status, 404);

    site.terminate();
    if (!site.waitForFinished(5000))
        site.kill();
    site.waitForFinished(2000);
}

// Hostile pictures decode to nothing, within their bounds: a PNG header that
// claims 20000 x 20000 pixels, a cut JPEG, bytes of no image; a good one
// larger than the kept side comes out scaled down.
TEST(CoverDecode, HostilePicturesAreNoCover)
{
    QByteArray png = picture("PNG", Red, {16, 16});
    // The IHDR chunk's width and height, its CRC made to match.
    const auto be32 = [](quint32 v) {
        // Big-endian, as PNG stores numbers: 20000 is 0x4e20, giving 00 00 4e 20.
        const char bytes[] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
        return QByteArray(bytes, 4);
    };
    // Chunk type, new width and height, and the remaining 5 header bytes from offset 24: 17 bytes
    // in all, the span a PNG chunk's CRC covers. The length field before them is not included.
    QByteArray ihdr = "IHDR" + be32(20000) + be32(20000) + png.mid(24, 5);
    const quint32 crc = [](const QByteArray &data) {
        quint32 c = 0xffffffffu;
        for (char byte : data) {
            c ^= quint8(byte);
            // The bracket is all ones when the low bit is set and zero otherwise, so the constant
            // is mixed in only for a set bit.
            for (int k = 0; k < 8; ++k)
                c = (c >> 1) ^ (0xedb88320u & (0u - (c & 1u)));
        }
        return c ^ 0xffffffffu;
    }(ihdr);
    // The old chunk's 17 bytes and 4 of CRC end at offset 33. With a matching CRC the header
    // cannot be rejected as damaged, so the claimed size itself is put to the test.
    QByteArray giant = png.left(12) + ihdr + be32(crc) + png.mid(33);
    const QByteArray jpeg = picture("JPG", Green, {300, 300});
    const struct { const char *what; QByteArray bytes; } hostile[] = {
        {"20000 x 20000 PNG header", giant},
        {"truncated JPEG", jpeg.left(jpeg.size() / 2)},
        {"no image", QByteArray(5000, 'q')},
        {"empty", QByteArray()},
        {"over the byte bound", QByteArray("\xff\xd8\xff") + QByteArray(9 * 1024 * 1024, 0)},
    };
    for (const auto &h : hostile) {
        // The clock catches a decoder that does the work before refusing: at 4 bytes a pixel the
        // claimed size alone is 1.6 GB.
        QElapsedTimer clock;
        clock.start();
        EXPECT_TRUE(CoverFinder::decode(h.bytes).isNull()) << h.what;
        EXPECT_LT(clock.elapsed(), 2000) << h.what;
    }
    // Twice as wide as high, so the longer side shrinks to KeptSide and the height to half of it,
    // which shows that the proportions are kept.
    const QImage big = CoverFinder::decode(picture("JPG", Blue, {2000, 1000}));
    ASSERT_FALSE(big.isNull());
    EXPECT_EQ(big.size(), QSize(CoverFinder::KeptSide, CoverFinder::KeptSide / 2));
}

// Tag lengths are read from the file's own fields and refused past the bound
// before any tag is parsed, however the file is made up.
TEST(TagPicture, LeadingTagLengthsAreBounded)
{
    QTemporaryDir dir;
    // Each block header is 4 bytes with a length of 0, 20,004 bytes in all, so no large length
    // field leads to this refusal. The explicit 4 is needed, as the literal holds zero bytes.
    QByteArray manyBlocks = "fLaC";
    for (int i = 0; i < 5000; ++i)
        manyBlocks += QByteArray("\x01\x00\x00\x00", 4); // empty padding, never the last
    QByteArray asfHead = QByteArray::fromHex("3026b2758e66cf11a6d900aa0062ce6c");
    // The size is little-endian: 00 00 00 40 followed by zeros is 0x40000000. The file itself ends
    // after 40 bytes.
    asfHead += QByteArray::fromHex("0000004000000000") + QByteArray(16, 0); // 1 GiB header
    // ID3 sizes hold 7 bits in each of 4 bytes: 7f four times claims 268,435,455 bytes in a file
    // of 110, while 00 00 01 00 is 128 and fits in the 200 that follow.
    const struct { const char *name; QByteArray bytes; bool refused; } cases[] = {
        {"id3.mp3", QByteArray("ID3\x03\x00\x00\x7f\x7f\x7f\x7f", 10) + QByteArray(100, 0), true},
        {"small.mp3", QByteArray("ID3\x03\x00\x00\x00\x00\x01\x00", 10) + QByteArray(200, 0),
         false},
        {"blocks.flac", manyBlocks, true},
        {"header.wma", asfHead, true},
        {"cut.flac", QByteArray("fLaC\x80\xff", 6), false},
        {"empty.ogg", QByteArray(), false},
        {"noise.mp3", QByteArray(3000, '\x55'), false},
    };
    for (const auto &c : cases) {
        const QString path = dir.path() + '/' + QString::fromLatin1(c.name);
        ASSERT_TRUE(writeFile(path, c.bytes));
        QElapsedTimer clock;
        clock.start();
        const qint64 bytes = TagPicture::leadingTagBytes(path);
        EXPECT_EQ(bytes > TagPicture::MaxTagBytes, c.refused) << c.name << " " << bytes;
        EXPECT_TRUE(TagPicture::embedded(path).isEmpty()) << c.name;
        EXPECT_LT(clock.elapsed(), 2000) << c.name;
    }
}
