/*
 * Reads the text of charts.txt line by line into a ChartsFile. A heading sets the current kind and
 * key, and the lines after it are filed under that key until the next heading.
 */
#include "chartsfile.h"

#include "catalog.h"
#include "sitetext.h"

#include <QRegularExpression>

namespace ChartsFileFormat {

ChartsFile parse(const QString &text, QStringList *warnings)
{
    ChartsFile file;
    // None and Unknown differ in their warnings: before any heading each entry is reported, while
    // in an unknown section only the heading is.
    enum class Kind { None, Unknown, Chart, Singers } kind = Kind::None;
    QString key;
    // "\r\n" comes first in the pattern, so a Windows line end counts once and the reported line
    // numbers stay right.
    const QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    for (qsizetype n = 0; n < lines.size(); ++n) {
        const QString line = SiteText::cleanLine(lines.at(n));
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            const QString name = line.mid(1, line.size() - 2);
            if (const Catalog::ChartCategory *c = Catalog::chartByName(name)) {
                kind = Kind::Chart;
                // The table's key is stored, so a section headed by key and one headed by caption
                // fill the same list.
                key = QLatin1String(c->key);
                file.charts[key]; // a section that is present, even empty, is given
            } else if (const Catalog::SingerCategory *c = Catalog::singerCategoryByName(name)) {
                kind = Kind::Singers;
                key = QLatin1String(c->key);
                file.singerCategories[key];
            } else {
                kind = Kind::Unknown;
                // The line goes in last, so a "%1" in it is not replaced.
                if (warnings)
                    *warnings << QStringLiteral("line %1: unknown section %2").arg(n + 1).arg(line);
            }
            continue;
        }
        switch (kind) {
        case Kind::None:
            if (warnings)
                *warnings << QStringLiteral("line %1: entry outside a section").arg(n + 1);
            break;
        case Kind::Unknown:
            break;
        case Kind::Chart: {
            ChartEntry entry;
            // "A | B | C" gives title "A | B" and singer "C"; "| C" has no title and is dropped.
            const qsizetype bar = line.lastIndexOf(QLatin1Char('|'));
            entry.title = (bar < 0 ? line : line.left(bar)).trimmed();
            entry.singer = bar < 0 ? QString() : line.mid(bar + 1).trimmed();
            if (!entry.title.isEmpty())
                file.charts[key] << entry;
            break;
        }
        case Kind::Singers:
            file.singerCategories[key] << line;
            break;
        }
    }
    return file;
}

} // namespace ChartsFileFormat
