#pragma once

#include "hosted/pageloader.h"

#include <QMetaObject>
#include <QPointer>

#include <functional>
#include <memory>

class OwnSite;
class QUrl;

// A page loader in front of another that first makes sure Tunvale's own site
// serves the page's address: a navigation to an address of an own site that
// is not settled (starting, never looked at, ended since) waits until it is,
// then goes to the inner loader. Every other navigation goes at once. Keeps
// the PageLoader contract: a waiting navigation is in progress (busy()), a
// newer navigate() or stop() ends it without a completion, and completions
// are the inner loader's.
class SiteGate : public PageLoader
{
    Q_OBJECT
public:
    // The own site that serves an address, or nullptr.
    using SiteFinder = std::function<OwnSite *(const QUrl &address)>;

    SiteGate(std::unique_ptr<PageLoader> inner, SiteFinder finder, QObject *parent = nullptr);
    ~SiteGate() override;

    void navigate(const QString &address) override;
    void stop() override;
    bool busy() const override;
    QByteArray bodyMarkup() const override;
    QString address() const override;

private:
    void endWait();

    std::unique_ptr<PageLoader> m_inner;
    SiteFinder m_finder;
    QString m_waiting; // the address of the navigation that waits
    bool m_isWaiting = false;
    QMetaObject::Connection m_settled;
};
