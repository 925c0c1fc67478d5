/*
 * Finds the tags of a page from front to back, without building a tree or copying text.
 * scanMarkup() jumps from one "<" to the next and lets the character behind it decide whether a
 * comment, a declaration, plain text or a tag begins. parseAttributes() completes a tag and sets
 * its end, where the walk goes on; after a raw-text start tag findEndTag() gives that place
 * instead. Nothing is kept between calls, and the positions in a MarkupTag count in the view
 * passed in.
 */
#include "hosted/markupscanner.h"

namespace {

// Narrower than QChar::isSpace(): a no-break space, for one, stays part of a name or value.
bool isSpace(QChar c)
{
    const char16_t u = c.unicode();
    return u == ' ' || u == '\t' || u == '\n' || u == '\r' || u == '\f';
}

bool isAsciiLetter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
}

char16_t asciiLower(char16_t u)
{
    return (u >= 'A' && u <= 'Z') ? char16_t(u + 32) : u;
}

// Elements whose content is text up to their own end tag.
bool isRawText(QStringView text, const MarkupTag &tag)
{
    static const QLatin1StringView names[] = {
        QLatin1StringView("script"),   QLatin1StringView("style"),
        QLatin1StringView("title"),    QLatin1StringView("textarea"),
        QLatin1StringView("xmp"),      QLatin1StringView("iframe"),
        QLatin1StringView("noembed"),  QLatin1StringView("noframes"),
        QLatin1StringView("plaintext"),
    };
    for (const QLatin1StringView name : names) {
        if (sameAsciiName(text, tag.nameBegin, tag.nameEnd, name))
            return true;
    }
    return false;
}

// Position of the next "</name" followed by a blank, "/" or ">", or -1.
qsizetype findEndTag(QStringView text, qsizetype from, QStringView name)
{
    const qsizetype n = text.size();
    // A candidate with another name is passed by its two characters only, so in "</b></title>" the
    // second one is still found.
    for (qsizetype i = text.indexOf(u"</", from); i >= 0; i = text.indexOf(u"</", i + 2)) {
        const qsizetype after = i + 2 + name.size();
        // Position of the character behind the name. When it lies past the text, a later "</"
        // would have even less room, so the search ends; a text ending in "</title" therefore has
        // no end tag.
        if (after >= n)
            return -1;
        bool same = true;
        for (qsizetype k = 0; k < name.size() && same; ++k)
            same = asciiLower(text[i + 2 + k].unicode()) == asciiLower(name[k].unicode());
        // Without the check of the next character "</titles>" would end a title.
        if (same && (isSpace(text[after]) || text[after] == u'/' || text[after] == u'>'))
            return i;
    }
    return -1;
}

// Parses the rest of a tag from its name's end: attributes up to the closing
// ">". Returns false when the text ends first.
bool parseAttributes(QStringView text, qsizetype k, MarkupTag *tag)
{
    const qsizetype n = text.size();
    for (;;) {
        while (k < n && (isSpace(text[k]) || text[k] == u'/'))
            ++k;
        if (k >= n)
            return false;
        if (text[k] == u'>') {
            tag->end = k + 1;
            return true;
        }
        MarkupTag::Attribute attribute;
        // The step is unconditional, so each round moves k forward even at a "=", where the loop
        // below would stop at once.
        attribute.nameBegin = k++; // a leading "=" belongs to the name
        while (k < n && !isSpace(text[k]) && text[k] != u'/' && text[k] != u'>'
               && text[k] != u'=')
            ++k;
        attribute.nameEnd = k;
        // Blanks may stand before the "=". Without a "=", k stays at the name's end and the value
        // positions stay -1, as for "checked" in "<input checked>".
        qsizetype look = k;
        while (look < n && isSpace(text[look]))
            ++look;
        if (look < n && text[look] == u'=') {
            k = look + 1;
            while (k < n && isSpace(text[k]))
                ++k;
            if (k >= n)
                return false;
            if (text[k] == u'"' || text[k] == u'\'') {
                // Only the same quote closes the value, so a ">" or the other quote inside it is
                // ordinary text.
                const qsizetype close = text.indexOf(text[k], k + 1);
                if (close < 0)
                    return false;
                attribute.valueBegin = k + 1;
                attribute.valueEnd = close;
                k = close + 1;
            } else {
                // An unquoted value keeps its slashes: "<a href=x/>" gives "x/". In "<a href=>"
                // begin and end are equal, an empty value rather than a missing one.
                attribute.valueBegin = k;
                while (k < n && !isSpace(text[k]) && text[k] != u'>')
                    ++k;
                attribute.valueEnd = k;
            }
        }
        tag->attributes.append(attribute);
    }
}

