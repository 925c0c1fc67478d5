#pragma once

#include "htmlpage.h"
#include "library.h"

#include <QString>

// The song and lyric search result pages, in the markup Tunvale's scanners
// read.
namespace SearchPages {

// Bytes from the "." of one result's extension to the "." of the next at the
// least. Tunvale skips 800 bytes after each extension it takes; the rest is a
// margin for page loaders that rewrite a little of the markup.
constexpr int kResultSpacing = 900;

// The song search result page for word. host ("127.0.0.1:8631", lower case,
// checked by the caller) goes into the media addresses.
//
// The result table runs from the header cell "歌曲名" to "<br clear=all>";
// nothing before "歌曲名" or after the marker repeats the word. Each matching
// song is one row whose first link is "http://HOST/media/ID.EXT" (lower case,
// its real extension) with the title as link text; singer, album, format and
// play length follow in the same row, clipped so that all of it lies within
// 800 bytes after the extension, and each row is padded to kResultSpacing.
Page songResults(const Library &library, const QString &word, const QString &host);

// The lyric search result page for word: one block per matching song that has
// lyrics (at most 10), each written on one line as
// "<P><FONT size=+1>TITLE</FONT> - SINGER<BR>LINE<BR>...<BR></P>"; a blank
// lyric line adds one more "<BR>". A lyric file with LRC time tags is written
// with its tags and header lines, blank lines left out. Lyric text is never broken across lines of
// the page, so a scanner that splits at "<BR>" gets the lines as written.
Page lyricResults(const Library &library, const QString &word);

} // namespace SearchPages
