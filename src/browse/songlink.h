#pragma once

#include <QString>
#include <QUrl>

// What a link clicked in the singer and album browser means to Tunvale: a
// song search link (the chart site's "…zsmp3?word=…", or the search site's
// song search "…/m?…tn=baidump3…&word=…") asks for its song, a direct media
// link (".mp3", ".wma" over http, https, mms, rtsp or ftp, never a local file)
// plays at once, and every other link browses on. Pure.
namespace SongLink {

enum class Kind { Browse, Search, Media };

struct Meaning
{
    Kind kind = Kind::Browse;
    QString text; // Search: the decoded word; Media: a title from the file name
    QString address; // Media: the address to play, as the link gave it
};

// The word value is percent-decoded and read as GBK (GB18030), the way the
// chart site's pages send it; "+" stands for a blank. An empty word browses.
Meaning classify(const QUrl &url);

// Whether the browser may go to url: an http or https page, or the empty page
// a frame starts with (about:blank, about:srcdoc). Every other scheme (mailto:,
// smb:, file:, data:, one nobody knows) would hand the address to another
// program or open local files, and is refused.
bool browses(const QUrl &url);

} // namespace SongLink