// One past the next c at or after from; the end of the text when there is none.
qsizetype afterNext(QStringView text, QChar c, qsizetype from)
{
    const qsizetype at = text.indexOf(c, from);
    return at < 0 ? text.size() : at + 1;
}

} // namespace

bool sameAsciiName(QStringView text, qsizetype begin, qsizetype end, QLatin1StringView name)
{
    if (end - begin != name.size())
        return false;
    for (qsizetype k = 0; k < name.size(); ++k) {
        if (asciiLower(text[begin + k].unicode()) != asciiLower(char16_t(name[k].unicode())))
            return false;
    }
    return true;
}

void scanMarkup(QStringView text, const std::function<bool(const MarkupTag &)> &visit)
{
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const qsizetype open = text.indexOf(u'<', i);
        if (open < 0 || open + 1 >= n)
            return;
        const QChar next = text[open + 1];
        if (next == u'!') {
            if (text.mid(open, 4) == u"<!--") {
                // "<!-->" and "<!--->" are complete (empty) comments.
                if (text.mid(open + 4, 1) == u">")
                    i = open + 5;
                else if (text.mid(open + 4, 2) == u"->")
                    i = open + 6;
                else {
                    // For "<!--a-->" at 0 the close is at 5 and the walk goes on at 8; an unclosed
                    // comment takes the rest of the page.
                    const qsizetype close = text.indexOf(u"-->", open + 4);
                    i = close < 0 ? n : close + 3;
                }
            } else {
                i = afterNext(text, u'>', open + 2);
            }
            continue;
        }
        if (next == u'?') {
            i = afterNext(text, u'>', open + 2);
            continue;
        }
        const bool isEnd = next == u'/';
        const qsizetype nameBegin = isEnd ? open + 2 : open + 1;
        if (nameBegin >= n)
            return;
        if (!isAsciiLetter(text[nameBegin])) {
            if (!isEnd)
                i = open + 1; // a "<" of the text
            else if (text[nameBegin] == u'>')
                i = nameBegin + 1; // "</>" is dropped
            else
                i = afterNext(text, u'>', nameBegin); // a bogus comment
            continue;
        }
        MarkupTag tag;
        tag.isEnd = isEnd;
        tag.begin = open;
        tag.nameBegin = nameBegin;
        qsizetype k = nameBegin;
        while (k < n && !isSpace(text[k]) && text[k] != u'/' && text[k] != u'>')
            ++k;
        tag.nameEnd = k;
        // An unclosed quote ends the walk here too, even with other tags behind it.
        if (!parseAttributes(text, k, &tag))
            return;
        if (!visit(tag))
            return;
        i = tag.end;
        if (!isEnd && isRawText(text, tag)) {
            const QStringView name = text.sliced(tag.nameBegin, tag.nameEnd - tag.nameBegin);
            const qsizetype close = sameAsciiName(text, tag.nameBegin, tag.nameEnd,
                                                  QLatin1StringView("plaintext"))
                                        ? -1
                                        : findEndTag(text, i, name);
            // The walk resumes at the "<" of the end tag, so visit gets that tag too. Without one,
            // and always after plaintext, the rest of the page is text.
            i = close < 0 ? n : close;
        }
    }
}
