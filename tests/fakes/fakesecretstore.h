#pragma once

#include "hosted/secretstore.h"

#include <QTimer>

// A secret store in memory, with or without a store behind it (available):
// without one it answers reads of what it was never given as Unavailable and
// keeps what is written for the run only, as the real one does when the
// desktop has no secret store. Callbacks come later, never inside the call.
class FakeSecretStore : public SecretStore
{
    Q_OBJECT
public:
    using SecretStore::SecretStore;

    bool available = true;
    QHash<QString, QString> stored; // what the "desktop" holds
    QStringList reads;

    void read(const QString &key, ReadDone done) override
    {
        reads << key;
        const bool known = stored.contains(key) || m_run.contains(key);
        const QString secret = stored.contains(key) ? stored.value(key) : m_run.value(key);
        const Result result = known ? Result::Found
            : available             ? Result::Missing
                                    : Result::Unavailable;
        QTimer::singleShot(0, this, [done, result, secret] { done(result, secret); });
    }
    void write(const QString &key, const QString &secret, WriteDone done = {}) override
    {
        if (available)
            stored.insert(key, secret);
        else
            m_run.insert(key, secret);
        if (done) {
            const bool ok = available;
            QTimer::singleShot(0, this, [done, ok] { done(ok, ok ? QString() : unavailableText()); });
        }
    }
    void remove(const QString &key) override
    {
        stored.remove(key);
        m_run.remove(key);
    }
    bool unavailable() const override { return !available; }

private:
    QHash<QString, QString> m_run;
};
