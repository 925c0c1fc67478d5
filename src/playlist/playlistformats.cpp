#include "playlist/playlistformats.h"

#include "core/schemes.h"
#include "core/text.h"

#include <QDir>
#include <QFileInfo>
#include <QIODevice>
#include <QMap>
#include <QRegularExpression>
#include <QByteArrayView>
#include <QStringDecoder>
#include <QUrl>

#include <algorithm>
#include <type_traits>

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
template <typename Take>
void forEachLine(QStringView text, const Take &take)
{
    const char16_t *const units = text.utf16();
    const qsizetype size = text.size();
    // The next LF and CR are each found by one vectorised search over the
    // text, not by a look at every unit per line: a lone CR is rare.
    qsizetype nextLf = -1;
    qsizetype nextCr = -1;
    const auto next = [&](qsizetype *found, char16_t unit, qsizetype from) {
        if (*found != size && *found < from) {
            *found = text.indexOf(QChar(unit), from);
            if (*found < 0)
                *found = size;
        }
    };
    qsizetype start = 0;
    while (start <= size) {
        next(&nextLf, u'\n', start);
        next(&nextCr, u'\r', start);
        const qsizetype end = std::min(nextLf, nextCr);
        // A line longer than any title or address is no song: skipped uncopied.
        const bool song = end - start <= MaxLineChars;
        if (song && !take(text.sliced(start, end - start).trimmed()))
            return;
        qsizetype after = end + 1;
        if (end + 1 < size && units[end] == u'\r' && units[end + 1] == u'\n')
            ++after;
        start = after;
    }
}

// What Schemes::schemeOf() finds a scheme in: a "://" after a first part
// without "/".
bool hasScheme(QStringView address)
{
    // A "/" before the first "://" is in its first part, and in the first
    // part of every later one: the search ends at the first "/".
    const qsizetype size = address.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = address[i];
        if (c == QLatin1Char('/'))
            return false;
        if (c == QLatin1Char(':') && i + 2 < size && address[i + 1] == QLatin1Char('/')
            && address[i + 2] == QLatin1Char('/'))
            return i > 0;
    }
    return false;
}

// "C:\" or "C:/": a drive path of a list written on Windows.
bool isDrivePath(QStringView path)
{
    return path.size() >= 3 && path[1] == QLatin1Char(':')
        && (path[2] == QLatin1Char('\\') || path[2] == QLatin1Char('/'))
        && ((path[0] >= QLatin1Char('A') && path[0] <= QLatin1Char('Z'))
            || (path[0] >= QLatin1Char('a') && path[0] <= QLatin1Char('z')));
}

// An absolute path that QDir::cleanPath() leaves as it is: no "\\", no "//",
// no "." or ".." part, no "/" at its end.
bool isCleanAbsolutePath(QStringView path)
{
    if (path.size() < 2 || path[0] != QLatin1Char('/') || path.back() == QLatin1Char('/'))
        return false;
    qsizetype partStart = 1;
    for (qsizetype i = 1; i <= path.size(); ++i) {
        if (i < path.size() && path[i] == QLatin1Char('\\'))
            return false;
        if (i < path.size() && path[i] != QLatin1Char('/'))
            continue;
        const QStringView part = path.sliced(partStart, i - partStart);
        if (part.isEmpty() || part == QLatin1StringView(".") || part == QLatin1StringView(".."))
            return false;
        partStart = i + 1;
    }
    return true;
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
    if (hasScheme(written) || Schemes::namesSchemeWithoutSlashes(written))
        return written;
    // A drive path of a list written on Windows names no file here; kept as written.
    if (isDrivePath(written))
        return written;
    // The common line of a long list: a full path with nothing to clean.
    if (isCleanAbsolutePath(written))
        return written;
    QString path = written;
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (QDir::isAbsolutePath(path))
        return QDir::cleanPath(path);
    return QDir::cleanPath(QDir(folder).absoluteFilePath(path));
}

