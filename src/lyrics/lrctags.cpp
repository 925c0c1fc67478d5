#include "lrctags.h"

#include <algorithm>

namespace Lrc {
namespace {

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// The time of a tag that starts at from ("[" there); its length in *length.
// -1 when no valid time tag starts there.
qint64 timeTagAt(const QString &line, qsizetype from, qsizetype *length)
{
    qsizetype i = from + 1;
    qint64 minutes = 0;
    qsizetype digits = 0;
    while (i < line.size() && isDigit(line[i]) && digits < 4) {
        minutes = minutes * 10 + line[i].digitValue();
        ++i;
        ++digits;
    }
    if (digits < 1 || digits > 3 || i >= line.size() || line[i] != QLatin1Char(':'))
        return -1;
    ++i;
    if (i + 1 >= line.size() || !isDigit(line[i]) || !isDigit(line[i + 1]))
        return -1;
    const qint64 seconds = line[i].digitValue() * 10 + line[i + 1].digitValue();
    if (seconds > 59)
        return -1;
    i += 2;
    qint64 fraction = 0;
    if (i < line.size() && line[i] == QLatin1Char('.')) {
        ++i;
        qsizetype width = 0;
        while (i < line.size() && isDigit(line[i]) && width < 4) {
            fraction = fraction * 10 + line[i].digitValue();
            ++i;
            ++width;
        }
        if (width == 2)
            fraction *= 10;
        else if (width != 3)
            return -1;
    }
    if (i >= line.size() || line[i] != QLatin1Char(']'))
        return -1;
    *length = i + 1 - from;
    return (minutes * 60 + seconds) * 1000 + fraction;
}

// A whole line that is one header tag: "[key:value]" with a key of letters.
bool headerLine(const QString &line, QString *key, QString *value)
{
    const QString trimmed = line.trimmed();
    if (!trimmed.startsWith(QLatin1Char('[')) || !trimmed.endsWith(QLatin1Char(']')))
        return false;
    const qsizetype colon = trimmed.indexOf(QLatin1Char(':'));
    if (colon < 2 || trimmed.indexOf(QLatin1Char(']')) != trimmed.size() - 1)
        return false;
    for (qsizetype i = 1; i < colon; ++i) {
        const QChar c = trimmed[i];
        if (!(c.unicode() < 128 && c.isLetter()))
            return false;
    }
    *key = trimmed.mid(1, colon - 1).toLower();
    *value = trimmed.mid(colon + 1, trimmed.size() - colon - 2).trimmed();
    return true;
}

struct Tagged
{
    QList<qint64> times;
    QStringList tags;
    QString text;
};

Tagged splitTags(const QString &line)
{
    Tagged out;
    qsizetype at = 0;
    while (at < line.size() && line[at] == QLatin1Char(' '))
        ++at;
    for (;;) {
        qsizetype length = 0;
        if (at >= line.size() || line[at] != QLatin1Char('['))
            break;
        const qint64 time = timeTagAt(line, at, &length);
        if (time < 0)
            break;
        out.times.append(time);
        out.tags.append(line.mid(at, length));
        at += length;
    }
    out.text = out.times.isEmpty() ? line : line.mid(at);
    return out;
}

} // namespace

Sheet parse(const QStringList &blockLines)
{
    Sheet sheet;
    QList<Tagged> tagged;
    tagged.reserve(blockLines.size());
    for (const QString &line : blockLines) {
        tagged.append(splitTags(line));
        sheet.timed = sheet.timed || !tagged.last().times.isEmpty();
    }
    if (!sheet.timed) {
        for (const QString &line : blockLines)
            sheet.lines.append({line, -1, {}});
        return sheet;
    }

    QList<bool> isHeader(blockLines.size(), false);
    for (qsizetype i = 0; i < blockLines.size(); ++i) {
        QString key;
        QString value;
        if (!tagged[i].times.isEmpty() || !headerLine(blockLines[i], &key, &value))
            continue;
        isHeader[i] = true;
        sheet.headers.append(blockLines[i]);
        bool ok = false;
        const qint64 offset = value.toLongLong(&ok);
        if (key == QLatin1String("offset") && ok)
            sheet.offsetMs = offset;
    }

    // Each entry sorts by its time; an untimed line by the time of the line
    // before it, and after it, so that a stable sort keeps it in its place.
    struct Entry
    {
        qint64 key;
        Line line;
    };
    QList<Entry> entries;
    qint64 previousKey = -1;
    for (qsizetype i = 0; i < tagged.size(); ++i) {
        if (isHeader[i])
            continue;
        const Tagged &t = tagged[i];
        if (t.times.isEmpty()) {
            entries.append({previousKey, {t.text, -1, {}}});
            continue;
        }
        for (qsizetype k = 0; k < t.times.size(); ++k) {
            const qint64 time = std::max<qint64>(0, t.times[k] - sheet.offsetMs);
            entries.append({time, {t.text, time, t.tags[k]}});
        }
        previousKey = std::max<qint64>(0, t.times.first() - sheet.offsetMs);
    }
    std::stable_sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
        if (a.key != b.key)
            return a.key < b.key;
        // At one time a timed line comes before the untimed lines that followed it.
        return a.line.timeMs >= 0 && b.line.timeMs < 0;
    });
    for (const Entry &entry : entries)
        sheet.lines.append(entry.line);
    return sheet;
}

int lineAt(const Sheet &sheet, qint64 timeMs)
{
    // Timed lines are in time order; untimed ones between them are passed over.
    int found = -1;
    int low = 0;
    int high = int(sheet.lines.size()) - 1;
    while (low <= high) {
        const int middle = low + (high - low) / 2;
        int timed = middle;
        while (timed >= low && sheet.lines[timed].timeMs < 0)
            --timed;
        if (timed < low) {
            low = middle + 1;
            continue;
        }
        if (sheet.lines[timed].timeMs <= timeMs) {
            found = timed;
            low = middle + 1;
        } else {
            high = timed - 1;
        }
    }
    return found;
}

QStringList shownLines(const Sheet &sheet)
{
    QStringList out;
    out.reserve(sheet.lines.size());
    for (const Line &line : sheet.lines)
        out.append(line.text);
    return out;
}

QStringList savedLines(const Sheet &sheet)
{
    if (!sheet.timed)
        return shownLines(sheet);
    QStringList out = sheet.headers;
    for (const Line &line : sheet.lines)
        out.append(line.tag + line.text);
    return out;
}

} // namespace Lrc
