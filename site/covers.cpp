#include "covers.h"

#include "hosted/tagpicture.h"
#include "infopages.h"

#include <QFile>
#include <QFileInfo>

namespace Covers {

namespace {

// The picture file's bytes when they are a known image kind within the bound.
QByteArray readPicture(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > TagPicture::MaxPictureBytes)
        return {};
    QByteArray bytes = file.read(TagPicture::MaxPictureBytes + 1);
    if (bytes.size() > TagPicture::MaxPictureBytes || TagPicture::imageType(bytes).isEmpty())
        return {};
    return bytes;
}

} // namespace

QString address(const Song &song)
{
    return QStringLiteral("/cover/") + song.id;
}

SiteReply reply(const Song *song)
{
    if (!song)
        return {InfoPages::notFound(), nullptr};
    QString source = song->filePath;
    QByteArray bytes = TagPicture::embedded(source);
    if (bytes.isEmpty()) {
        source = TagPicture::besideFile(song->filePath);
        if (!source.isEmpty())
            bytes = readPicture(source);
    }
    if (bytes.isEmpty())
        return {InfoPages::notFound(), nullptr};
    const QFileInfo info(source);
    SiteReply r;
    r.page.contentType = TagPicture::imageType(bytes);
    r.page.body = std::move(bytes);
    r.validators = MediaValidators::of(info.size(), info.lastModified().toMSecsSinceEpoch());
    return r;
}

} // namespace Covers