namespace {

// True when resolveAddress() keeps written as it is, told without a string:
// the common line of a long list (a web address or a clean full path). False
// says nothing; resolveAddress() then decides.
bool keptAsWritten(QStringView written)
{
    // A path from the root names no scheme (its first part holds "/"), no
    // drive and no scheme without slashes.
    if (written.startsWith(QLatin1Char('/')))
        return isCleanAbsolutePath(written);
    return !written.startsWith(QLatin1StringView("file:"), Qt::CaseInsensitive)
        && hasScheme(written);
}

} // namespace

M3uReader::M3uReader(QString folder, bool utf8Only, Song song, bool atFileStart)
    : m_folder(std::move(folder)),
      m_song(std::move(song)),
      m_utf8(QStringDecoder::Utf8, atFileStart ? QStringDecoder::Flag::Default
                                               : QStringDecoder::Flag::ConvertInitialBom),
      m_utf8Only(utf8Only),
      m_started(!atFileStart)
{
}

bool M3uReader::readPiece(QByteArrayView piece)
{
    if (!m_started) {
        m_started = true;
        if (piece.startsWith("\xEF\xBB\xBF"))
            piece = piece.sliced(3);
    }
    // Valid UTF-8 decodes piece by piece as it decodes whole: no line end
    // lies inside a character. One decoder for every piece, so that a mark
    // is dropped only at the file's start, as when the file decodes whole.
    m_text.resize(piece.size()); // never more units than bytes
    char16_t *const units = reinterpret_cast<char16_t *>(m_text.data());
    const qsizetype size = m_utf8.appendToBuffer(m_text.data(), piece) - m_text.constData();
    if (m_utf8.hasError())
        return false;
    // The file's last piece may end inside a character the decoder holds back.
    if (!piece.endsWith('\n')) {
        const qsizetype lineEnd = piece.lastIndexOf('\n');
        if (!piece.sliced(lineEnd + 1).isValidUtf8())
            return false;
    }
    takeText(QStringView(units, size));
    return true;
}

void M3uReader::readWhole(const QByteArray &bytes)
{
    m_started = true;
    takeText(decode(bytes, m_utf8Only));
}

void M3uReader::takeText(QStringView text)
{
    if (isFull())
        return;
    forEachLine(text, [this](QStringView line) { return takeLine(line); });
}

bool M3uReader::takeLine(QStringView line)
{
    if (isFull())
        return false;
    if (line.isEmpty())
        return true;
    if (line[0] != QLatin1Char('#')) {
        takeAddress(line);
        ++m_songs;
        m_title.clear();
    } else if (line.startsWith(TitleOnly)) {
        m_song(line.sliced(TitleOnly.size()), QStringView());
        ++m_songs;
        m_title.clear();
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
        const QStringView title = comma < 0 ? QStringView() : line.sliced(comma + 1).trimmed();
        m_title.assign(title.utf16(), size_t(title.size()));
    }
    return true;
}

void M3uReader::takeAddress(QStringView written)
{
    const QStringView title(m_title);
    if (keptAsWritten(written)) {
        if (title.isEmpty())
            m_song(titleFromAddress(written.toString()), written);
        else
            m_song(title, written);
        return;
    }
    const Entry entry = entryOf(title.toString(), written.toString(), m_folder);
    m_song(entry.title, entry.address);
}

QList<Entry> readM3u(const QByteArray &bytes, const QString &folder, bool utf8Only)
{
    QList<Entry> entries;
    const auto song = [&entries](QStringView title, QStringView address) {
        entries.append({title.toString(), address.toString()});
    };
    M3uReader reader(folder, utf8Only, song);
    if (!reader.readPiece(bytes)) {
        M3uReader whole(folder, utf8Only, song);
        whole.readWhole(bytes);
    }
    return entries;
}

