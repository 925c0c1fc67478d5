#pragma once

#include <QObject>
#include <QString>

// Fetches one address into one file in the background. Requests carry
// "Accept: */*" and the agent "UtilMind HTTPGet" and bypass every cache.
// Signals arrive on the user-interface thread.
class Downloader : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~Downloader() override = default;

    // Begins fetching url into fileName and returns at once; the file is
    // created, or emptied, when the transfer begins. Ignored while busy.
    virtual void start(const QString &url, const QString &fileName) = 0;
    // Stops the transfer; what was written stays in the file; error() follows,
    // doneFile() does not.
    virtual void abort() = 0;
    // True from start() until the end signal's handlers have run.
    virtual bool busy() const = 0;

signals:
    // After every block received. totalSize is 0 when the server announced none.
    void progress(qint64 totalSize, qint64 received);
    // The server announced a length and exactly that many bytes were written;
    // a downloader may also be made to take a body without a length that
    // ended cleanly (HttpDownloader::setCompleteWithoutLength).
    void doneFile(const QString &fileName, qint64 fileSize);
    // Any other end: no connection, no length, fewer bytes, file not
    // creatable, aborted. The text says why, in Chinese.
    void error(const QString &message);
};
