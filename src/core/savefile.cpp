#include "core/savefile.h"

#include "core/trace.h"

#include <QDir>
#include <QSaveFile>

SaveFileError::SaveFileError(const QString &path, const QString &reason)
    : std::runtime_error(QStringLiteral("无法保存文件 %1：%2")
                             .arg(QDir::toNativeSeparators(path), reason)
                             .toStdString()),
      m_path(path),
      m_reason(reason)
{
}

QString SaveFileError::message() const
{
    return QString::fromUtf8(what());
}

namespace SaveFile {
namespace {

QString withSystemReason(const QString &what, const QSaveFile &file)
{
    const QString system = file.errorString();
    return system.isEmpty() ? what : what + QStringLiteral("（") + system + QStringLiteral("）");
}


void writeFile(const QString &path, const Writer &writer)
{
    QSaveFile file(path);
    // Where the folder refuses the temporary file, write the target in place.
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly))
        throw SaveFileError(path, withSystemReason(QStringLiteral("无法创建文件"), file));
    // The last block may still sit in the device's buffer: a failure to write
    // it out shows only in flush() and error(), and commit() would rename the
    // cut file over the old one regardless. An abandoned QSaveFile removes its
    // temporary file.
    if (!writer(&file) || !file.flush() || file.error() != QFileDevice::NoError) {
        const QString reason = withSystemReason(QStringLiteral("写入失败"), file);
        file.cancelWriting();
        throw SaveFileError(path, reason);
    }
    if (!file.commit())
        throw SaveFileError(path, withSystemReason(QStringLiteral("无法替换原文件"), file));
}

} // namespace

void write(const QString &path, const Writer &writer)
{
    if (!Trace::enabled()) {
        writeFile(path, writer);
        return;
    }
    try {
        writeFile(path, writer);
    } catch (const SaveFileError &error) {
        Trace::line("save", QStringLiteral("failed ") + error.message());
        throw;
    }
    Trace::line("save", QStringLiteral("saved ") + path);
}

void write(const QString &path, const QByteArray &bytes)
{
    write(path, [&bytes](QIODevice *device) { return device->write(bytes) == bytes.size(); });
}

} // namespace SaveFile
