#pragma once

#include "htmlpage.h"

#include <QByteArray>

// The pages a thread built lately, by request target and link host. The
// library does not change while the site serves, so such a page is the same
// bytes every time it is asked for; a search asked again (a retry, a second
// look at the same chart) is then answered without being built anew. Each
// thread keeps its own pages (no lock between the server's loops), at most
// kMaxPages of them and kMaxBytes in all, the oldest going first. Media and
// covers, which are read from disk on each request, are never kept.
namespace PageCache {

inline constexpr int kMaxPages = 256;
inline constexpr qsizetype kMaxBytes = 4 * 1024 * 1024;

// The key of a request's page; empty when its page must not be kept.
QByteArray key(const QByteArray &target, const QByteArray &hostHeader);

// The page kept for key on this thread, or nullptr.
const Page *find(const QByteArray &key);

void keep(const QByteArray &key, const Page &page);

} // namespace PageCache
