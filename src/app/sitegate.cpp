/*
 * Holds a navigation back until the own site behind its address has settled, then passes it to the
 * inner loader. navigate() asks the finder for such a site and calls ensure() on it; if it is
 * still unsettled, the address and one connection to settled() are kept. A newer navigate(),
 * stop() or the destructor drops both through endWait(). Completion and progress signals are
 * relayed from the inner loader unchanged.
 */
#include "app/sitegate.h"

#include "app/ownsite.h"

#include <QUrl>

SiteGate::SiteGate(std::unique_ptr<PageLoader> inner, SiteFinder finder, QObject *parent)
    : PageLoader(parent), m_inner(std::move(inner)), m_finder(std::move(finder))
{
    connect(m_inner.get(), &PageLoader::documentComplete, this, &PageLoader::documentComplete);
    connect(m_inner.get(), &PageLoader::progressChange, this, &PageLoader::progressChange);
}

SiteGate::~SiteGate()
{
    endWait();
}

void SiteGate::navigate(const QString &address)
{
    endWait();
    OwnSite *site = m_finder ? m_finder(QUrl(address)) : nullptr;
    if (site) {
        site->ensure();
        if (!site->isSettled()) {
            // The inner loader's navigation in progress is replaced now, as a
            // newer navigate() would replace it.
            m_inner->stop();
            m_waiting = address;
            m_isWaiting = true;
            m_settled = connect(site, &OwnSite::settled, this, [this] {
                // Copied first, because endWait() clears m_waiting before the inner loader gets
                // the address.
                const QString waiting = m_waiting;
                endWait();
                m_inner->navigate(waiting);
            });
            return;
        }
    }
    m_inner->navigate(address);
}

void SiteGate::stop()
{
    endWait();
    m_inner->stop();
}

bool SiteGate::busy() const
{
    return m_isWaiting || m_inner->busy();
}

QByteArray SiteGate::bodyMarkup() const
{
    return m_inner->bodyMarkup();
}

QString SiteGate::address() const
{
    return m_inner->address();
}

void SiteGate::endWait()
{
    disconnect(m_settled);
    m_isWaiting = false;
    m_waiting.clear();
}
