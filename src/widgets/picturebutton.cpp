/*
 * Paints a standard picture in the button's caption colour and sets it as the icon. Construction
 * and palette or style changes lead to drawGlyph(), which takes the picture from builtInIcon(), or
 * from the style when that has none, and recolours it size by size. Only the shape of the source
 * picture survives; its own colours are replaced.
 */
#include "widgets/picturebutton.h"

#include <QEvent>
#include <QIcon>
#include <QImage>
#include <QImageReader>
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
    // Setting the icon raises neither of these events, so drawing from here does not call itself
    // again.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        drawGlyph();
}

QIcon PictureButton::builtInIcon(QStyle::StandardPixmap picture)
{
    const char *name = nullptr;
    switch (picture) {
    case QStyle::SP_MediaPlay: name = "media-play"; break;
    case QStyle::SP_MediaPause: name = "media-pause"; break;
    case QStyle::SP_MediaStop: name = "media-stop"; break;
    case QStyle::SP_MediaSkipBackward: name = "media-skip-backward"; break;
    case QStyle::SP_MediaSkipForward: name = "media-skip-forward"; break;
    case QStyle::SP_DirOpenIcon: name = "diropen"; break;
    default: return {};
    }
    // Resources inside Qt's widgets library, not part of its documented interface. An image that
    // is absent reads as null and is skipped; if both are, the icon has no sizes and drawGlyph()
    // turns to the style.
    const QString stem =
        QStringLiteral(":/qt-project.org/styles/commonstyle/images/") + QLatin1String(name);
    QIcon icon;
    for (const char *size : {"-16.png", "-32.png"}) {
        // Read as the PNG it is: a file of unnamed format would have every
        // image plugin loaded to say what it is.
        QImageReader reader(stem + QLatin1String(size), "png");
        reader.setAutoDetectImageFormat(false);
        const QImage image = reader.read();
        if (!image.isNull())
            icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

void PictureButton::drawGlyph()
{
    // The Active group is named outright, so the ink stays the same when the window loses focus.
    const QColor colour = palette().color(QPalette::Active, QPalette::ButtonText);
    QIcon standard = builtInIcon(m_picture);
    if (standard.availableSizes().isEmpty())
        standard = style()->standardIcon(m_picture, nullptr, this);
    QIcon glyph;
    // Each size the style offers keeps its own drawing; only its ink changes.
    QList<QSize> sizes = standard.availableSizes();
    // An icon may draw at any size and list none; one drawing at the button's icon size then
    // serves.
    if (sizes.isEmpty())
        sizes.append(iconSize());
    for (const QSize &size : sizes) {
        QImage ink = standard.pixmap(size).toImage().convertToFormat(
            QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&ink);
        // SourceIn keeps the picture's alpha and takes the colour from the fill: a
        // half-transparent edge pixel becomes half-transparent ink, and a clear one stays clear.
        // This needs the alpha channel of the format above.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(ink.rect(), colour);
        painter.end();
        glyph.addPixmap(QPixmap::fromImage(ink));
    }
    m_glyphColour = colour;
    setIcon(glyph);
}
