#include "covers.h"

#include "hosted/tagpicture.h"
#include "infopages.h"
#include "safefile.h"

#include <QFileInfo>

#include <unistd.h>

namespace Covers {

namespace {

// The library folder a song lies in.
QString rootOf(const Song &song)
{
    return song.filePath.left(song.filePath.size() - song.relativePath.size());
}

// The picture file's bytes when they are a known image kind within the bound;
// read through SafeFile, so never from outside the library or from a FIFO.
QByteArray readPicture(const QString &root, const QString &path)
{
    QByteArray bytes;
    if (!SafeFile::readInside(root, path, TagPicture::MaxPictureBytes + 1, &bytes)
        || bytes.size() > TagPicture::MaxPictureBytes || TagPicture::imageType(bytes).isEmpty())
        return {};
    return bytes;
}

// True when the song's file is still a regular file inside the library, so
// that the tag reader never follows a link out of it or waits on a FIFO put
// in its place.
bool stillInside(const Song &song)
{
    const int fd = SafeFile::openInside(rootOf(song), song.filePath);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

} // namespace

QString address(const Song &song)
{
    return QStringLiteral("/cover/") + song.id;
}

SiteReply reply(const Song *song)
{
    if (!song)
        return {InfoPages::notFound(), nullptr, std::nullopt};
    QString source = song->filePath;
    QByteArray bytes = stillInside(*song) ? TagPicture::embedded(source) : QByteArray();
    if (bytes.isEmpty()) {
        source = TagPicture::besideFile(song->filePath);
        if (!source.isEmpty())
            bytes = readPicture(rootOf(*song), source);
    }
    if (bytes.isEmpty())
        return {InfoPages::notFound(), nullptr, std::nullopt};
    const QFileInfo info(source);
    SiteReply r;
    r.page.contentType = TagPicture::imageType(bytes);
    r.page.body = std::move(bytes);
    r.validators = MediaValidators::of(info.size(), info.lastModified().toMSecsSinceEpoch());
    return r;
}

} // namespace Covers
