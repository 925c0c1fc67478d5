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
        if (running) {
            running = false;
            emit error(QStringLiteral("下载已中止"));
        }
    }
    bool busy() const override { return running; }

    void raiseProgress(qint64 total, qint64 received) { emit progress(total, received); }
    void finish(const QString &fileName, qint64 size)
    {
        emit doneFile(fileName, size);
        running = false;
    }
    void fail(const QString &message)
    {
        running = false;
        emit error(message);
    }
};
