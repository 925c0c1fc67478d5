/*
 * Keeps an ini file as a list of lines and edits it in place. Parsing only tags each line with a
 * kind and a name; text and line end stay as read, so joining them gives the file back. Lookups
 * walk the list from the top each time, first to the section header, then to the key before the
 * next header, and a value is cut out of its line on demand. Changes check the names first, then
 * rewrite one line or insert new ones, and reach the disk only through save.
 */
#include "app/inifile.h"

#include "core/gbkchars.h"
#include "core/savefile.h"
#include "core/smallfile.h"
#include "core/text.h"

#include <QDir>
#include <QFile>

#include <stdexcept>

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

QByteArray trimBlanks(const QByteArray &bytes)
{
    qsizetype begin = 0;
    qsizetype end = bytes.size();
    while (begin < end && isBlank(bytes[begin]))
        ++begin;
    while (end > begin && isBlank(bytes[end - 1]))
        --end;
    return bytes.mid(begin, end - begin);
}

bool sameName(const QString &a, const QString &b)
{
    return QString::compare(a, b, Qt::CaseInsensitive) == 0;
}

bool hasLineBreak(const QString &text)
{
    return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
}

// A name holding its own delimiter would read back as something else: key "a=b" set to 1 would
// make the line "a=b=1", which parses as key "a" with value "b=1".
void checkName(const QString &name, QLatin1Char forbidden)
{
    if (name.trimmed().isEmpty() || hasLineBreak(name) || name.contains(forbidden))
        throw std::invalid_argument("设置文件中不能使用这个名称");
}

} // namespace

IniFile IniFile::fromBytes(const QByteArray &gbk)
{
    IniFile file;
    for (const Text::Line &line : Text::splitLines(gbk))
        file.m_lines.append(parseLine(line.text, line.ending));
    return file;
}

IniFile::Line IniFile::parseLine(const QByteArray &text, const QByteArray &ending)
{
    Line line{text, ending, Kind::Other, QString()};
    const QByteArray trimmed = trimBlanks(text);
    if (trimmed.isEmpty() || trimmed[0] == ';' || trimmed[0] == '#')
        return line;
    if (trimmed[0] == '[') {
        const qsizetype close = Gbk::indexOf(trimmed, ']');
        // The "[" sits at 0, so a "]" that is found is at 1 or later; "[]" is a section with an
        // empty name. A "[" line without "]" stays Other and does not end the section above it.
        if (close > 0) {
            line.kind = Kind::Section;
            line.name = Text::fromGbk(trimBlanks(trimmed.mid(1, close - 1)));
        }
        return line;
    }
    const qsizetype equals = Gbk::indexOf(trimmed, '=');
    // A line that starts with "=" has no key and stays Other, so lookups pass over it.
    if (equals > 0) {
        const QByteArray key = trimBlanks(trimmed.left(equals));
        if (!key.isEmpty()) {
            line.kind = Kind::Entry;
            line.name = Text::fromGbk(key);
        }
    }
    return line;
}

QByteArray IniFile::toBytes() const
{
    QByteArray out;
    for (const Line &line : m_lines) {
        out += line.text;
        out += line.ending;
    }
    return out;
}

IniFile IniFile::load(const QString &path)
{
    QFile file(path);
    if (!SmallFile::open(file, path).isEmpty())
        return IniFile();
    return fromBytes(SmallFile::readAll(file, path));
}

void IniFile::save(const QString &path) const
{
    SaveFile::write(path, toBytes());
}

qsizetype IniFile::findSection(const QString &section) const
{
    for (qsizetype i = 0; i < m_lines.size(); ++i) {
        if (m_lines[i].kind == Kind::Section && sameName(m_lines[i].name, section))
            return i;
    }
    return -1;
}

qsizetype IniFile::sectionEnd(qsizetype header) const
{
    qsizetype i = header + 1;
    while (i < m_lines.size() && m_lines[i].kind != Kind::Section)
        ++i;
    return i;
}

// Only the first section of that name is searched, so a key that stands only in a later repeat
// counts as absent, as do entries above the first header.
qsizetype IniFile::findEntry(const QString &section, const QString &key) const
{
    const qsizetype header = findSection(section);
    if (header < 0)
        return -1;
    const qsizetype end = sectionEnd(header);
    for (qsizetype i = header + 1; i < end; ++i) {
        if (m_lines[i].kind == Kind::Entry && sameName(m_lines[i].name, key))
            return i;
    }
    return -1;
}

bool IniFile::contains(const QString &section, const QString &key) const
{
    return findEntry(section, key) >= 0;
}

QString IniFile::value(const QString &section, const QString &key,
                       const QString &defaultValue) const
{
    const qsizetype at = findEntry(section, key);
    if (at < 0)
        return defaultValue;
    const QByteArray &text = m_lines[at].text;
    // The name came from the trimmed line, but the cut is made in the raw text; both have the same
    // first "=", since only blanks were trimmed.
    return Text::fromGbk(trimBlanks(text.mid(Gbk::indexOf(text, '=') + 1)));
}

void IniFile::setValue(const QString &section, const QString &key, const QString &value)
{
    checkName(section, QLatin1Char(']'));
    checkName(key, QLatin1Char('='));
    if (hasLineBreak(value))
        throw std::invalid_argument("设置值不能包含换行");
    const QByteArray encoded = Text::toGbk(value);

    const qsizetype at = findEntry(section, key);
    if (at >= 0) {
        if (this->value(section, key) == value)
            return;
        // Keep the key as the file spells it and the blanks after "=".
        Line &line = m_lines[at];
        // For "key = 5" the "=" is at 4 and the value starts at 6, so setting 7 keeps "key = " and
        // gives "key = 7". The line's kind and name stay valid.
        qsizetype valueStart = Gbk::indexOf(line.text, '=') + 1;
        while (valueStart < line.text.size() && isBlank(line.text[valueStart]))
            ++valueStart;
        line.text = line.text.left(valueStart) + encoded;
        return;
    }

    const QByteArray entry = Text::toGbk(key.trimmed()) + '=' + encoded;
    qsizetype header = findSection(section);
    if (header < 0) {
        header = m_lines.size();
        insertLine(header, '[' + Text::toGbk(section.trimmed()) + ']', Kind::Section,
                   section.trimmed());
    }
    // After the section's last non-blank line, so that blank lines separating it
    // from the next section stay where they are.
    qsizetype last = sectionEnd(header) - 1;
    // With the header at 0, an entry at 1, blank lines at 2 and 3 and the next header at 4, last
    // falls from 3 to 1 and the entry goes in at 2. A section without entries stops at its header.
    while (last > header && trimBlanks(m_lines[last].text).isEmpty())
        --last;
    insertLine(last + 1, entry, Kind::Entry, key.trimmed());
}

QByteArray IniFile::newLineEnding() const
{
    if (!m_lines.isEmpty() && !m_lines.first().ending.isEmpty())
        return m_lines.first().ending;
    return "\r\n";
}

void IniFile::insertLine(qsizetype at, const QByteArray &text, Kind kind, const QString &name)
{
    const QByteArray ending = newLineEnding();
    // An unended last line needs a line end first, or the new text would run on in the same line
    // once the bytes are joined.
    if (at > 0 && m_lines[at - 1].ending.isEmpty())
        m_lines[at - 1].ending = ending;
    m_lines.insert(at, Line{text, ending, kind, name});
}
