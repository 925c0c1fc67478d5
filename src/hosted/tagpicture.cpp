/*
 * Finds a cover for a media file in two independent ways: inside its tags, or as a picture file in
 * the same folder. The embedded path first walks the file's own length fields with plain reads,
 * and hands the file to TagLib only if the sum stays within the bound. The TagLib file type then
 * selects a reader for that tag format, and the readers share one selection step that filters by
 * size and signature and prefers the front cover. No state is kept between calls.
 */
#include "hosted/tagpicture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <taglib/asffile.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/id3v2tag.h>
#include <taglib/mp4file.h>
#include <taglib/mpegfile.h>
#include <taglib/opusfile.h>
#include <taglib/vorbisfile.h>
#include <taglib/xiphcomment.h>

#include <functional>

namespace TagPicture {

namespace {

// The caller must have checked that at + count lies inside bytes, and count may be at most 4 to
// fit the result. Bytes 00 01 02 with count 3 give 258.
quint32 bigEndian(const QByteArray &bytes, int at, int count)
{
    quint32 value = 0;
    for (int i = 0; i < count; ++i)
        value = (value << 8) | quint8(bytes.at(at + i));
    return value;
}

// Starts at the last byte so that the first one ends up lowest: bytes 10 01 (hex) with count 2
// give 0x110, or 272. The same range precondition as bigEndian applies, with up to 8 bytes.
quint64 littleEndian(const QByteArray &bytes, int at, int count)
{
    quint64 value = 0;
    for (int i = count - 1; i >= 0; --i)
        value = (value << 8) | quint8(bytes.at(at + i));
    return value;
}

// Stops walking a file's blocks or pages once their sum passes the bound.
constexpr qint64 Beyond = MaxTagBytes + 1;
// More blocks or pages than a file of tags this size can hold in full-sized
// ones: a file made of tiny ones is refused rather than walked for long.
constexpr int MaxPieces = 4096;

// Needs at least the ten header bytes in head. Size bytes 00 00 02 01 give 2 * 128 + 1 = 257, so
// the result is 267 with the header, or 277 with a footer.
qint64 id3Bytes(const QByteArray &head)
{
    // Syncsafe: seven bits per byte; a footer adds ten bytes.
    qint64 size = 0;
    for (int i = 6; i < 10; ++i)
        size = (size << 7) | (quint8(head.at(i)) & 0x7f);
    return size + 10 + ((quint8(head.at(5)) & 0x10) ? 10 : 0);
}

// Here start is the offset of the "fLaC" marker, and the result counts from there, marker
// included. A file that ends early yields the length walked so far.
qint64 flacBytes(QFile &file, qint64 start)
{
    qint64 at = start + 4;
    for (int pieces = 0;; ++pieces) {
        if (pieces > MaxPieces)
            return Beyond;
        if (!file.seek(at))
            return at - start;
        const QByteArray header = file.read(4);
        if (header.size() < 4)
            return at - start;
        // One flag-and-type byte is followed by a 24-bit length, so a first block of 34 bytes
        // moves at from 4 to 42. The block's content is skipped, not read.
        at += 4 + bigEndian(header, 1, 3);
        if (at - start > MaxTagBytes)
            return Beyond;
        // The top bit marks the last metadata block. It is tested after the bound, so an oversized
        // last block is still refused.
        if (quint8(header.at(0)) & 0x80)
            return at - start;
    }
}

qint64 oggBytes(QFile &file)
{
    // The header pages carry granule position 0; the first page of sound
    // does not.
    qint64 at = 0;
    for (int pieces = 0;; ++pieces) {
        if (pieces > MaxPieces)
            return Beyond;
        if (!file.seek(at))
            return at;
        const QByteArray header = file.read(27);
        if (header.size() < 27 || !header.startsWith("OggS"))
            return at;
        if (littleEndian(header, 6, 8) != 0 && at > 0)
            return at;
        const int segments = quint8(header.at(26));
        const QByteArray table = file.read(segments);
        if (table.size() < segments)
            return at;
        // A page stores its body length only as the sum of its lacing bytes: two segments of 255
        // and 10 make a body of 265 and a page of 27 + 2 + 265 = 294 bytes.
        qint64 body = 0;
        for (char lacing : table)
            body += quint8(lacing);
        at += 27 + segments + body;
        if (at > MaxTagBytes)
            return Beyond;
    }
}

// Steps over top-level boxes until "moov" and returns that box's size alone, not its offset, since
// the box need not come first. The result is 0 when the walk ends without finding one.
qint64 mp4Bytes(QFile &file)
{
    qint64 at = 0;
    for (int boxes = 0; boxes < MaxPieces; ++boxes) {
        if (!file.seek(at))
            return 0;
        const QByteArray header = file.read(16);
        if (header.size() < 8)
            return 0;
        qint64 size = bigEndian(header, 0, 4);
        // A 32-bit size of 1 announces a 64-bit size after the box type, which is why 16 header
        // bytes are read although 8 are enough for a small box.
        if (size == 1 && header.size() == 16) {
            const quint64 large =
                quint64(bigEndian(header, 8, 4)) << 32 | bigEndian(header, 12, 4);
            size = large > quint64(Beyond) ? Beyond : qint64(large);
        }
        if (header.mid(4, 4) == "moov")
            return size <= 0 ? Beyond : size;
        // A box cannot be smaller than its 8-byte header. Stopping here also keeps a size of 0
        // from leaving the walk at the same offset.
        if (size < 8)
            return 0;
        at += size;
    }
    return 0;
}

bool isAsf(const QByteArray &head)
{
    static const QByteArray guid = QByteArray::fromHex("3026b2758e66cf11a6d900aa0062ce6c");
    return head.startsWith(guid);
}

// The size is tested before the copy is made. The copy is deep, so the result stays valid after
// TagLib's file object is gone.
QByteArray bounded(const TagLib::ByteVector &data)
{
    if (qint64(data.size()) > MaxPictureBytes)
        return {};
    QByteArray bytes(data.data(), qsizetype(data.size()));
    return imageType(bytes).isEmpty() ? QByteArray() : bytes;
}

// The front cover among pictures given as (type, bytes), else the first.
template <typename List, typename Type, typename Data>
QByteArray choose(const List &pictures, Type typeOf, Data dataOf, int frontCover)
{
    QByteArray first;
    // An oversized or unrecognised picture is skipped even if it is the front cover, so another
    // one can still be used. With frontCover 3, usable types 4, 3 return the second picture, and
    // types 4, 6 return the first.
    for (const auto &picture : pictures) {
        QByteArray bytes = bounded(dataOf(picture));
        if (bytes.isEmpty())
            continue;
        if (typeOf(picture) == frontCover)
            return bytes;
        if (first.isEmpty())
            first = std::move(bytes);
    }
    return first;
}

QByteArray fromId3(TagLib::ID3v2::Tag *tag)
{
    if (!tag)
        return {};
    using Frame = TagLib::ID3v2::AttachedPictureFrame;
    // A frame listed under this id need not be of the picture class. The failed cast then gives
    // empty bytes, which choose() skips.
    const TagLib::ID3v2::FrameList frames = tag->frameList("APIC");
    return choose(
        frames,
        [](TagLib::ID3v2::Frame *f) {
            const auto *p = dynamic_cast<Frame *>(f);
            return p ? int(p->type()) : -1;
        },
        [](TagLib::ID3v2::Frame *f) {
            const auto *p = dynamic_cast<Frame *>(f);
            return p ? p->picture() : TagLib::ByteVector();
        },
        int(Frame::FrontCover));
}

QByteArray fromFlacPictures(const TagLib::List<TagLib::FLAC::Picture *> &pictures)
{
    return choose(
        pictures, [](TagLib::FLAC::Picture *p) { return int(p->type()); },
        [](TagLib::FLAC::Picture *p) { return p->data(); },
        int(TagLib::FLAC::Picture::FrontCover));
}

QByteArray fromXiph(TagLib::Ogg::XiphComment *comment)
{
    return comment ? fromFlacPictures(comment->pictureList()) : QByteArray();
}

QByteArray fromAsf(TagLib::ASF::Tag *tag)
{
    if (!tag || !tag->contains("WM/Picture"))
        return {};
    const TagLib::ASF::AttributeList attributes = tag->attribute("WM/Picture");
    return choose(
        attributes,
        [](const TagLib::ASF::Attribute &a) { return int(a.toPicture().type()); },
        [](const TagLib::ASF::Attribute &a) {
            const TagLib::ASF::Picture picture = a.toPicture();
            return picture.isValid() ? picture.picture() : TagLib::ByteVector();
        },
        int(TagLib::ASF::Picture::FrontCover));
}

QByteArray fromMp4(TagLib::MP4::Tag *tag)
{
    if (!tag || !tag->contains("covr"))
        return {};
    const TagLib::MP4::CoverArtList covers = tag->item("covr").toCoverArtList();
    // These covers carry no type, so both sides of the comparison are 0 and the first usable cover
    // wins.
    return choose(
        covers, [](const TagLib::MP4::CoverArt &) { return 0; },
        [](const TagLib::MP4::CoverArt &c) { return c.data(); }, 0);
}

} // namespace

QByteArray imageType(const QByteArray &bytes)
{
    if (bytes.startsWith("\xff\xd8\xff"))
        return "image/jpeg";
    if (bytes.startsWith("\x89PNG\r\n\x1a\n"))
        return "image/png";
    if (bytes.startsWith("GIF87a") || bytes.startsWith("GIF89a"))
        return "image/gif";
    // RIFF is a container shared with other formats, so the form name at bytes 8 to 11 must match
    // too.
    if (bytes.size() >= 12 && bytes.startsWith("RIFF") && bytes.mid(8, 4) == "WEBP")
        return "image/webp";
    if (bytes.startsWith("BM"))
        return "image/bmp";
    return {};
}

qint64 leadingTagBytes(const QString &mediaPath)
{
    QFile file(mediaPath);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray head = file.read(32);
    if (head.size() >= 10 && head.startsWith("ID3")) {
        const qint64 id3 = id3Bytes(head);
        if (id3 > MaxTagBytes)
            return Beyond;
        // A FLAC stream may follow its ID3v2 tag.
        if (file.seek(id3) && file.read(4) == "fLaC") {
            const qint64 flac = flacBytes(file, id3);
            // Each part may be within the bound while the sum is not: 10 MiB and 10 MiB give 20
            // MiB, which embedded() refuses by its own comparison.
            return flac > MaxTagBytes ? Beyond : id3 + flac;
        }
        return id3;
    }
    // The size follows the 16-byte identifier, hence at least 24 bytes. The minimum is taken
    // unsigned, so a huge value cannot turn negative in the cast.
    if (head.size() >= 24 && isAsf(head))
        return qint64(std::min<quint64>(littleEndian(head, 16, 8), quint64(Beyond)));
    if (head.startsWith("fLaC"))
        return flacBytes(file, 0);
    if (head.startsWith("OggS"))
        return oggBytes(file);
    if (head.size() >= 8 && head.mid(4, 4) == "ftyp")
        return mp4Bytes(file);
    return 0;
}

QByteArray embedded(const QString &mediaPath)
{
    const qint64 tags = leadingTagBytes(mediaPath);
    // A result of 0 passes: a file without recognised leading tags still goes to TagLib.
    if (tags < 0 || tags > MaxTagBytes)
        return {};
    const QByteArray name = QFile::encodeName(mediaPath);
    // The false argument skips reading the audio properties, which are not needed here. The
    // reference owns the file, so the tag pointers below hold only while it lives.
    const TagLib::FileRef ref(name.constData(), false);
    TagLib::File *file = ref.file();
    if (!file || !file->isValid())
        return {};
    if (auto *mpeg = dynamic_cast<TagLib::MPEG::File *>(file))
        return mpeg->hasID3v2Tag() ? fromId3(mpeg->ID3v2Tag()) : QByteArray();
    if (auto *flac = dynamic_cast<TagLib::FLAC::File *>(file)) {
        // The file's own picture blocks come first. The comment and then the ID3v2 tag are tried
        // only while nothing usable has been found.
        QByteArray bytes = fromFlacPictures(flac->pictureList());
        if (bytes.isEmpty() && flac->hasXiphComment())
            bytes = fromXiph(flac->xiphComment());
        if (bytes.isEmpty() && flac->hasID3v2Tag())
            bytes = fromId3(flac->ID3v2Tag());
        return bytes;
    }
    if (auto *vorbis = dynamic_cast<TagLib::Ogg::Vorbis::File *>(file))
        return fromXiph(vorbis->tag());
    if (auto *opus = dynamic_cast<TagLib::Ogg::Opus::File *>(file))
        return fromXiph(opus->tag());
    if (auto *asf = dynamic_cast<TagLib::ASF::File *>(file))
        return fromAsf(asf->tag());
    if (auto *mp4 = dynamic_cast<TagLib::MP4::File *>(file))
        return fromMp4(mp4->tag());
    return {};
}

QString besideFile(const QString &mediaPath)
{
    const QDir folder = QFileInfo(mediaPath).absoluteDir();
    const QFileInfoList files =
        folder.entryInfoList(QDir::Files | QDir::Readable, QDir::Name | QDir::IgnoreCase);
    const auto fits = [](const QFileInfo &info) {
        return info.size() > 0 && info.size() <= MaxPictureBytes;
    };
    // The wanted name is the outer loop, so "cover.jpg" beats "folder.jpg" whatever the folder's
    // order. A match that is empty or too large does not end the search.
    for (const char *wanted : {"cover.jpg", "folder.jpg"}) {
        for (const QFileInfo &info : files) {
            if (info.fileName().compare(QLatin1String(wanted), Qt::CaseInsensitive) == 0
                && fits(info))
                return info.absoluteFilePath();
        }
    }
    for (const QFileInfo &info : files) {
        static const QStringList kinds{QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                       QStringLiteral("png"), QStringLiteral("gif"),
                                       QStringLiteral("webp"), QStringLiteral("bmp")};
        // The complete base name runs up to the last dot, so "Front.PNG" matches but
        // "front.old.png" does not.
        if (info.completeBaseName().compare(QLatin1String("front"), Qt::CaseInsensitive) == 0
            && kinds.contains(info.suffix().toLower()) && fits(info))
            return info.absoluteFilePath();
    }
    return {};
}

} // namespace TagPicture
