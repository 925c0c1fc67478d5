#pragma once

#include <QHash>
#include <QObject>
#include <QString>

#include <functional>

// The passwords of music sources, in the desktop's secret store (libsecret
// through QtKeychain, service "Tunvale"). Without a secret store nothing is
// written anywhere: a password given during a run is kept in memory for that
// run only, and the user is asked again at the next start. Callbacks run later
// on the user-interface thread, never inside the call. Tests replace the
// desktop's store with one of their own (tests/fakes/fakesecretstore.h).
class SecretStore : public QObject
{
    Q_OBJECT
public:
    enum class Result { Found, Missing, Unavailable };
    using ReadDone = std::function<void(Result result, const QString &secret)>;
    // stored: the secret store holds it; else why not (in Chinese), the
    // password then held for this run only.
    using WriteDone = std::function<void(bool stored, const QString &why)>;

    static const QString Service;

    explicit SecretStore(QObject *parent = nullptr);
    ~SecretStore() override = default;

    virtual void read(const QString &key, ReadDone done);
    virtual void write(const QString &key, const QString &secret, WriteDone done = {});
    virtual void remove(const QString &key);

    // Whether a call has found no secret store in this run.
    virtual bool unavailable() const { return m_unavailable; }
    static QString unavailableText() { return QStringLiteral("没有可用的密钥库，密码不会被保存"); }

private:
    bool m_unavailable = false;
    QHash<QString, QString> m_thisRun;
};
