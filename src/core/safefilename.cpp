/*
 * Turns free text into one folder entry by replacing separators, guarding special names and then
 * cutting to a byte limit. Lengths are counted in UTF-8 bytes, not in QChars, because that is how
 * file systems limit names. inFolder() asks the file system for its limit and hands it to make().
 */
#include "core/safefilename.h"

#include "core/text.h"

#include <QFile>

#include <unistd.h>

namespace {

// The longest prefix of text whose UTF-8 form fits maxBytes, ending after a
// whole code point (a surrogate pair is never split).
QString utf8Prefix(const QString &text, qsizetype maxBytes)
{
    qsizetype bytes = 0;
    qsizetype i = 0;
    while (i < text.size()) {
        const char32_t code = text.at(i).unicode();
        qsizetype units = 1;
        // "歌" takes 3 bytes, so a limit of 8 keeps two of them and stops at 6.
        qsizetype width = code < 0x80 ? 1 : code < 0x800 ? 2 : 3;
        if (text.at(i).isHighSurrogate() && i + 1 < text.size()
            && text.at(i + 1).isLowSurrogate()) {
            units = 2;
            width = 4;
        }
        if (bytes + width > maxBytes)
            break;
        bytes += width;
        i += units;
    }
    return text.left(i);
}

qsizetype utf8Size(const QString &text)
{
    return text.toUtf8().size();
}

int nameLimitOf(const QString &folder)
{
    const QByteArray path = QFile::encodeName(folder.isEmpty() ? QStringLiteral(".") : folder);
    // pathconf() gives -1 on failure, for instance for a folder that does not exist; that falls
    // below 16 and selects the default.
    const long limit = ::pathconf(path.constData(), _PC_NAME_MAX);
    if (limit < 16 || limit > 4096)
        return SafeFileName::DefaultMaxBytes;
    return int(limit);
}

} // namespace

QString SafeFileName::make(const QString &name, int maxBytes)
{
    QString safe = name;
    safe.replace(QLatin1Char('/'), QLatin1Char('_'));
    safe.replace(QChar(0), QLatin1Char('_'));
    // Comes after the replacements, so "../x" is already ".._x" and needs no prefix, and before
    // the size check, so the added byte counts towards maxBytes.
    if (safe == QLatin1String(".") || safe == QLatin1String("..")
        || safe.startsWith(QLatin1Char('-')))
        safe.prepend(QLatin1Char('_'));
    if (utf8Size(safe) <= maxBytes)
        return safe;

    const QString extension = Text::fileExtension(safe);
    const qsizetype extensionBytes = utf8Size(extension);
    // With maxBytes 255, a 4-byte extension leaves 251 bytes for the stem, which is 83 three-byte
    // characters. The half limit keeps a long extension from crowding out the stem.
    if (!extension.isEmpty() && extensionBytes <= maxBytes / 2) {
        const QString stem = safe.left(safe.size() - extension.size());
        return utf8Prefix(stem, maxBytes - extensionBytes) + extension;
    }
    return utf8Prefix(safe, maxBytes);
}

QString SafeFileName::inFolder(const QString &folder, const QString &name)
{
    QString path = folder;
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    return path + make(name, nameLimitOf(path));
}
