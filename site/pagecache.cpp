/*
 * Keeps finished pages in a first-in, first-out store private to the calling thread. A request's
 * target and host become a key; find looks it up, and on a miss the built page goes to keep under
 * that same key.
 */
#include "pagecache.h"

#include "requesttarget.h"
#include "siterouter.h"

#include <QHash>

#include <deque>

namespace PageCache {
namespace {

struct Kept
{
    QHash<QByteArray, Page> pages;
    std::deque<QByteArray> order; // oldest first
    qsizetype bytes = 0;
};

Kept &kept()
{
    thread_local Kept k;
    return k;
}

} // namespace

QByteArray key(const QByteArray &target, const QByteArray &hostHeader)
{
    RequestTarget parsed;
    if (RequestTarget::parse(target, &parsed) != RequestTarget::Status::Ok
        || parsed.path.startsWith("/media/") || parsed.path.startsWith("/cover/"))
        return {};
    // Hosts the router would not use all stand for its one fallback host.
    return target + '\n' + SiteRouter::linkHost(hostHeader, QString()).toLatin1();
}

// The pointer leads into the hash itself, so it holds only until the next keep on this thread.
const Page *find(const QByteArray &key)
{
    const Kept &k = kept();
    const auto it = k.pages.constFind(key);
    return it == k.pages.constEnd() ? nullptr : &it.value();
}

void keep(const QByteArray &key, const Page &page)
{
    const qsizetype size = key.size() + page.body.size();
    if (key.isEmpty() || size > kMaxBytes / 4)
        return;
    Kept &k = kept();
    if (k.pages.contains(key))
        return;
    while (!k.order.empty() && (int(k.pages.size()) >= kMaxPages || k.bytes + size > kMaxBytes)) {
        const QByteArray oldest = k.order.front();
        k.order.pop_front();
        // The body is looked up for its size before the entry is removed; a lookup afterwards
        // would give 0 and leave bytes too high.
        k.bytes -= oldest.size() + k.pages.value(oldest).body.size();
        k.pages.remove(oldest);
    }
    k.pages.insert(key, page);
    k.order.push_back(key);
    k.bytes += size;
}

} // namespace PageCache
