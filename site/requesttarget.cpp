/*
 * Splits a raw request target into a decoded path and decoded query parameters. parse checks the
 * raw bytes, cuts off the fragment, splits at the delimiters and only then decodes each piece, so
 * an encoded "&" or "=" stays data. A refused target may be partly filled, so the status must be
 * looked at first.
 */
#include "requesttarget.h"

namespace {

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool isControl(unsigned char byte)
{
    // The byte is unsigned so that 0x80 and above pass; as negative chars they would count as
    // below 0x20.
    return byte < 0x20 || byte == 0x7f;
}

// Percent-decodes text; false on a bad escape or a decoded NUL or control byte.
bool decode(const QByteArray &text, bool plusIsBlank, QByteArray *out)
{
    out->clear();
    out->reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        char c = text.at(i);
        if (c == '%') {
            // A digit missing at the end counts as a bad one: "%D4" gives 13 * 16 + 4 = 212, "%D"
            // fails.
            const int high = i + 1 < text.size() ? hexValue(text.at(i + 1)) : -1;
            const int low = i + 2 < text.size() ? hexValue(text.at(i + 2)) : -1;
            if (high < 0 || low < 0)
                return false;
            c = char(high * 16 + low);
            i += 2;
        } else if (c == '+' && plusIsBlank) {
            c = ' ';
        }
        if (isControl(static_cast<unsigned char>(c)))
            return false;
        out->append(c);
    }
    return true;
}

} // namespace

QByteArray RequestTarget::value(const char *key) const
{
    for (const auto &p : parameters) {
        if (p.first == key)
            return p.second;
    }
    return {};
}

RequestTarget::Status RequestTarget::parse(const QByteArray &raw, RequestTarget *target)
{
    *target = RequestTarget();
    if (!raw.startsWith('/'))
        return Status::BadRequest;
    for (char c : raw) {
        if (isControl(static_cast<unsigned char>(c)))
            return Status::BadRequest;
    }
    QByteArray text = raw;
    const qsizetype hash = text.indexOf('#');
    if (hash >= 0)
        text.truncate(hash);
    const qsizetype question = text.indexOf('?');
    const QByteArray rawPath = question < 0 ? text : text.left(question);
    const QByteArray rawQuery = question < 0 ? QByteArray() : text.mid(question + 1);

    if (!decode(rawPath, false, &target->path))
        return Status::BadRequest;
    // Looks at the raw path, because once decoded an encoded slash can't be told from a real one.
    const QByteArray lowerPath = rawPath.toLower();
    if (lowerPath.contains("%2f") || lowerPath.contains("%5c") || target->path.contains('\\'))
        return Status::NotFound;
    // The decoded path is split, so "%2e%2e" is caught too, while "..a" passes.
    for (const QByteArray &segment : target->path.split('/')) {
        if (segment == "..")
            return Status::NotFound;
    }

    for (const QByteArray &part : rawQuery.split('&')) {
        if (part.isEmpty())
            continue;
        // Only the first "=" divides: "a=b=c" gives "a" and "b=c", and a part without one gets an
        // empty value.
        const qsizetype equals = part.indexOf('=');
        QByteArray key;
        QByteArray value;
        if (!decode(equals < 0 ? part : part.left(equals), true, &key)
            || !decode(equals < 0 ? QByteArray() : part.mid(equals + 1), true, &value))
            return Status::BadRequest;
        target->parameters.append(qMakePair(key, value));
    }
    return Status::Ok;
}
