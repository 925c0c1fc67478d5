#pragma once

#include "htmlpage.h"
#include "library.h"

#include <QString>

// The chart pages and the singer and album pages of Tunvale's local site.
namespace BrowsePages {

// A chart page by chart key ("topsongs", "huaijiu", ...). Every entry links its
// title, and in the paired charts then its singer, each as a search link a
// browser follows (the text percent-encoded) that carries the chart window's
// marker in an attribute of its own: data-word="zsmp3?word=TEXT". The marker
// holds the text itself, not encoded (the chart window reads it up to the
// closing double quote), with a double quote in it written as a blank; an
// empty singer is written as "未知歌手", so a value is never empty. No other
// "zsmp3?word=" is on the page, so the markers come once per title and once
// per singer, in order.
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
