/*
 * Turns raw bytes into text and shapes text for output. Both decoders try strict UTF-8 first,
 * through isUtf8(), and fall back to GB18030; decodeWord() can refuse its input, decodeTextFile()
 * cannot. The lyric functions expect text that is already decoded and pass its lines through
 * cleanLine(), while clipGbk() measures with gbkSize(). Nothing carries over between calls.
 */
#include "sitetext.h"

#include "core/gbktable.h"
#include "core/text.h"

#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>


namespace SiteText {

bool isUtf8(const QByteArray &bytes)
{
    // Stateless: an unfinished sequence at the end is an error, not held back.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The decoder returns a lazy proxy: converting it to QString is what runs the decoding, and
    // without that hasError() would have nothing to report.
    const QString decoded = decoder(bytes);
    Q_UNUSED(decoded);
    return !decoder.hasError();
}

bool decodeWord(const QByteArray &bytes, QString *word)
{
    // UTF-8 goes first because its bytes often pair up as GB18030 too: E4 BD A0 E5 A5 BD is two
    // UTF-8 characters but also three double-byte pairs.
    if (isUtf8(bytes)) {
        *word = QString::fromUtf8(bytes);
        return true;
    }
    // GB18030 maps one to one onto Unicode, so a byte string is valid exactly
    // when it survives the round trip; a bad byte comes back as U+FFFD.
    const QString decoded = Text::fromGbk(bytes);
    if (Text::toGbk(decoded) != bytes)
        return false;
    *word = decoded;
    return true;
}

QString decodeTextFile(const QByteArray &bytes)
{
    if (bytes.startsWith("\xef\xbb\xbf"))
        return QString::fromUtf8(bytes.mid(3));
    if (bytes.startsWith("\xff\xfe") || bytes.startsWith("\xfe\xff")) {
        QStringDecoder decoder(bytes.startsWith("\xff\xfe") ? QStringDecoder::Utf16LE
                                                            : QStringDecoder::Utf16BE);
        return decoder(bytes.mid(2));
    }
    if (isUtf8(bytes))
        return QString::fromUtf8(bytes);
    return Text::fromGbk(bytes);
}

QString cleanLine(const QString &text)
{
    QString out = text;
    for (QChar &c : out) {
        // Replaced rather than removed, so that words parted only by a tab stay apart.
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            c = QLatin1Char(' ');
    }
    return out.simplified();
}

QStringList lyricLines(const QString &fileText)
{
    static const QRegularExpression timeTag(QStringLiteral("^\\[\\d+:\\d+(?:[.:]\\d+)?\\]"));
    static const QRegularExpression headerLine(QStringLiteral("^\\[[A-Za-z]+:[^\\]]*\\]\\s*$"));
    QStringList lines;
    bool pendingBlank = false;
    // The two-character line end stands first in the pattern, else it would split twice and add a
    // blank line.
    const QStringList raw = fileText.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    for (QString line : raw) {
        if (headerLine.match(line).hasMatch())
            continue;
        // A repeated line carries several tags: each removal brings the next one to the start, so
        // "[00:10][01:20]la" becomes "la".
        for (;;) {
            const QRegularExpressionMatch m = timeTag.match(line);
            if (!m.hasMatch())
                break;
            line.remove(0, m.capturedLength());
        }
        line = cleanLine(line);
        if (line.isEmpty()) {
            // A blank is only remembered here and written once more text follows, so trailing ones
            // vanish and those before the first text do not count: "", a, "", "", b, "" gives a,
            // "", b. A line of bare time tags counts as blank.
            pendingBlank = !lines.isEmpty();
            continue;
        }
        if (pendingBlank)
            lines << QString();
        pendingBlank = false;
        lines << line;
    }
    return lines;
}

QStringList timedLyricLines(const QString &fileText)
{
    static const QRegularExpression timeTag(QStringLiteral("^\\[\\d+:\\d+(?:[.:]\\d+)?\\]"));
    QStringList lines;
    bool timed = false;
    static const QRegularExpression lineBreak(QStringLiteral("\r\n|\r|\n"));
    for (const QString &raw : fileText.split(lineBreak)) {
        const QString line = cleanLine(raw);
        if (line.isEmpty())
            continue;
        timed = timed || timeTag.match(line).hasMatch();
        lines << line;
    }
    return timed ? lines : QStringList();
}

QString htmlText(const QString &text)
{
    const auto special = [](QChar c) {
        return c == QLatin1Char('<') || c == QLatin1Char('>') || c == QLatin1Char('&');
    };
    if (std::none_of(text.cbegin(), text.cend(), special))
        return text;
    QString out;
    out.reserve(text.size() + 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('<')) {
            out += QLatin1String("&lt;");
        } else if (c == QLatin1Char('>')) {
            out += QLatin1String("&gt;");
        } else if (c == QLatin1Char('&')) {
            // At the end of the text next is a null character, so a final ampersand stays bare;
            // R&B is escaped, R & B is not.
            const QChar next = i + 1 < text.size() ? text.at(i + 1) : QChar();
            const bool mayStartReference = next == QLatin1Char('#')
                || (next.unicode() < 128 && next.isLetterOrNumber());
            out += mayStartReference ? QLatin1String("&amp;") : QLatin1String("&");
        } else {
            out += c;
        }
    }
    return out;
}

int gbkSize(QStringView text)
{
    if (const qsizetype size = GbkTable::encodedSize(text); size >= 0)
        return int(size);
    return int(Text::toGbk(text.toString()).size());
}

QString clipGbk(const QString &text, int maxBytes)
{
    if (gbkSize(text) <= maxBytes)
        return text;
    const QString mark = QStringLiteral("…");
    const int room = maxBytes - gbkSize(mark);
    QString out;
    int used = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Keep surrogate pairs whole.
        qsizetype length = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString piece = text.mid(i, length);
        const int size = gbkSize(piece);
        // Stops rather than skips, since a smaller character further on would break the prefix.
        // With maxBytes 7 and a two-byte mark, room is 5: two Chinese characters of two bytes fit,
        // a third would make 6.
        if (used + size > room)
            break;
        out += piece;
        used += size;
        i += length - 1;
    }
    return out + mark;
}

} // namespace SiteText
