/*
 * Opens a small file through a raw descriptor, vets what it is before a QFile takes it over, and
 * then reads it in blocks up to a fixed bound.
 */
#include "core/smallfile.h"

#include <QDir>
#include <QFile>
#include <QIODevice>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace SmallFile {

TooLarge::TooLarge(const QString &path)
    : std::runtime_error(QStringLiteral("文件 %1 过大（超过 %2 MiB），没有读取")
                             .arg(QDir::toNativeSeparators(path))
                             .arg(MaxBytes / (1024 * 1024))
                             .toStdString())
{
}

QString open(QFile &file, const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return QString::fromLocal8Bit(std::strerror(errno));
    struct stat info = {};
    QString refused;
    // Asks the descriptor, not the path, so the type checked belongs to the very file that is
    // read, even if the path is replaced meanwhile.
    if (::fstat(fd, &info) != 0)
        refused = QString::fromLocal8Bit(std::strerror(errno));
    else if (S_ISDIR(info.st_mode))
        refused = QStringLiteral("这是一个文件夹");
    else if (!S_ISREG(info.st_mode))
        refused = QStringLiteral("这不是一个普通文件");
    if (refused.isEmpty()) {
        // A regular file reads the same either way; reads of it block as usual.
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        // On success file owns fd and closes it; every refusal falls through to the close below.
        if (file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
            return {};
        refused = file.errorString();
    }
    ::close(fd);
    return refused;
}

QByteArray readAll(QIODevice &device, const QString &path)
{
    QByteArray bytes;
    while (bytes.size() <= MaxBytes) {
        // The request shrinks as bytes arrive: with 1 MiB held it asks for 3 MiB + 1. Exactly 4
        // MiB therefore still passes.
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
