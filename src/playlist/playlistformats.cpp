#include "playlist/playlistformats.h"

#include "core/schemes.h"
#include "core/text.h"

#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>

#include <functional>

namespace PlaylistFormats {

namespace {

const QString ExtInf = QStringLiteral("#EXTINF:");
const QString TitleOnly = QStringLiteral("#TUNVALE-TITLE:");
// A PLS row without an address: a comment line to other players, so that the
// FileN numbers run without a gap.
const QString PlsTitleOnly = QStringLiteral(";TUNVALE-TITLE:");

// PLS numbers beyond this are not songs anyone wrote; they are ignored so that
// "File999999999=" cannot make a sparse list of a billion rows.
constexpr int MaxPlsEntries = 1'000'000;
// Lines longer than this are skipped, as the grid file cuts its lines.
constexpr qsizetype MaxLineChars = 64 * 1024;

QString decode(QByteArray bytes, bool utf8Only)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(bytes);
    if (utf8Only || !utf8.hasError())
        return text;
    return Text::fromGbk(bytes);
}

// Calls take(line) for each line of text, in order, until it returns false.
// Lines end at LF, CR LF or a lone CR; surrounding blanks are not part of them.
// No list of lines is made: a file of millions of short lines costs memory
// only for the songs taken from it.
void forEachLine(const QString &text, const std::function<bool(const QString &)> &take)
{
    qsizetype start = 0;
    while (start <= text.size()) {
        qsizetype end = start;
        while (end < text.size() && text[end] != QLatin1Char('\n')
               && text[end] != QLatin1Char('\r'))
            ++end;
        // A line longer than any title or address is no song: skipped uncopied.
        const bool song = end - start <= MaxLineChars;
        if (song && !take(QStringView(text).sliced(start, end - start).trimmed().toString()))
            return;
        if (end < text.size() && text[end] == QLatin1Char('\r') && end + 1 < text.size()
            && text[end + 1] == QLatin1Char('\n'))
            ++end;
        start = end + 1;
    }
}

QString titleFromAddress(const QString &address)
{
    const QString name = Schemes::schemeOf(address).isEmpty()
                             ? QFileInfo(address).fileName()
                             : QUrl(address).fileName(QUrl::FullyDecoded);
    const QString title = Text::localFileTitle(name);
    if (!title.isEmpty())
        return title;
    return name.isEmpty() ? address : name;
}

Entry entryOf(const QString &title, const QString &written, const QString &folder)
{
    const QString address = resolveAddress(written, folder);
    return {title.isEmpty() ? titleFromAddress(address) : title, address};
}

QString singleLine(QString text)
{
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return text;
}

} // namespace

Format formatOf(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("m3u"))
        return Format::M3u;
    if (suffix == QLatin1String("m3u8"))
        return Format::M3u8;
    if (suffix == QLatin1String("pls"))
        return Format::Pls;
    return Format::Grid;
}

QString resolveAddress(const QString &written, const QString &folder)
{
    if (written.startsWith(QLatin1String("file:"), Qt::CaseInsensitive)) {
        const QUrl url(written);
        if (url.isLocalFile())
            return url.toLocalFile();
    }
    if (!Schemes::schemeOf(written).isEmpty() || Schemes::namesSchemeWithoutSlashes(written))
        return written;
    // A drive path of a list written on Windows names no file here; kept as written.
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:[\\\\/]"));
    if (drive.match(written).hasMatch())
        return written;
    QString path = written;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (QDir::isAbsolutePath(path))
        return QDir::cleanPath(path);
    return QDir::cleanPath(QDir(folder).absoluteFilePath(path));
}

