/*
 * Ties one file's reader and writer, passed in as functions, to a refusal flag. Both check and
 * load can set the flag, nothing here clears it, and save throws while it is set, so check and
 * load must come before the first save.
 */
#include "app/keptfile.h"

#include "core/savefile.h"
#include "core/smallfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <stdexcept>

KeptFile::KeptFile(QString path, QString name, Load load, Save save)
    : m_path(std::move(path)), m_name(std::move(name)), m_load(std::move(load)),
      m_save(std::move(save))
{
}

QString KeptFile::check()
{
    // Recovery comes first so that the tests below look at the file as load will find it.
    SaveFile::recover(m_path);
    // A dangling link is missing too: a save makes the file.
    if (!QFileInfo(m_path).exists())
        return {};
    QFile file(m_path);
    const QString reason = SmallFile::open(file, m_path);
    if (reason.isEmpty())
        return {};
    m_refused = true;
    return line(m_path, reason);
}

QString KeptFile::load()
{
    const QString refusal = m_load(m_path);
    // A file refused by check() was said already.
    if (refusal.isEmpty() || m_refused)
        return {};
    // Reached only when the reader itself refuses a file that check had passed; the flag then
    // blocks later saves.
    m_refused = true;
    return refusal;
}

void KeptFile::save() const
{
    if (m_refused) {
        const QString text = QStringLiteral("启动时没有读取文件 %1，为保留其中的内容没有改写它")
                                 .arg(QDir::toNativeSeparators(m_path));
        throw std::runtime_error(text.toStdString());
    }
    m_save(m_path);
}

QString KeptFile::line(const QString &path, const QString &reason)
{
    const QString name = QDir::toNativeSeparators(path);
    return reason.isEmpty() ? name : name + QStringLiteral("（") + reason + QStringLiteral("）");
}

QString KeptFile::message(const QStringList &lines)
{
    if (lines.isEmpty())
        return {};
    return QStringLiteral("以下文件无法读取，本次运行不会改写它们，其中的内容保持不变：\n")
         + lines.join(QLatin1Char('\n'));
}
