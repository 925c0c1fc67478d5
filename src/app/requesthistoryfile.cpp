#include "app/requesthistoryfile.h"

#include "core/text.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>

#include <stdexcept>

namespace RequestHistoryFile {

const QString FileName = QStringLiteral("Song_history.txt");

QStringList parse(const QByteArray &gbk)
{
    QStringList entries;
    for (const Text::Line &line : Text::splitLines(gbk))
        entries.append(Text::fromGbk(line.text));
    return entries;
}

QByteArray serialize(const QStringList &entries)
{
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    QByteArray out;
    for (const QString &entry : entries) {
        QString line = entry;
        line.replace(lineBreak, QStringLiteral(" "));
        out += Text::toGbk(line);
        out += "\r\n";
    }
    return out;
}

QStringList load(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return parse(file.readAll());
}

void save(const QString &path, const QStringList &entries)
{
    const QByteArray bytes = serialize(entries);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        const QString message = QStringLiteral("无法保存文件 %1").arg(QDir::toNativeSeparators(path));
        throw std::runtime_error(message.toStdString());
    }
}

} // namespace RequestHistoryFile
