#include "app/singleinstance.h"

#include "core/savefile.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>

const QString SingleInstance::ServiceName = QStringLiteral("org.tunvale.Tunvale");
const QString SingleInstance::ObjectPath = QStringLiteral("/Tunvale");

namespace {

// How long a later start waits for the running one to take its command line.
constexpr int HandOverTimeoutMs = 10000;
// How often a later start asks again while the running one is not yet offered.
constexpr int PublishRetryMs = 50;

} // namespace

SingleInstance::SingleInstance(QObject *parent) : QObject(parent) {}

SingleInstance::~SingleInstance()
{
    if (m_registered) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        bus.unregisterObject(ObjectPath);
        bus.unregisterService(ServiceName);
    }
}

QString SingleInstance::lockPath()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString folder = QDir::isAbsolutePath(runtime) && QFileInfo(runtime).isDir()
                               ? QDir::cleanPath(runtime) + QLatin1Char('/')
                               : SaveFile::stateFolder();
    return folder + QStringLiteral("tunvale.lock");
}

SingleInstance::Start SingleInstance::claim(const QStringList &arguments)
{
    const QString path = lockPath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    m_lock = std::make_unique<QLockFile>(path);
    // Never stale by age: only a lock whose process is gone is taken over.
    m_lock->setStaleLockTime(0);
    // A lock that cannot be written at all (no right, a file size limit)
    // keeps no one from starting.
    if (m_lock->tryLock(0) || m_lock->error() != QLockFile::LockFailedError)
        return Start::First;
    m_lock.reset();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return Start::OtherRunning;
    QStringList handed = arguments;
    if (!handed.isEmpty())
        handed.last() = QFileInfo(handed.last()).absoluteFilePath();
    QDBusMessage call = QDBusMessage::createMethodCall(ServiceName, ObjectPath, ServiceName,
                                                       QStringLiteral("HandOver"));
    call << handed;
    QElapsedTimer waiting;
    waiting.start();
    for (;;) {
        const QDBusMessage reply = bus.call(call, QDBus::Block, HandOverTimeoutMs);
        if (reply.type() == QDBusMessage::ReplyMessage)
            return Start::HandedOver;
        // The running one offers itself once its window shows.
        if (reply.errorName() != QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown")
            || waiting.elapsed() >= PublishWaitMs)
            return Start::OtherRunning;
        QThread::msleep(PublishRetryMs);
    }
}

void SingleInstance::publish()
{
    if (!m_lock || m_registered)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected() && bus.registerService(ServiceName)) {
        m_registered =
            bus.registerObject(ObjectPath, this, QDBusConnection::ExportScriptableSlots);
        if (!m_registered)
            bus.unregisterService(ServiceName);
    }
}

void SingleInstance::HandOver(const QStringList &arguments)
{
    // After the reply: opening the playlist may show a message, which must not
    // keep the later start waiting.
    QMetaObject::invokeMethod(
        this, [this, arguments] { emit handedOver(arguments); }, Qt::QueuedConnection);
}
