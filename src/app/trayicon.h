#pragma once

#include <QIcon>
#include <QObject>
#include <QString>

#include <memory>

class CommandMap;
class CommandMenus;
class MainPanel;
class Options;
class QMenu;
class QSystemTrayIcon;

// Tunvale's icon in the desktop's tray. It is not in the tray at start:
// putInTray() puts it there the first time and it stays from then on. Its
// right-click menu is the tray menu, whose items run commands; a double click
// runs ShowMainWindow; its hint follows MainPanel::trayHint, and the tooltip
// shows the hint with the volume on a second line. Where the desktop
// has no tray the icon is never shown.
class TrayIcon : public QObject
{
    Q_OBJECT
public:
    // commands, options and panel must outlive the icon.
    TrayIcon(CommandMap &commands, const Options &options, const MainPanel &panel,
             QObject *parent = nullptr);
    ~TrayIcon() override;

    // The tray menu; the status window shows it on its panel too.
    QMenu *menu() const { return m_menu.get(); }

    // True when the desktop offers a tray that can show the icon right now.
    static bool isAvailable();
    // Tunvale's own picture: a lime note on black, in the usual icon sizes.
    static QIcon picture();

    // Shows the icon; later calls change nothing. Does nothing without a tray.
    void putInTray();
    // True once putInTray() has shown the icon.
    bool isInTray() const { return m_inTray; }

    QString hint() const;
    void setHint(const QString &hint);
    // What the desktop shows when hovered: the hint, then "音量：" and the volume.
    QString toolTip() const;

    QSystemTrayIcon *systemTrayIcon() const { return m_icon; }

private:
    void showToolTip();

    const MainPanel &m_panel;
    QString m_hint;
    std::unique_ptr<QMenu> m_menu;
    CommandMenus *m_menus = nullptr;
    QSystemTrayIcon *m_icon = nullptr;
    bool m_inTray = false;
};
