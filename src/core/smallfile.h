#pragma once

#include <QByteArray>
#include <QString>

#include <stdexcept>

class QFile;
class QIODevice;

// Reading the files Tunvale keeps small: the settings file and the request-box
// history. Their size is bounded, so that a wrong or damaged file (gigabytes,
// a device) cannot exhaust memory at start or at closing.
namespace SmallFile {

// 4 MiB: thousands of times what such a file holds.
constexpr qint64 MaxBytes = 4 * 1024 * 1024;

// A file over MaxBytes. what() (UTF-8) names the file in Chinese.
class TooLarge : public std::runtime_error
{
public:
    explicit TooLarge(const QString &path);
};

// Opens file (not open yet) for reading the file at path, without blocking:
// a FIFO, a device or a socket in its place is refused at once, never waited
// for, and so is anything but a regular file (a folder, /dev/zero). Returns
// an empty text when the file is open; else the reason, in the words shown
// after the file's name ("这是一个文件夹", "Permission denied").
QString open(QFile &file, const QString &path);

// The contents of device (open for reading), read to its end. Throws
// TooLarge(path) when it holds more than MaxBytes, having read no more than
// one byte past the bound.
QByteArray readAll(QIODevice &device, const QString &path);

} // namespace SmallFile
