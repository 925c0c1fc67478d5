/*
 * Keeps each picture in a file named by the SHA-1 of its key, so that keys holding slashes or line
 * breaks still give a plain file name. lookup() renews a file's modification time, and store()
 * ends in trim(), which goes by those times. The folder is the whole state: no index is kept
 * beside it.
 */
#include "hosted/covercache.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QSaveFile>

CoverCache::CoverCache(const QString &folder, qint64 capBytes)
    : m_folder(folder), m_capBytes(capBytes)
{
}

QString CoverCache::pathOf(const QString &key) const
{
    const QByteArray hash =
        QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex();
    return QDir(m_folder).filePath(QString::fromLatin1(hash) + QStringLiteral(".jpg"));
}

QString CoverCache::lookup(const QString &key) const
{
    const QString path = pathOf(key);
    QFile file(path);
    if (!file.exists() || file.size() == 0)
        return {};
    // The time of last use orders the trim.
    if (file.open(QIODevice::ReadWrite))
        file.setFileTime(QDateTime::currentDateTimeUtc(), QFileDevice::FileModificationTime);
    return path;
}

QString CoverCache::store(const QString &key, const QImage &image) const
{
    if (image.isNull() || !QDir().mkpath(m_folder))
        return {};
    QImage opaque = image;
    // JPEG has no transparency, so see-through parts are laid over white first.
    if (image.hasAlphaChannel()) {
        opaque = QImage(image.size(), QImage::Format_RGB32);
        opaque.fill(Qt::white);
        QPainter painter(&opaque);
        painter.drawImage(0, 0, image);
    }
    const QString path = pathOf(key);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || !opaque.save(&file, "JPG", 90) || !file.commit())
        return {};
    trim(path);
    return path;
}

void CoverCache::trim(const QString &kept) const
{
    // QDir::Time lists the newest first. A removed file still counts in total, so past the cap
    // everything older goes too, except kept: with a cap of 100 and sizes 60, 50 and 10, only the
    // 60 stays.
    const QFileInfoList files = QDir(m_folder).entryInfoList(
        {QStringLiteral("*.jpg")}, QDir::Files, QDir::Time);
    qint64 total = 0;
    for (const QFileInfo &info : files) {
        total += info.size();
        if (total > m_capBytes && info.absoluteFilePath() != QFileInfo(kept).absoluteFilePath())
            QFile::remove(info.absoluteFilePath());
    }
}
