#pragma once

#include <QByteArray>
#include <QString>

// The cover picture of a media file: the one embedded in its tags (ID3v2
// APIC, ASF WM/Picture, FLAC and Vorbis/Opus pictures, MP4 covr, read through
// TagLib), or a picture file beside it. Files are outside input: a file whose
// leading tags hold more than MaxTagBytes is not parsed at all, and a
// picture over MaxPictureBytes, or one whose bytes are no known image kind,
// counts as none. Qt Core only; safe from any thread, for different calls.
namespace TagPicture {

inline constexpr qint64 MaxTagBytes = 16 * 1024 * 1024;
inline constexpr qint64 MaxPictureBytes = 8 * 1024 * 1024;

// The embedded picture's bytes: the front cover when there is one, else the
// first picture. Empty when none, the file cannot be read, or a bound is hit.
QByteArray embedded(const QString &mediaPath);

// The picture file in the media file's folder: "cover.jpg", "folder.jpg",
// then "front.*" (the first by name), compared without regard to case, of
// at most MaxPictureBytes. Empty when none.
QString besideFile(const QString &mediaPath);

// The image kind by the bytes' signature: "image/jpeg", "image/png",
// "image/gif", "image/webp" or "image/bmp"; empty for anything else.
QByteArray imageType(const QByteArray &bytes);

// The bytes of leading tags in the file by their own length fields (ID3v2,
// ASF header, FLAC metadata blocks, Ogg header pages, the MP4 movie box);
// -1 when the file cannot be read, 0 for a file without such tags.
qint64 leadingTagBytes(const QString &mediaPath);

} // namespace TagPicture
