/*
 * Turns one search into a chain of asynchronous SOAP requests whose callbacks start the next step.
 * The path runs from search() through learn() and learnCapabilities() to runSearch(), then to a
 * single Search or to browseNext() repeating itself, and ends in endSearch(), which emits the
 * result. A test shares the learning steps but has its own Job, so the two do not cancel each
 * other, though both write the same learnt members. m_control is set last and marks that the rest
 * has been learnt.
 */
#include "hosted/dlnasource.h"

#include "core/trace.h"
#include "hosted/didlparser.h"
#include "hosted/upnpcall.h"
#include "hosted/upnpmessages.h"

#include <QNetworkAccessManager>
#include <QTimer>

namespace {

const QString kNotDlna = QStringLiteral("不是 DLNA 服务器");

// Requires a host as well as the scheme, so a relative address such as "rootDesc.xml" is turned
// down before a request is made.
bool isWebAddress(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    return url.isValid() && !url.host().isEmpty()
        && (scheme == QLatin1StringView("http") || scheme == QLatin1StringView("https"));
}

// Filters for the walk alone, since Browse lists everything; with Search the server does the
// matching from the criteria.
bool matches(const Didl::Object &object, const QString &text)
{
    return object.title.contains(text, Qt::CaseInsensitive)
        || object.artist.contains(text, Qt::CaseInsensitive);
}

} // namespace

// Sends nothing; the address is checked when learn() first needs it.
DlnaSource::DlnaSource(QNetworkAccessManager *manager, const QString &descriptionAddress,
                       QObject *parent)
    : MusicSource(parent), m_manager(manager), m_description(descriptionAddress.trimmed())
{
}

// The callbacks of running calls use m_search and m_test by reference, so the calls go while those
// members still exist. Deleting a null pointer does nothing.
DlnaSource::~DlnaSource()
{
    delete m_search.call;
    delete m_test.call;
}

void DlnaSource::search(const QString &text, const QString &musicType)
{
    // Must come first: it ends the earlier search and empties the walk's state, which the new
    // search would otherwise add to.
    cancel();
    m_text = text;
    m_type = musicType;
    // A successful test() fills m_control too, so a search after it skips the learning requests.
    if (!m_control.isEmpty()) {
        runSearch();
        return;
    }
    learn(m_search, [this](const QString &error) {
        if (error.isEmpty())
            runSearch();
        else
            endSearch(error);
    });
}

void DlnaSource::cancel()
{
    // Two kinds of pending work are stopped: the new generation makes a queued later() step drop
    // itself, and deleting the call means its done signal never comes. Neither found() nor
    // failed() is emitted for the cancelled search.
    ++m_search.generation;
    delete m_search.call;
    m_pages.clear();
    m_visited.clear();
    m_addresses.clear();
    m_songs.clear();
    m_browseRequests = 0;
    m_browsedObjects = 0;
    m_walkError.clear();
}

void DlnaSource::test()
{
    // Replaces a test still running, without touching the search.
    ++m_test.generation;
    delete m_test.call;
    learn(m_test, [this](const QString &error) {
        if (!error.isEmpty()) {
            emit tested(false, error);
            return;
        }
        emit tested(true,
                    m_name.isEmpty() ? QStringLiteral("可用") : QStringLiteral("可用：") + m_name);
    });
}

void DlnaSource::setTrustedCertificate(const QByteArray &sha256)
{
    // Handed to a call when it is created, so a request already under way keeps the digest it
    // started with.
    m_trusted = sha256;
}

QByteArray DlnaSource::refusedCertificate() const
{
    return m_refused;
}

void DlnaSource::learn(Job &job, const Then &then)
{
    if (!isWebAddress(m_description)) {
        // Deferred so that the failure is not signalled inside search() or test(), before the
        // caller has returned.
        later(job, [then] { then(QStringLiteral("地址无效")); });
        return;
    }
    job.call =
        UpnpCall::get(m_manager, m_description, Upnp::MaxDescriptionBytes, RequestTimeoutMs, this);
    job.call->setTrustedCertificate(m_trusted);
    connect(job.call, &UpnpCall::done, this, [this, &job, then](const UpnpCall::Answer &answer) {
        job.call = nullptr; // it deletes itself
        // Stored before then runs, so a handler of failed() or tested() can already read the
        // digest through refusedCertificate().
        m_refused = answer.refusedCertificate;
        if (!answer.error.isEmpty()) {
            then(answer.error);
            return;
        }
        if (answer.status != 200) {
            then(kNotDlna);
            return;
        }
        const Upnp::Description description = Upnp::parseDescription(answer.body, answer.url);
        if (!description.ok()) {
            then(description.error);
            return;
        }
        m_name = description.friendlyName;
        m_base = description.base;
        const QUrl control = description.controlUrl;
        // The control address travels in the callback and reaches m_control only once the
        // capabilities are known. If that step fails, m_control is not set from this attempt. It
        // is set before then(), because runSearch() posts to it.
        learnCapabilities(job, control, [this, then, control](const QString &error) {
            if (error.isEmpty())
                m_control = control;
            then(error);
        });
    });
}

