#pragma once

#include <QIcon>
#include <QObject>
#include <QString>

class QMenu;
class QSystemTrayIcon;

// Tunvale's icon in the desktop's tray. It is not in the tray at start:
// putInTray() puts it there the first time and it stays from then on. Its menu
// is the main window's tray menu (not owned); a double click asks for the main
// window. Where the desktop has no tray the icon is never shown.
class TrayIcon : public QObject
{
    Q_OBJECT
public:
    explicit TrayIcon(QMenu *menu, QObject *parent = nullptr);
    ~TrayIcon() override;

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

    QSystemTrayIcon *systemTrayIcon() const { return m_icon; }

signals:
    void doubleClicked();

private:
    QSystemTrayIcon *m_icon = nullptr;
    bool m_inTray = false;
};
