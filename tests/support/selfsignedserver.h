#pragma once

#include <QSslCertificate>
#include <QSslServer>
#include <QTemporaryDir>

// An https server on 127.0.0.1 (a free port) with a self-signed certificate
// made for the test by openssl, answering every request on the test's thread
// like a Subsonic server of API 1.16.1: a ping with a user passes, one
// without fails with error 10.
struct SelfSignedServer
{
    QTemporaryDir folder;
    QSslServer server;
    QSslCertificate certificate;

    // False when the certificate could not be made or the port not taken.
    bool start();
    // "https://127.0.0.1:PORT".
    QString base() const;
    // The certificate's SHA-256 fingerprint, lower-case hex.
    QString fingerprint() const;
};
