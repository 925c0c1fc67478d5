/*
 * Joins a tray icon, its menu and its tooltip to the main panel and the commands. The constructor
 * sets everything up, but nothing shows until putInTray(). Hint changes from the panel pass
 * through setHint() and volume changes go straight to showToolTip(), which builds the text afresh
 * from the stored hint and the panel's current volume.
 */
#include "app/trayicon.h"

#include "app/commandmap.h"
#include "app/commandmenus.h"
#include "core/mainpanel.h"

#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QSystemTrayIcon>

// A QSystemTrayIcon does not own its context menu, so m_menu holds it, while the icon and m_menus
// are children of this object.
TrayIcon::TrayIcon(CommandMap &commands, const Options &options, const MainPanel &panel,
                   QObject *parent)
    : QObject(parent),
      m_panel(panel),
      m_hint(panel.trayHint()),
      m_menu(std::make_unique<QMenu>()),
      m_menus(new CommandMenus(commands, options, this)),
      m_icon(new QSystemTrayIcon(picture(), this))
{
    m_menus->fillTrayMenu(m_menu.get());
    showToolTip();
    m_icon->setContextMenu(m_menu.get());
    connect(&panel, &MainPanel::trayHintChanged, this, &TrayIcon::setHint);
    connect(&panel, &MainPanel::volumeChanged, this, &TrayIcon::showToolTip);
    connect(m_icon, &QSystemTrayIcon::activated, this,
            [&commands](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::DoubleClick)
                    commands.run(CommandMap::ShowMainWindow);
            });
}

TrayIcon::~TrayIcon() = default;

bool TrayIcon::isAvailable()
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

// Draws the picture with every measure a fraction of size, so all sizes share one shape.
static QPixmap notePixmap(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawRoundedRect(QRectF(0, 0, s, s), s * 0.18, s * 0.18);

    // An eighth note: an oval head, a stem on its right and a flag.
    const QColor lime(0, 255, 0);
    painter.setBrush(lime);
    // Saving and restoring confines the shift and tilt to the head; the stem and flag use plain
    // pixmap coordinates.
    painter.save();
    painter.translate(s * 0.38, s * 0.72);
    painter.rotate(-20);
    painter.drawEllipse(QRectF(-s * 0.17, -s * 0.12, s * 0.34, s * 0.24));
    painter.restore();
    const qreal stemX = s * 0.51;
    // The minimum keeps the stem visible in small icons: at size 16, 7% is 1.12, so 1.5 is used;
    // at 22 it is already 1.54.
    painter.drawRect(QRectF(stemX, s * 0.16, qMax<qreal>(1.5, s * 0.07), s * 0.55));
    QPainterPath flag;
    flag.moveTo(stemX, s * 0.16);
    flag.cubicTo(s * 0.62, s * 0.28, s * 0.86, s * 0.32, s * 0.76, s * 0.58);
    flag.cubicTo(s * 0.78, s * 0.40, s * 0.64, s * 0.36, stemX, s * 0.34);
    flag.closeSubpath();
    painter.drawPath(flag);
    return pixmap;
}

QIcon TrayIcon::picture()
{
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64})
        icon.addPixmap(notePixmap(size));
    return icon;
}

void TrayIcon::putInTray()
{
    // Without a tray m_inTray stays false, so a later call tries again.
    if (m_inTray || !isAvailable())
        return;
    m_icon->show();
    m_inTray = true;
}

QString TrayIcon::hint() const
{
    return m_hint;
}

void TrayIcon::setHint(const QString &hint)
{
    m_hint = hint;
    showToolTip();
}

QString TrayIcon::toolTip() const
{
    return m_icon->toolTip();
}

void TrayIcon::showToolTip()
{
    const QString text = m_hint + QStringLiteral("\n音量：") + QString::number(m_panel.volume());
    if (m_icon->toolTip() != text)
        m_icon->setToolTip(text);
}
