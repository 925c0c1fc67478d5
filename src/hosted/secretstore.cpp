/*
 * Keeps secrets in the system keychain through QtKeychain, with a copy in memory for those it
 * could not store. Reads look in memory first, then start a keychain job; writes go to the
 * keychain until an error shows that it cannot be used, and to memory from then on. Results arrive
 * through callbacks, after the call has returned.
 */
#include "hosted/secretstore.h"

#include <QTimer>

#include <qt6keychain/keychain.h>

const QString SecretStore::Service = QStringLiteral("Tunvale");

namespace {

// Errors that say there is no store to ask, as opposed to a missing entry.
bool noStore(QKeychain::Error error)
{
    return error != QKeychain::NoError && error != QKeychain::EntryNotFound;
}

} // namespace

SecretStore::SecretStore(QObject *parent) : QObject(parent) {}

void SecretStore::read(const QString &key, ReadDone done)
{
    if (m_thisRun.contains(key)) {
        const QString secret = m_thisRun.value(key);
        // The zero timer delays the callback until the event loop runs, as with a real job; with
        // this as context it is dropped if the store is destroyed first.
        QTimer::singleShot(0, this, [done, secret] { done(Result::Found, secret); });
        return;
    }
    auto *job = new QKeychain::ReadPasswordJob(Service, this);
    job->setAutoDelete(true);
    // With the fallback on, QtKeychain could keep the secret in plain settings when no keychain is
    // found.
    job->setInsecureFallback(false);
    job->setKey(key);
    connect(job, &QKeychain::Job::finished, this, [this, job, done](QKeychain::Job *) {
        if (job->error() == QKeychain::NoError) {
            done(Result::Found, job->textData());
        } else if (noStore(job->error())) {
            // Later writes and removals then skip the keychain; reads still ask it.
            m_unavailable = true;
            done(Result::Unavailable, QString());
        } else {
            done(Result::Missing, QString());
        }
    });
    job->start();
}

void SecretStore::write(const QString &key, const QString &secret, WriteDone done)
{
    if (m_unavailable) {
        m_thisRun.insert(key, secret);
        if (done)
            QTimer::singleShot(0, this, [done] { done(false, unavailableText()); });
        return;
    }
    auto *job = new QKeychain::WritePasswordJob(Service, this);
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(key);
    job->setTextData(secret);
    connect(job, &QKeychain::Job::finished, this, [this, job, key, secret,
                                                   done](QKeychain::Job *) {
        const bool stored = job->error() == QKeychain::NoError;
        if (!stored) {
            // Once set, the flag stays set. The secret is kept in memory, so read() still finds it
            // although done reports false.
            m_unavailable = m_unavailable || noStore(job->error());
            m_thisRun.insert(key, secret);
        }
        if (done)
            done(stored, stored ? QString() : unavailableText());
    });
    job->start();
}

void SecretStore::remove(const QString &key)
{
    // The memory copy goes first, since read() would otherwise keep returning it after the
    // keychain entry is gone.
    m_thisRun.remove(key);
    if (m_unavailable)
        return;
    auto *job = new QKeychain::DeletePasswordJob(Service, this);
    job->setAutoDelete(true);
    job->setInsecureFallback(false);
    job->setKey(key);
    job->start();
}
