#pragma once

#include "hosted/downloader.h"

#include <QFile>

class QNetworkAccessManager;
class QNetworkReply;

// The download component, on Qt Network, on the user-interface thread.
// Fetches the scheme table's fetch schemes, http and https (redirects followed, at most 10) with
// "Accept: */*", the agent "UtilMind HTTPGet" and no cache, asking for the
// bytes as stored (no transfer compression), so the announced length is the
// length of the file.
//
// The target file is created, or emptied, when the server's answer begins to
// arrive: a new file made in the target's folder takes the target's name, so a
// link or another file already at that name is replaced, never written
// through. An address that cannot be reached or an answer with an HTTP error
// status leaves the name untouched. The body is written in blocks of at most
// kBlockSize bytes, each written to the file before progress() reports it, and
// the next block is read only after the progress handlers have run. A
// transfer that moves no byte for the time-out fails.
//
// Exactly one end signal per start(): doneFile() when the server announced a
// length and exactly that many bytes were written (or, with
// setCompleteWithoutLength(true), when a body without a length ended by a
// clean close of the connection or the final chunk), error() otherwise. Only a
// bad address or an uncreatable file can fail before any byte moves; that
// error() arrives through the event loop, never inside start(). abort() ends
// the transfer at once, inside the call, with error("下载已中止"). busy() is
// true from start() until the end signal's handlers have returned, so a
// start() from inside them is ignored.
class HttpDownloader : public Downloader
{
    Q_OBJECT
public:
    static constexpr qint64 kBlockSize = 1025;

    explicit HttpDownloader(QObject *parent = nullptr);
    ~HttpDownloader() override;

    void start(const QString &url, const QString &fileName) override;
    void abort() override;
    bool busy() const override;

    // Used from the next start() on; 30 s.
    void setTimeout(int milliseconds);
    // Whether a body whose server announced no length counts as complete when
    // it ends cleanly; off at first, so such a transfer ends in error().
    void setCompleteWithoutLength(bool on);

private:
    enum class State { Idle, Running, Ending };

    // Writes what has arrived; false when the transfer ended meanwhile.
    bool readBlocks();
    void onFinished();
    bool openFile();
    void end(bool complete, const QString &message);
    void dropReply();

    QNetworkAccessManager *m_manager;
    QNetworkReply *m_reply = nullptr;
    QFile m_file;
    QString m_fileName;
    qint64 m_announced = -1; // -1: the server announced no length
    qint64 m_received = 0;
    // Counts starts, so that a queued failure of an ended transfer is dropped.
    quint64 m_transfer = 0;
    State m_state = State::Idle;
    int m_timeout = 30000;
    bool m_completeWithoutLength = false;
};
