#pragma once

#include "hosted/downloader.h"

#include <QStringList>

// A downloader the test drives: start() records the request and becomes busy;
// the test then raises progress, the finished file or an error.
class FakeDownloader : public Downloader
{
    Q_OBJECT
public:
    using Downloader::Downloader;

    QStringList requests; // "URL -> FILE"
    int aborts = 0;
    bool running = false;

    void start(const QString &url, const QString &fileName) override
    {
        if (running)
            return;
        running = true;
        requests << url + QStringLiteral(" -> ") + fileName;
    }
    void abort() override
    {
        ++aborts;
        if (running && !m_ending)
            end([this] { emit error(QStringLiteral("下载已中止")); });
    }
    bool busy() const override { return running; }

    void raiseProgress(qint64 total, qint64 received) { emit progress(total, received); }
    void finish(const QString &fileName, qint64 size)
    {
        end([&] { emit doneFile(fileName, size); });
    }
    void fail(const QString &message)
    {
        end([&] { emit error(message); });
    }

private:
    // One end signal per transfer; busy until its handlers have run, where an
    // abort finds nothing left to stop.
    template<typename Emit>
    void end(Emit emitEnd)
    {
        m_ending = true;
        emitEnd();
        m_ending = false;
        running = false;
    }
    bool m_ending = false;
};
