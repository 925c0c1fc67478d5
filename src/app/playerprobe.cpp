/*
 * Runs both ends of the player check. The child prints one line and returns 0 or 1; the parent
 * turns exit status and output into one signal. m_reported lets only the first outcome through and
 * is not reset, so an object serves a single check.
 */
#include "app/playerprobe.h"

#include "core/trace.h"
#include "hosted/mpvplayer.h"

#include <cstdio>
#include <cstring>

bool PlayerProbe::isChild(int argc, char **argv)
{
    return argc == 2 && std::strcmp(argv[1], Argument) == 0;
}

int PlayerProbe::runInChild()
{
    const QString failure = MpvPlayer::probe();
    if (failure.isEmpty()) {
        std::puts("ok");
        return 0;
    }
    // simplified() folds line breaks into blanks, since the parent keeps only the last line.
    std::puts(failure.simplified().toUtf8().constData());
    return 1;
}

PlayerProbe::PlayerProbe(const QString &executable, QObject *parent)
    : QObject(parent), m_executable(executable)
{
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.setInputChannelMode(QProcess::ManagedInputChannel);
    connect(&m_process, &QProcess::finished, this, &PlayerProbe::finished);
    connect(&m_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart || m_reported)
            return;
        m_reported = true;
        if (Trace::enabled())
            Trace::line("player", QStringLiteral("probe not run: ") + m_process.errorString());
        emit notRun();
    });
}

PlayerProbe::~PlayerProbe()
{
    // Set before the kill, so that the end it causes emits no signal.
    m_reported = true;
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(2000);
    }
}

void PlayerProbe::start()
{
    m_process.start(m_executable, {QString::fromLatin1(Argument)});
    m_process.closeWriteChannel();
}

void PlayerProbe::finished(int exitCode, QProcess::ExitStatus status)
{
    if (m_reported)
        return;
    m_reported = true;
    // Both output channels are merged, so library messages may come first: "warning\nok" gives
    // "ok".
    const QString line = QString::fromUtf8(m_process.readAll()).trimmed().section('\n', -1);
    const bool ok = status == QProcess::NormalExit && exitCode == 0;
    QString reason = line;
    // After a crash the last line may be unrelated output, so a fixed text replaces it.
    if (status != QProcess::NormalExit)
        reason = QStringLiteral("播放器检查意外结束");
    if (Trace::enabled())
        Trace::line("player", QStringLiteral("probe ") + (ok ? QStringLiteral("ok") : reason));
    if (ok)
        emit passed();
    else
        emit failed(reason);
}
