#pragma once

#include <QByteArray>
#include <QList>

class TextGridModel;

// The result parser turns the captured body markup of a song search result page
// into candidates: one per media link, the link's text as its title and the
// link's address as its address. It does not understand HTML: it lower-cases the
// page, cuts it down to the result table (from the byte after the first "歌曲名"
// to the first "<br clear=all>"), and repeatedly finds the next occurrence of the
// wanted extension, walks back from it to the nearest "http", "mms:" or "ftp:",
// takes the text of the link after the next ">" up to "</a>" (tags skipped), and
// skips the 800 bytes after the extension's "." before looking again. An
// extension followed by a letter or digit (".rm" in ".rmvb") is no match: it
// yields no candidate, and the 800 bytes after it are skipped all the same.
//
// Pure code: no I/O, no state between calls. Work is linear in the size of the
// page plus the size of the candidates it returns.
namespace ResultParser {

// A title is cut after this many bytes, so that a hostile page cannot make the
// candidates exhaust memory; real link texts are far shorter.
constexpr qsizetype MaxTitleBytes = 4096;

// GB18030 bytes, with their single-byte letters lower-cased.
struct Candidate
{
    QByteArray title;
    QByteArray address;

    bool operator==(const Candidate &other) const = default;
};

// page: the captured body markup, GB18030. musicType: the wanted media type;
// "a" looks for ".mp3" and ".wma", any other text (empty included) for "."
// followed by that text, compared byte for byte with the lower-cased page.
// The candidates come in page order; an empty list means nothing was found.
QList<Candidate> parse(const QByteArray &page, const QByteArray &musicType);

// Writes candidates into the candidate list (2 columns: title, address; row 0
// the header, candidates from row 1), decoded from GB18030. Row 1 is written
// first and a row is appended for each further candidate; after each one the
// list is trimmed to end one row past the row just written, and that last row
// keeps what it held. A fresh list (header and one empty row) thus ends with
// exactly one row per candidate. Over a list of three rows or more one row stays
// after the new candidates: the earlier row 2 when one candidate is written, an
// empty row when several are. No candidates leave the list untouched. A list
// with no row 1 gets one.
void apply(const QList<Candidate> &candidates, TextGridModel &list);

} // namespace ResultParser
