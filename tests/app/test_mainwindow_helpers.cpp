/*
 * Builds the fixture shared by the window tests and gives them ways to act on it and to read the
 * result as text. recordAll() installs handlers that pass each call through commandCall() into
 * calls. findAction() walks menus by caption, and describeMenu() turns a menu into lines that can
 * be compared. The typing helpers send key events straight to a widget, so they work without an
 * active window.
 */
#include "test_mainwindow_helpers.h"


#include <QApplication>
#include <QKeyEvent>
#include <QMetaEnum>
#include <QRegularExpression>

MainWindowFixture::MainWindowFixture()
{
    // Closing a test window must not end the test program's event loops.
    QApplication::setQuitOnLastWindowClosed(false);
    // The window and the tray icon work on the fixture's panel, options and commands. The struct
    // declares those first, so they are destroyed last.
    window = std::make_unique<MainWindow>(panel, options, commands);
    tray = std::make_unique<TrayIcon>(commands, options, panel);
    QObject::connect(window.get(), &MainWindow::closing, [this] { ++closings; });
    QObject::connect(&errors, &ErrorSink::failed,
                     [this](const QString &message) { reports << message; });
}

// An invalid QVariant means no argument and gives the bare name. A valid but empty one still gets
// the "=".
QString commandCall(CommandMap::Command command, const QVariant &argument)
{
    // The enum type is deduced from the value, so one lambda names both commands and options.
    const auto key = [](auto value) {
        return QString::fromLatin1(QMetaEnum::fromType<decltype(value)>().valueToKey(value));
    };
    if (!argument.isValid())
        return key(command);
    const QString shown = command == CommandMap::ToggleOption
        ? key(argument.value<Options::Option>())
        : argument.toString();
    return key(command) + QLatin1Char('=') + shown;
}

// Goes through the enum by Qt's meta data, so a command added to it is recorded without a change
// here. Calling this later puts the recorders in place of handlers defined earlier.
void MainWindowFixture::recordAll()
{
    const QMetaEnum all = QMetaEnum::fromType<CommandMap::Command>();
    for (int i = 0; i < all.keyCount(); ++i) {
        const auto command = CommandMap::Command(all.value(i));
        commands.define(command, [this, command](const QVariant &argument) {
            calls << commandCall(command, argument);
        });
    }
}

// Takes the first match on each level and goes down into its submenu. For "文件|退出" it finds
// "文件(&F)" with the mnemonic removed, then searches that menu's items for "退出".
QAction *findAction(const QList<QAction *> &top, const QString &path)
{
    const QStringList parts = path.split(QLatin1Char('|'));
    QList<QAction *> level = top;
    QAction *found = nullptr;
    for (const QString &caption : parts) {
        // Reset on each level, so that a miss deeper down gives null and not the parent found
        // before.
        found = nullptr;
        for (QAction *action : level) {
            // A menu bar caption matches with or without its mnemonic, "文件(&F)".
            static const QRegularExpression mnemonic(QStringLiteral("\\(&.\\)$"));
            if (!action->isSeparator()
                && (action->text() == caption
                    || QString(action->text()).remove(mnemonic) == caption)) {
                found = action;
                break;
            }
        }
        if (!found)
            return nullptr;
        // An item without a submenu leaves an empty level, so a path that goes on below it ends in
        // null.
        level = found->menu() ? found->menu()->actions() : QList<QAction *>();
    }
    return found;
}

QAction *menuBarAction(MainWindow &window, const QString &path)
{
    return findAction(window.menuBar()->actions(), path);
}

QAction *trayAction(TrayIcon &tray, const QString &path)
{
    return findAction(tray.menu()->actions(), path);
}

// Calls itself for submenus with a deeper indent, so the lines come in the order shown on screen.
QStringList describeMenu(const QMenu *menu, const QString &indent)
{
    QStringList lines;
    for (const QAction *action : menu->actions()) {
        if (action->isSeparator()) {
            lines << indent + QLatin1Char('-');
            continue;
        }
        QString line = indent;
        if (action->isCheckable())
            line += action->isChecked() ? QStringLiteral("[x] ") : QStringLiteral("[ ] ");
        line += action->text();
        if (!action->isEnabled())
            line += QStringLiteral(" (disabled)");
        if (action->menu()) {
            lines << line + QStringLiteral(" >");
            lines << describeMenu(action->menu(), indent + QStringLiteral("  "));
        } else {
            lines << line;
        }
    }
    return lines;
}

// The events carry only text and the key code 0. sendEvent() delivers at once and takes no
// ownership, so events on the stack suffice and each character is handled before the next.
void typeText(QWidget *target, const QString &text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(target, &release);
    }
}

void pressReturn(QWidget *target)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(target, &release);
}