QList<Entry> readM3u(const QByteArray &bytes, const QString &folder, bool utf8Only)
{
    QList<Entry> entries;
    QString title;
    forEachLine(decode(bytes, utf8Only), [&](const QString &line) {
        if (entries.size() >= MaxEntries)
            return false;
        if (line.isEmpty())
            return true;
        if (line.startsWith(TitleOnly)) {
            entries.append({line.mid(TitleOnly.size()), QString()});
            title.clear();
        } else if (line.startsWith(ExtInf)) {
            // "#EXTINF:SECONDS[ ATTRIBUTES],TITLE": the title follows the first
            // comma outside quoted attribute values.
            bool quoted = false;
            qsizetype comma = -1;
            for (qsizetype i = ExtInf.size(); i < line.size() && comma < 0; ++i) {
                if (line[i] == QLatin1Char('"'))
                    quoted = !quoted;
                else if (line[i] == QLatin1Char(',') && !quoted)
                    comma = i;
            }
            title = comma < 0 ? QString() : line.mid(comma + 1).trimmed();
        } else if (!line.startsWith(QLatin1Char('#'))) {
            entries.append(entryOf(title, line, folder));
            title.clear();
        }
        return true;
    });
    return entries;
}

QByteArray writeM3u(const QList<Entry> &entries)
{
    QString out = QStringLiteral("#EXTM3U\n");
    for (const Entry &entry : entries) {
        const QString title = singleLine(entry.title);
        if (entry.address.isEmpty()) {
            out += TitleOnly + title + QLatin1Char('\n');
            continue;
        }
        out += ExtInf + QStringLiteral("-1,") + title + QLatin1Char('\n');
        out += singleLine(entry.address) + QLatin1Char('\n');
    }
    return out.toUtf8();
}

QList<Entry> readPls(const QByteArray &bytes, const QString &folder)
{
    QMap<int, QString> files;
    QMap<int, QString> titles;
    // Title-only comment lines, by the number of the entry they follow (-1: none).
    QMap<int, QStringList> titlesOnlyAfter;
    int lastNumber = -1;
    qsizetype titlesOnly = 0;
    static const QRegularExpression key(QStringLiteral("^(File|Title)(\\d+)\\s*=(.*)$"),
                                        QRegularExpression::CaseInsensitiveOption);
    forEachLine(decode(bytes, false), [&](const QString &line) {
        if (line.startsWith(PlsTitleOnly)) {
            if (++titlesOnly <= MaxPlsEntries)
                titlesOnlyAfter[lastNumber].append(line.mid(PlsTitleOnly.size()));
            return true;
        }
        const QRegularExpressionMatch match = key.match(line);
        if (!match.hasMatch())
            return true;
        bool ok = false;
        const int number = match.captured(2).toInt(&ok);
        if (!ok || number < 0 || number > MaxPlsEntries)
            return true;
        const QString value = match.captured(3).trimmed();
        lastNumber = number;
        if (match.captured(1).compare(QLatin1String("File"), Qt::CaseInsensitive) == 0)
            files.insert(number, value);
        else
            titles.insert(number, value);
        return true;
    });
    // In the order of their numbers; NumberOfEntries is only a hint and often wrong.
    QList<int> numbers = files.keys();
    for (int n : titles.keys()) {
        if (!files.contains(n))
            numbers.append(n);
    }
    std::sort(numbers.begin(), numbers.end());
    QList<Entry> entries;
    const auto addTitlesOnly = [&](int after) {
        for (const QString &title : titlesOnlyAfter.value(after))
            entries.append({title, QString()});
    };
    addTitlesOnly(-1);
    for (int n : numbers) {
        const QString file = files.value(n);
        if (file.isEmpty())
            entries.append({titles.value(n), QString()});
        else
            entries.append(entryOf(titles.value(n), file, folder));
        addTitlesOnly(n);
    }
    return entries;
}

QByteArray writePls(const QList<Entry> &entries)
{
    QString out = QStringLiteral("[playlist]\n");
    int files = 0;
    for (const Entry &entry : entries) {
        if (entry.address.isEmpty()) {
            out += PlsTitleOnly + singleLine(entry.title) + QLatin1Char('\n');
            continue;
        }
        const QString n = QString::number(++files);
        out += QStringLiteral("File") + n + QLatin1Char('=') + singleLine(entry.address)
             + QLatin1Char('\n');
        out += QStringLiteral("Title") + n + QLatin1Char('=') + singleLine(entry.title)
             + QLatin1Char('\n');
        out += QStringLiteral("Length") + n + QStringLiteral("=-1\n");
    }
    out += QStringLiteral("NumberOfEntries=%1\nVersion=2\n").arg(files);
    return out.toUtf8();
}

} // namespace PlaylistFormats
