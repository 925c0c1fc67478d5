#pragma once

#include <QObject>
#include <QString>

class ShellOpener;
class UserDialogs;

// The commands that start Tunvale's separate programs, which lie in the
// program folder (never the current folder, so that Tunvale started on a
// playlist file elsewhere still finds them): the net radio "tools/Airdeck"
// and the updater "Update". Each is started detached, without a shell; one
// that is missing or cannot start is said in a message. User-interface
// thread only.
class Launchers : public QObject
{
    Q_OBJECT
public:
    // programDir: the folder of the executable with its trailing "/".
    Launchers(const QString &programDir, ShellOpener &shell, UserDialogs &dialogs,
              QObject *parent = nullptr);

    QString netRadioPath() const;
    QString updaterPath() const;

    // "网络广播电台", in both menus.
    void startNetRadio();
    // "在线升级": asks first; on Yes starts the updater and asks for Tunvale to
    // close (closeWanted). An updater that does not start is said instead,
    // and Tunvale stays open. No changes nothing.
    void upgrade();

    static QString upgradeQuestion(); // "在线升级时需要关闭当前程序，确认要关闭吗？"
    static QString upgradeCaption();  // "系统提示"
    // What a program that did not start is said with.
    static QString notStartedMessage(const QString &what, const QString &path);

signals:
    // Close the main window through its normal closing, at once.
    void closeWanted();

private:
    QString m_programDir;
    ShellOpener &m_shell;
    UserDialogs &m_dialogs;
};
