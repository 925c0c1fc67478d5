#pragma once

#include "libraryscanner.h"

#include <QByteArray>
#include <QFileInfo>
#include <QProcess>
#include <QString>

#include <gtest/gtest.h>

#include <zlib.h>

// bytes with its last 4 bytes made the CRC-32 of the rest again, so that what
// a test checks of a scan index is its content, not its check sum.
inline QByteArray resealed(QByteArray bytes)
{
    bytes.chop(4);
    const auto crc = quint32(::crc32(0, reinterpret_cast<const Bytef *>(bytes.constData()),
                                     uInt(bytes.size())));
    for (int i = 0; i < 4; ++i)
        bytes.append(char((crc >> (8 * i)) & 0xff));
    return bytes;
}

// tests/site/make-tag-library.sh: every tag kind in one folder dir, and a song
// in outside that a link in dir leads to.
inline bool makeTagLibrary(const QString &dir, const QString &outside)
{
    QProcess script;
    script.start("bash", {TUNVALE_SOURCE_DIR "/tests/site/make-tag-library.sh", dir, outside});
    return script.waitForFinished(120000) && script.exitCode() == 0;
}

inline QString canonical(const QString &path)
{
    return QFileInfo(path).canonicalFilePath();
}

// The library a scan of root gives; the scan must succeed.
inline Library scanned(const QString &root, QStringList *warnings = nullptr)
{
    Library lib;
    QStringList own;
    QString error;
    EXPECT_TRUE(LibraryScanner::scan(root, &lib, warnings ? warnings : &own, &error));
    return lib;
}