namespace {

// Appends the UTF-8 bytes of text with CR and LF made blanks, so that the text
// stays on one line (neither byte stands inside a UTF-8 character).
char *appendLine(char *out, QStringView text, QStringEncoder &utf8)
{
    // A lone surrogate is written as QString::toUtf8() writes it ("?").
    const bool surrogates = std::any_of(text.begin(), text.end(),
                                        [](QChar c) { return c.isSurrogate(); });
    char *const end = surrogates ? std::ranges::copy(text.toUtf8(), out).out
                                 : utf8.appendToBuffer(out, text);
    std::replace(out, end, '\r', ' ');
    std::replace(out, end, '\n', ' ');
    return end;
}

// The same for Latin-1 text: ASCII as it stands, the rest in two bytes.
char *appendLine(char *out, QLatin1StringView text, QStringEncoder &)
{
    // The common text, printable ASCII, is copied whole.
    const bool plain = std::all_of(text.begin(), text.end(), [](char c) {
        return static_cast<unsigned char>(c) - 0x20u < 0x60u;
    });
    if (plain)
        return std::copy(text.begin(), text.end(), out);
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80) {
            *out++ = char(0xc0 | (byte >> 6));
            *out++ = char(0x80 | (byte & 0x3f));
        } else {
            *out++ = c == '\r' || c == '\n' ? ' ' : c;
        }
    }
    return out;
}

char *appendLine(char *out, QAnyStringView text, QStringEncoder &utf8)
{
    return text.visit([&](auto view) -> char * {
        if constexpr (std::is_same_v<decltype(view), QLatin1StringView>
                      || std::is_same_v<decltype(view), QStringView>) {
            return appendLine(out, view, utf8);
        } else {
            const QString copy = QAnyStringView(view).toString();
            return appendLine(out, QStringView(copy), utf8);
        }
    });
}

template <qsizetype Size>
char *appendBytes(char *out, const char (&bytes)[Size])
{
    return std::copy_n(bytes, Size - 1, out);
}

} // namespace

namespace {

// The M3U bytes of count entries, entryAt(i) giving each, handed to
// flush(QByteArrayView) a block at a time; false once flush() refused one.
// Three bytes at most per UTF-16 unit: each song's bytes are written in place
// in the block, with no string per line.
template <typename EntryAt, typename Flush>
bool writeM3uBlocks(qsizetype count, const EntryAt &entryAt, const Flush &flush)
{
    constexpr qsizetype BlockBytes = 256 * 1024;
    constexpr qsizetype LineBytes = sizeof "#EXTINF:-1," + 2;
    QByteArray block(BlockBytes, Qt::Uninitialized);
    qsizetype used = 0;
    bool ok = true;
    const auto room = [&](qsizetype bytes) {
        if (used + bytes > block.size()) {
            ok = ok && flush(QByteArrayView(block.constData(), used));
            used = 0;
            if (bytes > block.size())
                block.resize(bytes);
        }
        return block.data() + used;
    };
    QStringEncoder utf8(QStringEncoder::Utf8);
    char *at = appendBytes(room(sizeof "#EXTM3U\n"), "#EXTM3U\n");
    used = at - block.constData();
    for (qsizetype i = 0; i < count && ok; ++i) {
        const EntryView entry = entryAt(i);
        at = room(3 * (entry.title.size() + entry.address.size()) + 2 * LineBytes);
        if (entry.address.isEmpty()) {
            at = appendBytes(at, "#TUNVALE-TITLE:");
            at = appendLine(at, entry.title, utf8);
            *at++ = '\n';
        } else {
            at = appendBytes(at, "#EXTINF:-1,");
            at = appendLine(at, entry.title, utf8);
            *at++ = '\n';
            at = appendLine(at, entry.address, utf8);
            *at++ = '\n';
        }
        used = at - block.constData();
    }
    return ok && flush(QByteArrayView(block.constData(), used));
}

} // namespace

QByteArray writeM3uViews(const QList<EntryView> &entries)
{
    QByteArray out;
    writeM3uBlocks(
        entries.size(), [&entries](qsizetype i) { return entries[i]; },
        [&out](QByteArrayView bytes) {
            out.append(bytes);
            return true;
        });
    return out;
}

bool writeM3u(QIODevice *device, qsizetype count,
              const std::function<EntryView(qsizetype)> &entryAt)
{
    return writeM3uBlocks(count, entryAt, [device](QByteArrayView bytes) {
        return device->write(bytes.data(), bytes.size()) == bytes.size();
    });
}

QByteArray writeM3u(const QList<Entry> &entries)
{
    QList<EntryView> views;
    views.reserve(entries.size());
    for (const Entry &entry : entries)
        views.append({entry.title, entry.address});
    return writeM3uViews(views);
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
    const QString text = decode(bytes, false);
    forEachLine(text, [&](QStringView view) {
        const QString line = view.toString();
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