// A server that cannot say what it searches by, or says nothing, is browsed.
void DlnaSource::learnCapabilities(Job &job, const QUrl &control, const Then &then)
{
    soap(job, control, QStringLiteral("GetSearchCapabilities"), {},
         [this, then](const QString &error, int fault, const QHash<QString, QString> &values) {
             // Fault 0 with an error means no usable answer came, which ends the learning. A real
             // fault falls through to the capability check instead.
             if (!error.isEmpty() && fault == 0) {
                 then(error);
                 return;
             }
             const QStringList caps = values.value(QStringLiteral("SearchCaps"))
                                          .split(QLatin1Char(','), Qt::SkipEmptyParts);
             // With "dc:title, upnp:class" the title and class flags become true and the artist
             // flag false; "*" makes all three true. A missing SearchCaps gives an empty list, so
             // all are false and runSearch() walks.
             auto has = [&caps](QLatin1StringView property) {
                 for (const QString &cap : caps) {
                     const QString name = cap.trimmed();
                     if (name == QLatin1StringView("*") || name == property)
                         return true;
                 }
                 return false;
             };
             m_canSearch = has(QLatin1StringView("dc:title"));
             m_searchByArtist = has(QLatin1StringView("upnp:artist"));
             m_searchByClass = has(QLatin1StringView("upnp:class"));
             then(QString());
         });
}

void DlnaSource::runSearch()
{
    if (!m_canSearch) {
        startBrowse();
        return;
    }
    const QString criteria = Upnp::searchCriteria(m_text, m_searchByClass, m_searchByArtist);
    if (Trace::enabled())
        Trace::line("dlna", QStringLiteral("search ") + m_control.toString() + QStringLiteral(": ")
                                + criteria);
    // One request covers the whole search: at most MaxSongs objects are asked for from index 0,
    // and no second page follows. Objects without a fitting resource make the result shorter.
    soap(m_search, m_control, QStringLiteral("Search"),
         {{QStringLiteral("ContainerID"), QStringLiteral("0")},
          {QStringLiteral("SearchCriteria"), criteria},
          {QStringLiteral("Filter"), QStringLiteral("*")},
          {QStringLiteral("StartingIndex"), QStringLiteral("0")},
          {QStringLiteral("RequestedCount"), QString::number(MaxSongs)},
          {QStringLiteral("SortCriteria"), QString()}},
         [this](const QString &error, int fault, const QHash<QString, QString> &values) {
             // Tested before the error text, because a fault leads to the walk and must not end
             // the search.
             if (fault != 0) {
                 // The server refuses the search (minidlna does for a while after
                 // its scan): it is walked instead, this time.
                 startBrowse();
                 return;
             }
             if (!error.isEmpty()) {
                 endSearch(error);
                 return;
             }
             const Didl::Listing listing = Didl::parse(values.value(QStringLiteral("Result")));
             if (!listing.ok()) {
                 endSearch(listing.error);
                 return;
             }
             m_songs = Didl::songsOf(listing.objects, m_type, m_base);
             endSearch(QString());
         });
}

void DlnaSource::startBrowse()
{
    if (Trace::enabled())
        Trace::line("dlna", QStringLiteral("browse ") + m_control.toString());
    m_pages.enqueue({QStringLiteral("0"), 0});
    // Marks the root as seen, so a listing that names it again cannot queue it a second time.
    m_visited.insert(QStringLiteral("0"));
    browseNext();
}

