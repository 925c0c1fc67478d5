/*
 * Holds the set of paths that must not be written. Checking fills it before the files are read,
 * readers can add to it later, and checkSave throws for a path it contains. Paths match as exact
 * text, so a save must pass the same spelling: "a/x.ini" and "a//x.ini" are two entries.
 */
#include "app/keptfileguard.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

QString KeptFileGuard::check(const QStringList &paths)
{
    QStringList lines;
    for (const QString &path : paths) {
        // A dangling link is missing too: a save makes the file.
        if (!QFileInfo(path).exists())
            continue;
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            continue;
        // A folder passes the existence test but cannot be opened as a file, so it gets its own
        // wording instead of the system's error text.
        const QString reason =
            QFileInfo(path).isDir() ? QStringLiteral("这是一个文件夹") : file.errorString();
        m_refused.insert(path);
        lines.append(line(path, reason));
    }
    return message(lines);
}

void KeptFileGuard::checkSave(const QString &path) const
{
    if (!m_refused.contains(path))
        return;
    const QString text = QStringLiteral("启动时没有读取文件 %1，为保留其中的内容没有改写它")
                             .arg(QDir::toNativeSeparators(path));
    throw std::runtime_error(text.toStdString());
}

QString KeptFileGuard::line(const QString &path, const QString &reason)
{
    const QString name = QDir::toNativeSeparators(path);
    return reason.isEmpty() ? name : name + QStringLiteral("（") + reason + QStringLiteral("）");
}

QString KeptFileGuard::message(const QStringList &lines)
{
    if (lines.isEmpty())
        return {};
    return QStringLiteral("以下文件无法读取，本次运行不会改写它们，其中的内容保持不变：\n")
         + lines.join(QLatin1Char('\n'));
}
