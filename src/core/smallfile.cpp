#include "core/smallfile.h"

#include <QDir>
#include <QIODevice>

namespace SmallFile {

TooLarge::TooLarge(const QString &path)
    : std::runtime_error(QStringLiteral("文件 %1 过大（超过 %2 MiB），没有读取")
                             .arg(QDir::toNativeSeparators(path))
                             .arg(MaxBytes / (1024 * 1024))
                             .toStdString())
{
}

QByteArray readAll(QIODevice &device, const QString &path)
{
    QByteArray bytes;
    while (bytes.size() <= MaxBytes) {
        const QByteArray block = device.read(MaxBytes + 1 - bytes.size());
        if (block.isEmpty())
            break;
        bytes += block;
    }
    if (bytes.size() > MaxBytes)
        throw TooLarge(path);
    return bytes;
}

} // namespace SmallFile
