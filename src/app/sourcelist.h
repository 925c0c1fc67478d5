#pragma once

#include <QList>
#include <QString>

class IniFile;

// One further music source of tvl.ini's "[音乐来源]", after the search site:
// key "来源N" (N from 1, in list order) holds KIND|NAME|ADDRESS|USER|ON, and
// "来源N证书" the SHA-256 fingerprint of a certificate the user accepted for
// that source (hex, empty when none). No password, token or salt is ever kept
// here: they live in the desktop's secret store.
struct SourceEntry
{
    enum class Kind { Site, Subsonic, Dlna };

    Kind kind = Kind::Site;
    QString name;
    // Site: HOST:PORT like "搜索站点"; Subsonic: the server's base address
    // (http://host:4533); DLNA: the device description address.
    QString address;
    QString user; // empty where none
    bool on = true;
    QString fingerprint;

    bool operator==(const SourceEntry &other) const = default;

    // "站点", "subsonic", "dlna".
    static QString kindText(Kind kind);
    // The line KIND|NAME|ADDRESS|USER|ON.
    QString toLine() const;
    // Reads a line of that form; false, and entry untouched, when the line
    // does not have five fields, names an unknown kind or has no address.
    static bool fromLine(const QString &line, SourceEntry &entry);
    // Why the entry cannot be kept as one line ("名称不能为空", ...); empty
    // when it can. A "|" or a line break in a field cannot be stored.
    QString problem() const;
    // The key the secret store keeps this source's password under.
    QString secretKey() const;
};

namespace SourceList {

extern const QString Section; // "音乐来源"

// The entries of the section, in key order; reading stops at the first
// missing key, and a value that is empty or not of the entry form is skipped.
QList<SourceEntry> read(const IniFile &file);
// Writes the entries as keys 1..n; keys of a longer earlier list are emptied,
// so the file holds no stale source. A file without sources and without the
// section is left as it is.
void write(IniFile &file, const QList<SourceEntry> &entries);

} // namespace SourceList
