#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

// A tagged tone for a media server's library, made with ffmpeg: ".wma" names
// WMA version 2, anything else MP3. The test is marked failed and the result
// is empty on a failure.
QString makeTaggedTone(const QString &dir, const QString &name, const QString &title,
                       const QString &artist);

// The Debian minidlna on the loopback with a configuration, database and log
// of its own, in the foreground, ended by the destructor. start() returns once
// the library is scanned and the server answers searches; on a failure the
// test is marked failed and it returns false.
class MiniDlna
{
public:
    static constexpr const char *Name = "Tunvale 测试库";

    MiniDlna() = default;
    MiniDlna(const MiniDlna &) = delete;
    MiniDlna &operator=(const MiniDlna &) = delete;
    ~MiniDlna();

    bool start(const QString &mediaDir);

    int port() const { return m_port; }
    // The device description address, as a DLNA source is given it.
    QString description() const;

private:
    bool waitForSearches();

    QTemporaryDir m_dir;
    QProcess m_process;
    int m_port = 0;
};
