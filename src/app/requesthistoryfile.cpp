/*
 * Converts the history between GBK bytes and a list of texts, one entry per line; the entry limit
 * is applied in load() and save(), not in parse() or serialize().
 */
#include "app/requesthistoryfile.h"

#include "core/savefile.h"
#include "core/smallfile.h"
#include "core/text.h"

#include <QFile>
#include <QRegularExpression>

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
    // CR LF stands first so that the pair becomes one blank: "a\r\nb" gives "a b", not two blanks.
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
    // A non-empty result means that the file could not be opened.
    if (!SmallFile::open(file, path).isEmpty())
        return {};
    return parse(SmallFile::readAll(file, path)).mid(0, MaxEntries);
}

void save(const QString &path, const QStringList &entries)
{
    SaveFile::write(path, serialize(entries.mid(0, MaxEntries)));
}

} // namespace RequestHistoryFile
