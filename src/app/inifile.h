#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// A Windows-style ini file ("[section]" lines, "key=value" lines) held as the
// GBK (GB18030) bytes of its lines. Every line Tunvale does not touch, whether
// a section or key it does not know, a comment or a blank line, is written back
// byte for byte and in its place. Section and key names are compared without
// regard to the case of their letters, as Windows does; the first section and
// the first key of a name win when a file repeats them. Keys are trimmed of
// blanks and tabs around them, and so are values when read. Lines are scanned
// character by character, so the second byte of a GBK character (廬 is 8F 5D)
// is never taken for the "]" that closes a section or the "=" of a key.
class IniFile
{
public:
    IniFile() = default;

    // Parses the GBK bytes of a file. Lines end at CR LF, a lone CR or a lone LF.
    static IniFile fromBytes(const QByteArray &gbk);
    // The file as GBK bytes: the lines read, with their own line ends, and the
    // lines added since, which take the line end of the file's first line
    // (CR LF in a file that had none).
    QByteArray toBytes() const;

    // Reads the file at path; a missing or unreadable file gives an empty one.
    // A file over SmallFile::MaxBytes (4 MiB) is refused: throws
    // SmallFile::TooLarge, naming the file.
    static IniFile load(const QString &path);
    // Replaces the file at path through SaveFile::write. Throws SaveFileError
    // (a std::runtime_error), naming the path, when that fails.
    void save(const QString &path) const;

    bool contains(const QString &section, const QString &key) const;
    // The value of key in section, or defaultValue when the key is absent.
    QString value(const QString &section, const QString &key,
                  const QString &defaultValue = QString()) const;
    // Sets key in section, adding the section at the end of the file and the key
    // after the section's last entry when they are missing. A key that already
    // holds the value keeps its line as it stands. Section and key names must be
    // non-empty one-line names without "]" or "="; a value holding a line break
    // cannot be stored in an ini line: both throw std::invalid_argument.
    void setValue(const QString &section, const QString &key, const QString &value);

private:
    enum class Kind { Other, Section, Entry };
    struct Line
    {
        QByteArray text;   // the line without its line end
        QByteArray ending; // "\r\n", "\r", "\n", or empty for an unended last line
        Kind kind = Kind::Other;
        QString name;      // section name or key, trimmed
    };

    static Line parseLine(const QByteArray &text, const QByteArray &ending);
    qsizetype findSection(const QString &section) const;
    // The first line after the section's header that holds the next header, or
    // the line count.
    qsizetype sectionEnd(qsizetype header) const;
    qsizetype findEntry(const QString &section, const QString &key) const;
    QByteArray newLineEnding() const;
    void insertLine(qsizetype at, const QByteArray &text, Kind kind, const QString &name);

    QList<Line> m_lines;
};