void DlnaSource::browseNext()
{
    // The limits are checked between requests, so reaching one ends the walk with the songs found
    // so far, not with a failure.
    if (m_pages.isEmpty() || m_browseRequests >= MaxBrowseRequests
        || m_browsedObjects >= MaxBrowsedObjects || m_songs.size() >= MaxSongs) {
        // The conditional makes a copy of m_walkError, so the message survives the cancel() inside
        // endSearch() that clears the member.
        endSearch(m_songs.isEmpty() ? m_walkError : QString());
        return;
    }
    const Page page = m_pages.dequeue();
    ++m_browseRequests;
    soap(m_search, m_control, QStringLiteral("Browse"),
         {{QStringLiteral("ObjectID"), page.container},
          {QStringLiteral("BrowseFlag"), QStringLiteral("BrowseDirectChildren")},
          {QStringLiteral("Filter"), QStringLiteral("*")},
          {QStringLiteral("StartingIndex"), QString::number(page.start)},
          {QStringLiteral("RequestedCount"), QString::number(PageSize)},
          {QStringLiteral("SortCriteria"), QString()}},
         [this, page](const QString &error, int fault, const QHash<QString, QString> &values) {
             // A transport error or unreadable answer ends the whole walk as failed, and songs
             // already collected are dropped.
             if (!error.isEmpty() && fault == 0) {
                 endSearch(error);
                 return;
             }
             // A container the server will not list, or lists in a form that is
             // refused, is left out and the walk goes on; a walk that finds
             // nothing says why.
             const Didl::Listing listing =
                 fault == 0 ? Didl::parse(values.value(QStringLiteral("Result"))) : Didl::Listing();
             if (m_walkError.isEmpty())
                 m_walkError = fault != 0 ? error : listing.error;
             // Counts containers and unmatched items too, because StartingIndex numbers all
             // children of the container.
             const int returned = int(listing.objects.size());
             for (const Didl::Object &object : listing.objects) {
                 // With 4900 objects counted and 200 arriving, the first 100 are used; the next
                 // raises the count to 5001, which stops this loop and then the walk.
                 if (++m_browsedObjects > MaxBrowsedObjects)
                     break;
                 if (object.isContainer) {
                     if (!object.id.isEmpty() && !m_visited.contains(object.id)) {
                         // Marked when queued, not when read, so a container listed twice before
                         // its turn is still queued once. This also keeps containers that refer to
                         // each other from looping.
                         m_visited.insert(object.id);
                         m_pages.enqueue({object.id, 0});
                     }
                     continue;
                 }
                 if (!matches(object, m_text))
                     continue;
                 const std::optional<SourceSong> song = Didl::songOf(object, m_type, m_base);
                 // The size is checked again here because one page can pass MaxSongs partway
                 // through.
                 if (song && !m_addresses.contains(song->address) && m_songs.size() < MaxSongs) {
                     m_addresses.insert(song->address);
                     m_songs.append(*song);
                 }
             }
             // The rest of a long container comes before the containers after it.
             const int total = values.value(QStringLiteral("TotalMatches")).toInt();
             // For 450 children the pages start at 0, 200 and 400; the last returns 50, and 400 +
             // 50 is not below 450, so it stops. Without returned > 0, an empty page would be
             // asked for again and again. A missing total reads as 0 and ends the container.
             if (listing.ok() && returned > 0 && page.start + returned < total)
                 m_pages.prepend({page.container, page.start + returned});
             browseNext();
         });
}

void DlnaSource::endSearch(const QString &error)
{
    // Copied before cancel() empties m_songs.
    const QList<SourceSong> songs = m_songs;
    if (Trace::enabled()) {
        Trace::line("dlna", error.isEmpty() ? QStringLiteral("found %1 songs").arg(songs.size())
                                            : QStringLiteral("failed: ") + error);
    }
    if (!error.isEmpty())
        m_control.clear(); // learnt afresh by the next search
    // The state is reset before the signal, so a handler may start a new search without having it
    // cancelled afterwards.
    cancel();
    if (error.isEmpty())
        emit found(songs);
    else
        emit failed(error);
}

// The job must have no call running, as its pointer is overwritten. It is captured by reference,
// so it has to be a member such as m_search, not a local.
void DlnaSource::soap(Job &job, const QUrl &control, const QString &action,
                      const QList<QPair<QString, QString>> &arguments,
                      const std::function<void(const QString &error, int fault,
                                               const QHash<QString, QString> &values)> &then)
{
    job.call = UpnpCall::post(m_manager, control, Upnp::soapAction(action),
                              Upnp::soapCall(action, arguments), Upnp::MaxAnswerBytes,
                              RequestTimeoutMs, this);
    job.call->setTrustedCertificate(m_trusted);
    connect(job.call, &UpnpCall::done, this,
            [this, &job, action, then](const UpnpCall::Answer &answer) {
                // Cleared before then runs: then may store the next call here, and a cancel() from
                // a handler must not delete the call that is still emitting.
                job.call = nullptr; // it deletes itself
                m_refused = answer.refusedCertificate;
                if (!answer.error.isEmpty()) {
                    // Fault 0 tells the callers that this error did not come from a SOAP fault.
                    then(answer.error, 0, {});
                    return;
                }
                // A UPnP fault comes with status 500; any other status is no answer.
                if (answer.status != 200 && answer.status != 500) {
                    then(QStringLiteral("服务器出错（HTTP %1）").arg(answer.status), 0, {});
                    return;
                }
                const Upnp::SoapAnswer soapAnswer = Upnp::parseSoapAnswer(answer.body, action);
                then(soapAnswer.error, soapAnswer.faultCode, soapAnswer.values);
            });
}

void DlnaSource::later(Job &job, const std::function<void()> &then)
{
    // If the job is at generation 3 now and cancel() makes it 4 before the timer fires, the step
    // is dropped. The timer is bound to this object, so it does not fire after destruction.
    const quint64 generation = job.generation;
    QTimer::singleShot(0, this, [this, &job, generation, then] {
        if (job.generation == generation)
            then();
    });
}
