#pragma once

#include "hosted/pageloader.h"

#include <QStringList>

// A page loader that completes only when the test says so, with the bytes the
// test gives. navigations() lists every address asked for; stops counts stop().
class FakePageLoader : public PageLoader
{
    Q_OBJECT
public:
    using PageLoader::PageLoader;

    QStringList navigations;
    int stops = 0;
    bool loading = false;
    QByteArray body;

    void navigate(const QString &address) override
    {
        navigations << address;
        m_address = address;
        loading = true;
    }
    void stop() override
    {
        ++stops;
        loading = false;
    }
    bool busy() const override { return loading; }
    QByteArray bodyMarkup() const override { return body; }
    QString address() const override { return m_address; }

    // Completes the load with markup; stillBusy models a frame that finishes
    // while the page goes on loading.
    void complete(const QByteArray &markup, bool stillBusy = false)
    {
        body = markup;
        loading = stillBusy;
        emit documentComplete();
    }
    void raiseProgress(int progress, int progressMax) { emit progressChange(progress, progressMax); }

private:
    QString m_address;
};
