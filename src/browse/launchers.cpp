#include "browse/launchers.h"

#include "core/userdialogs.h"
#include "hosted/shellopener.h"

Launchers::Launchers(const QString &programDir, ShellOpener &shell, UserDialogs &dialogs,
                     QObject *parent)
    : QObject(parent), m_programDir(programDir), m_shell(shell), m_dialogs(dialogs)
{
}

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

void Launchers::startNetRadio()
{
    m_shell.startProgram(netRadioPath(), {});
}

void Launchers::upgrade()
{
    if (!m_dialogs.askYesNo(upgradeQuestion(), upgradeCaption()))
        return;
    m_shell.startProgram(updaterPath(), {});
    emit closeWanted();
}
