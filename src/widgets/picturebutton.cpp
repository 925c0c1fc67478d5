#include "widgets/picturebutton.h"

#include <QEvent>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPixmap>

PictureButton::PictureButton(QStyle::StandardPixmap picture, QWidget *parent)
    : QToolButton(parent), m_picture(picture)
{
    setIconSize(QSize(16, 16));
    drawGlyph();
}

void PictureButton::changeEvent(QEvent *event)
{
    QToolButton::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        drawGlyph();
}

void PictureButton::drawGlyph()
{
    const QColor colour = palette().color(QPalette::Active, QPalette::ButtonText);
    const QIcon standard = style()->standardIcon(m_picture, nullptr, this);
    QIcon glyph;
    // Each size the style offers keeps its own drawing; only its ink changes.
    QList<QSize> sizes = standard.availableSizes();
    if (sizes.isEmpty())
        sizes.append(iconSize());
    for (const QSize &size : sizes) {
        QImage ink = standard.pixmap(size).toImage().convertToFormat(
            QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&ink);
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(ink.rect(), colour);
        painter.end();
        glyph.addPixmap(QPixmap::fromImage(ink));
    }
    m_glyphColour = colour;
    setIcon(glyph);
}
