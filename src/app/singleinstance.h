#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>

// One Tunvale per user: the first start holds a lock file in the user's
// runtime folder ($XDG_RUNTIME_DIR, else the state folder) for as long as it
// runs, and offers itself on the session bus. A later start hands its command
// line to the running one over the bus and ends; without a bus (or when the
// running one does not answer) it can only say that another is running. A lock
// left by a Tunvale that was killed is taken over. Runs on the user-interface
// thread.
class SingleInstance : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.tunvale.Tunvale")
public:
    static const QString ServiceName; // "org.tunvale.Tunvale"
    static const QString ObjectPath;  // "/Tunvale"

    enum class Start {
        First,        // this is the one Tunvale; handedOver() may follow
        HandedOver,   // the running one took the command line: end
        OtherRunning  // another runs and took nothing: say so and end
    };

    explicit SingleInstance(QObject *parent = nullptr);
    ~SingleInstance() override;

    // arguments: the command line without the program's name; a playlist's
    // path is made absolute before it is handed over. The first start only
    // takes the lock here; it offers itself on the bus at publish().
    Start claim(const QStringList &arguments);
    // After First: offers this Tunvale on the session bus, once its window
    // shows, so that the start does not wait for the bus. A later start that
    // comes in between waits for the offer (up to PublishWaitMs).
    void publish();

    static constexpr int PublishWaitMs = 5000;

    // The lock file's path for this user.
    static QString lockPath();

public slots:
    // Called over the bus by a later start.
    Q_SCRIPTABLE void HandOver(const QStringList &arguments);

signals:
    // A later start's command line (its playlist last, when it named one).
    void handedOver(const QStringList &arguments);

private:
    std::unique_ptr<QLockFile> m_lock;
    bool m_registered = false;
};
