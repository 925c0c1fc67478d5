#include "lrctags.h"

#include <QVarLengthArray>

#include <algorithm>
#include <numeric>
#include <vector>

namespace Lrc {
namespace {

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Blanks and the page's own line breaks, which may stand before the tags
// (a page that breaks its lines after each "<BR>") and after the text.
bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\r')
        || c == QLatin1Char('\n');
}

// The text of a line of a timed sheet: what follows its tags (or the blanks
// at its start), without the line breaks and blanks at its end, so that the
// sheet saves as one LRC line per line.
QString textAfter(const QString &line, qsizetype from)
{
    while (from < line.size() && isBlank(line[from]))
        ++from;
    qsizetype end = line.size();
    while (end > from && isBlank(line[end - 1]))
        --end;
    return line.mid(from, end - from);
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
        if (width == 1)
            fraction *= 100;
        else if (width == 2)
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

// The time tags at the front of a line: their times, where each is written,
// and where the text after them starts. Reads without allocating, so that a
// block of many lines is looked over cheaply.
struct Front
{
    QVarLengthArray<qint64, 4> times;
    QVarLengthArray<qsizetype, 5> tagStarts; // one more: the text's start
};

bool readFront(const QString &line, Front *front)
{
    qsizetype at = 0;
    while (at < line.size() && isBlank(line[at]))
        ++at;
    for (;;) {
        qsizetype length = 0;
        if (at >= line.size() || line[at] != QLatin1Char('['))
            break;
        const qint64 time = timeTagAt(line, at, &length);
        if (time < 0)
            break;
        if (front) {
            front->times.append(time);
            front->tagStarts.append(at);
        }
        at += length;
        if (!front)
            return true;
    }
    if (!front || front->times.isEmpty())
        return false;
    front->tagStarts.append(at);
    return true;
}

} // namespace

Sheet parse(const QStringList &blockLines)
{
    Sheet sheet;
    sheet.timed = std::any_of(blockLines.cbegin(), blockLines.cend(),
                              [](const QString &line) { return readFront(line, nullptr); });
    if (!sheet.timed) {
        sheet.lines.reserve(blockLines.size());
        for (const QString &line : blockLines)
            sheet.lines.append({line, -1, {}});
        return sheet;
    }

    // The offset counts for every line, also those above its header.
    enum Kind : char { Untimed, Timed, Header };
    std::vector<Kind> kinds(size_t(blockLines.size()), Untimed);
    for (qsizetype i = 0; i < blockLines.size(); ++i) {
        QString key;
        QString value;
        if (readFront(blockLines[i], nullptr)) {
            kinds[size_t(i)] = Timed;
            continue;
        }
        if (!headerLine(blockLines[i], &key, &value))
            continue;
        kinds[size_t(i)] = Header;
        sheet.headers.append(blockLines[i].trimmed());
        bool ok = false;
        const qint64 offset = value.toLongLong(&ok);
        if (key == QLatin1String("offset") && ok)
            sheet.offsetMs = offset;
    }

    // Each line sorts by its time; an untimed line by the time of the line
    // before it, and after it, so that a stable sort keeps it in its place.
    QList<Line> lines;
    std::vector<qint64> keys;
    lines.reserve(blockLines.size());
    keys.reserve(size_t(blockLines.size()));
    qint64 previousKey = -1;
    for (qsizetype i = 0; i < blockLines.size(); ++i) {
        const QString &line = blockLines[i];
        if (kinds[size_t(i)] == Header)
            continue;
        Front front;
        if (kinds[size_t(i)] == Untimed || !readFront(line, &front)) {
            lines.append({textAfter(line, 0), -1, {}});
            keys.push_back(previousKey);
            continue;
        }
        const QString text = textAfter(line, front.tagStarts.last());
        for (qsizetype k = 0; k < front.times.size(); ++k) {
            const qint64 time = std::max<qint64>(0, front.times[k] - sheet.offsetMs);
            Line timed{text, time};
            const qsizetype tagStart = front.tagStarts[k];
            timed.tagLength = quint8(std::min<qsizetype>(front.tagStarts[k + 1] - tagStart,
                                                         qsizetype(timed.tagChars.size())));
            for (quint8 c = 0; c < timed.tagLength; ++c)
                timed.tagChars[c] = char(line[tagStart + c].unicode());
            lines.append(std::move(timed));
            keys.push_back(time);
        }
        previousKey = std::max<qint64>(0, front.times.first() - sheet.offsetMs);
    }
    // At one time a timed line comes before the untimed lines that followed it.
    const auto before = [&](qsizetype a, qsizetype b) {
        if (keys[size_t(a)] != keys[size_t(b)])
            return keys[size_t(a)] < keys[size_t(b)];
        return lines.at(a).timeMs >= 0 && lines.at(b).timeMs < 0;
    };
    bool inOrder = true;
    for (qsizetype i = 1; i < lines.size() && inOrder; ++i)
        inOrder = !before(i, i - 1);
    if (inOrder) {
        sheet.lines = std::move(lines);
        return sheet;
    }
    std::vector<qsizetype> order(size_t(lines.size()));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), before);
    sheet.lines.reserve(lines.size());
    for (const qsizetype i : order)
        sheet.lines.append(std::move(lines[i]));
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
        out.append(line.tag() + line.text);
    return out;
}

} // namespace Lrc
