#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A real Subsonic server from Debian (supysonic, served by waitress) on the
// loopback: its own configuration, database and cache in a temporary folder,
// one user ("alice", Password) and a folder of generated songs, scanned
// before it serves. Ended by the destructor.
struct Supysonic
{
    // Constants, so that other files' statics may be made of them.
    static constexpr const char *Password = "secret1";
    // The password's hex form, as the older authentication sends it.
    static constexpr const char *PasswordHex = "73656372657431";

    QTemporaryDir folder;
    QProcess server;
    QString base; // http://127.0.0.1:PORT
    QString failure;

    Supysonic() = default;
    Supysonic(const Supysonic &) = delete;
    Supysonic &operator=(const Supysonic &) = delete;
    ~Supysonic();

    // Makes a four-second tone per file name of songs (and, given one, the
    // folder's cover.jpg), then serves them; false, with failure saying why,
    // when a step failed.
    bool start(const QStringList &songs, const QByteArray &coverJpeg = {});

private:
    bool run(const QStringList &arguments);
};
