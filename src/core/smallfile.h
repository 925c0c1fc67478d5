#pragma once

#include <QByteArray>
#include <QString>

#include <stdexcept>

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

// The contents of device (open for reading), read to its end. Throws
// TooLarge(path) when it holds more than MaxBytes, having read no more than
// one byte past the bound.
QByteArray readAll(QIODevice &device, const QString &path);

} // namespace SmallFile
