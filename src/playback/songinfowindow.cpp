/*
 * Builds a fixed-size dialog around one read-only line edit and refills it in showEvent from the
 * stored source, so a source set while the window is open takes effect only at the next showing.
 */
#include "playback/songinfowindow.h"

#include "core/errorsink.h"
#include "widgets/windowutil.h"

#include <QLineEdit>
#include <QShowEvent>

SongInfoWindow::SongInfoWindow(QWidget *parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("Tfrmsonginfo"));
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowTitle(QStringLiteral("歌曲详细信息"));
    setFont(WindowUtil::uiFont(12));
    setFixedSize(238, 37);

    m_address = new QLineEdit(this);
    m_address->setObjectName(QStringLiteral("edtadr"));
    m_address->setReadOnly(true);
    m_address->setGeometry(8, 8, 225, 21);
    m_address->setAccessibleName(QStringLiteral("歌曲地址"));
    // The selector depends on the object name given above; changing only one of them loses the
    // border.
    m_address->setStyleSheet(QStringLiteral("#edtadr { border: 1px solid #808080; }"));
}

void SongInfoWindow::setAddressSource(AddressSource source)
{
    m_source = std::move(source);
}

QString SongInfoWindow::address() const
{
    return m_address->text();
}

void SongInfoWindow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A restore from minimised is a spontaneous show: the window was open already.
    if (event->spontaneous())
        return;
    // Stays empty without a source or when it throws, so the previous song's address is cleared.
    QString address;
    if (m_source)
        guarded([&] { address = m_source(); });
    m_address->setText(address);
    // setText leaves the cursor at the end, which would scroll a long address to its tail.
    m_address->setCursorPosition(0);
    WindowUtil::centreOnScreen(this);
}
