/*
 * Builds program paths from the program folder, starts them through the shell opener and reports a
 * failed start in a dialog. Upgrading runs in a strict order: question, updater, then the request
 * to close.
 */
#include "browse/launchers.h"

#include "core/userdialogs.h"
#include "hosted/shellopener.h"

Launchers::Launchers(const QString &programDir, ShellOpener &shell, UserDialogs &dialogs,
                     QObject *parent)
    : QObject(parent), m_programDir(programDir), m_shell(shell), m_dialogs(dialogs)
{
}

// Plain joining, so m_programDir must already end with "/".
QString Launchers::netRadioPath() const
{
    return m_programDir + QStringLiteral("tools/Airdeck");
}

QString Launchers::updaterPath() const
{
    return m_programDir + QStringLiteral("Update");
}

QString Launchers::upgradeQuestion()
{
    return QStringLiteral("在线升级时需要关闭当前程序，确认要关闭吗？");
}

QString Launchers::upgradeCaption()
{
    return QStringLiteral("系统提示");
}

QString Launchers::notStartedMessage(const QString &what, const QString &path)
{
    // Both values go in with one arg call, so a "%1" inside the path is left as text.
    return QStringLiteral("无法启动%1：找不到或不能运行 %2").arg(what, path);
}

void Launchers::startNetRadio()
{
    if (!m_shell.startProgram(netRadioPath(), {}))
        m_dialogs.showMessage(notStartedMessage(QStringLiteral("网络广播电台"), netRadioPath()));
}

void Launchers::upgrade()
{
    if (!m_dialogs.askYesNo(upgradeQuestion(), upgradeCaption()))
        return;
    // Closing without an updater would leave nothing running: said, and
    // Tunvale stays.
    if (!m_shell.startProgram(updaterPath(), {})) {
        m_dialogs.showMessage(notStartedMessage(QStringLiteral("升级程序"), updaterPath())
                              + QStringLiteral("。Tunvale没有关闭。"));
        return;
    }
    // Reached only after a Yes and a successful start of the updater.
    emit closeWanted();
}
