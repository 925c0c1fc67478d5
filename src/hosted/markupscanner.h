#pragma once

#include <QLatin1StringView>
#include <QStringView>
#include <QVarLengthArray>

#include <functional>

// One tag of a page, as positions (UTF-16 indexes) into the scanned text.
struct MarkupTag
{
    struct Attribute
    {
        qsizetype nameBegin = 0;
        qsizetype nameEnd = 0;
        // Both -1 when the attribute has no value.
        qsizetype valueBegin = -1;
        qsizetype valueEnd = -1;
    };

    bool isEnd = false;
    qsizetype begin = 0; // the "<"
    qsizetype end = 0;   // one past the closing ">"
    qsizetype nameBegin = 0;
    qsizetype nameEnd = 0;
    QVarLengthArray<Attribute, 8> attributes;
};

// Walks the start and end tags of a page in page order, the way an HTML parser
// tokenizes: comments, declarations and processing instructions are passed
// over, and the contents of script, style, title, textarea and the other
// raw-text elements are text up to their own end tag. A tag cut off by the end
// of the text is not reported. visit returns false to stop the walk.
// Linear in the size of the text.
void scanMarkup(QStringView text, const std::function<bool(const MarkupTag &)> &visit);

// Compares a range of text with an ASCII name, ignoring ASCII letter case.
bool sameAsciiName(QStringView text, qsizetype begin, qsizetype end, QLatin1StringView name);
