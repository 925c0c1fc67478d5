/*
 * Turns each music source into one "|"-separated ini value and back, and numbers those values 1,
 * 2, 3 in list order. Writing goes through toLine() and reading through fromLine(), which must
 * agree on field order and on the kind words. Neither direction calls problem(), so a caller has
 * to ask it before keeping an entry, or a "|" in a field would shift the fields on the next read.
 */
#include "app/sourcelist.h"

#include "app/inifile.h"

const QString SourceList::Section = QStringLiteral("音乐来源");

namespace {

const QLatin1Char Separator('|');

QString sourceKey(int number)
{
    return QStringLiteral("来源%1").arg(number);
}

QString certificateKey(int number)
{
    return sourceKey(number) + QStringLiteral("证书");
}

} // namespace

// These words are both the stored form and part of secretKey(). They must stay lower case, because
// fromLine() lowers the stored word before comparing; changing one orphans saved lines and
// passwords.
QString SourceEntry::kindText(Kind kind)
{
    switch (kind) {
    case Kind::Site:
        return QStringLiteral("站点");
    case Kind::Subsonic:
        return QStringLiteral("subsonic");
    case Kind::Dlna:
        return QStringLiteral("dlna");
    }
    return {};
}

QString SourceEntry::toLine() const
{
    return QStringList{kindText(kind), name, address, user,
                       on ? QStringLiteral("1") : QStringLiteral("0")}
        .join(Separator);
}

bool SourceEntry::fromLine(const QString &line, SourceEntry &entry)
{
    const QStringList fields = line.split(Separator);
    // An emptied value splits into one empty field, so it is refused here like any malformed line.
    if (fields.size() != 5)
        return false;
    SourceEntry read;
    const QString kind = fields[0].trimmed().toLower();
    if (kind == kindText(Kind::Site))
        read.kind = Kind::Site;
    else if (kind == kindText(Kind::Subsonic))
        read.kind = Kind::Subsonic;
    else if (kind == kindText(Kind::Dlna))
        read.kind = Kind::Dlna;
    else
        return false;
    read.name = fields[1].trimmed();
    read.address = fields[2].trimmed();
    read.user = fields[3].trimmed();
    // Only "0" switches a source off; any other text, even an empty field, leaves it on.
    read.on = fields[4].trimmed() != QLatin1String("0");
    if (read.address.isEmpty())
        return false;
    entry = read;
    return true;
}

QString SourceEntry::problem() const
{
    if (name.trimmed().isEmpty())
        return QStringLiteral("名称不能为空");
    if (address.trimmed().isEmpty())
        return QStringLiteral("地址不能为空");
    for (const QString &field : {name, address, user, fingerprint}) {
        if (field.contains(Separator) || field.contains(QLatin1Char('\n'))
            || field.contains(QLatin1Char('\r')))
            return QStringLiteral("名称、地址和用户名不能含有“|”或换行");
    }
    if (kind == Kind::Site
        && (address.contains(QLatin1Char('/')) || address.contains(QLatin1Char(' '))))
        return QStringLiteral("站点的地址是“主机:端口”，例如 192.168.1.7:8631");
    if (kind != Kind::Site && !address.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        && !address.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        return QStringLiteral("地址须以 http:// 或 https:// 开头");
    return {};
}

QString SourceEntry::secretKey() const
{
    // The name is not part of the key, so renaming a source keeps its password, while a new
    // address or user gives another key.
    return kindText(kind) + QLatin1Char(' ') + user + QLatin1Char('@') + address;
}

QList<SourceEntry> SourceList::read(const IniFile &file)
{
    QList<SourceEntry> entries;
    for (int n = 1; file.contains(Section, sourceKey(n)); ++n) {
        SourceEntry entry;
        // A refused line still uses up its number: with key 2 emptied, keys 1 and 3 are both read.
        if (!SourceEntry::fromLine(file.value(Section, sourceKey(n)), entry))
            continue;
        entry.fingerprint = file.value(Section, certificateKey(n)).trimmed();
        entries.append(entry);
    }
    return entries;
}

void SourceList::write(IniFile &file, const QList<SourceEntry> &entries)
{
    for (int n = 1; n <= entries.size(); ++n) {
        const SourceEntry &entry = entries[n - 1];
        file.setValue(Section, sourceKey(n), entry.toLine());
        // An empty fingerprint is written only over an existing key, so that an old certificate
        // does not pass to the source now holding this number.
        if (!entry.fingerprint.isEmpty() || file.contains(Section, certificateKey(n)))
            file.setValue(Section, certificateKey(n), entry.fingerprint);
    }
    // Going from three entries to one empties keys 2 and 3.
    for (int n = int(entries.size()) + 1; file.contains(Section, sourceKey(n)); ++n) {
        file.setValue(Section, sourceKey(n), QString());
        if (file.contains(Section, certificateKey(n)))
            file.setValue(Section, certificateKey(n), QString());
    }
}
