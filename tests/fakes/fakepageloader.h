#pragma once

#include "hosted/pageloader.h"

#include <QStringList>

// A page loader whose pages arrive when the test says so, with the bytes the
// test gives, keeping the loader's contract: only the navigation in progress
// completes, once; after stop() or a newer navigate() it never completes, so
// complete() and fail() then do nothing, as a real page that arrives too late
// is dropped. navigations lists every address asked for; stops counts stop().
class FakePageLoader : public PageLoader
{
    Q_OBJECT
public:
    using PageLoader::PageLoader;

    QStringList navigations;
    int stops = 0;
    // True while a navigation is in progress; a test may set it to model one.
    bool loading = false;

    void navigate(const QString &address) override
    {
        navigations << address;
        m_pending = address;
        loading = true;
    }
    void stop() override
    {
        ++stops;
        loading = false;
    }
    bool busy() const override { return loading; }
    QByteArray bodyMarkup() const override { return m_body; }
    QString address() const override { return m_address; }

    // Completes the navigation in progress with markup; false, and nothing
    // happens, when none is in progress. stillBusy models a frame that
    // finishes while the page goes on loading: the page can complete later.
    bool complete(const QByteArray &markup, bool stillBusy = false)
    {
        if (!loading)
            return false;
        m_body = markup;
        m_address = m_pending;
        loading = stillBusy;
        emit documentComplete();
        return true;
    }
    // Completes the navigation in progress as a failed load, with no body.
    bool fail() { return complete(QByteArray()); }
    void raiseProgress(int progress, int progressMax) { emit progressChange(progress, progressMax); }

private:
    QString m_pending;
    QString m_address;
    QByteArray m_body;
};
