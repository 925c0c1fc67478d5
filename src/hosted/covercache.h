#pragma once

#include <QImage>
#include <QString>

// The folder of kept covers: one JPEG per key (a hash of what the picture
// was found for), the oldest used dropped once the folder holds more than its
// cap. Used by one thread at a time (the cover finder's worker).
class CoverCache
{
public:
    CoverCache(const QString &folder, qint64 capBytes);

    // The kept picture of key, marked as just used; empty when none.
    QString lookup(const QString &key) const;
    // Writes image as key's picture (through a temporary file, so a reader
    // never sees half of one), then trims the folder to its cap, never
    // dropping the picture just written. Empty when it cannot be written.
    QString store(const QString &key, const QImage &image) const;

    QString pathOf(const QString &key) const;

private:
    void trim(const QString &kept) const;

    QString m_folder;
    qint64 m_capBytes;
};
