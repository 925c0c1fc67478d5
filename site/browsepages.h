#pragma once

#include "htmlpage.h"
#include "library.h"

#include <QString>

// The chart pages and the singer and album pages of Tunvale's local site.
namespace BrowsePages {

// A chart page by chart key ("topsongs", "huaijiu", ...). Every entry links its
// title as "/zsmp3?word=TITLE"; in the paired charts the singer's link
// "/zsmp3?word=SINGER" follows, and no other "zsmp3?word=" link is on the page.
// The value is the text itself, not percent-encoded (Tunvale reads it up to
// the closing double quote), with a double quote in it written as a blank;
// an empty singer is written as "未知歌手", so a value is never empty.
Page chart(const Library &library, const QString &key);

// "/pigmp3/pigmp3index.php": the seven singer categories and every singer.
Page singerIndex(const Library &library);
// A singer category page by its key ("cmale", ...): its singers and albums.
Page singerCategory(const Library &library, const QString &key);
// A singer's page: the singer's albums and their songs. nullptr: 404 page.
Page singer(const Library &library, const Singer *singer);
// An album's page: its songs. nullptr: 404 page.
Page album(const Library &library, const Album *album);

} // namespace BrowsePages
