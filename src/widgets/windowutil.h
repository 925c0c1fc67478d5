#pragma once

#include <QFont>
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QStringList>

class QLabel;
class QWidget;

// Small helpers shared by Tunvale's windows. All of them run on the
// user-interface thread.
namespace WindowUtil {

// The flags of Tunvale's fixed-size windows: a title bar with the system menu,
// a minimise and a close button, and no maximise button (without
// Qt::CustomizeWindowHint Qt would add one that cannot do anything).
Qt::WindowFlags fixedWindowFlags();

// Makes a top-level window visible and brings it forward: a minimised window
// is restored to its normal state first, then shown, raised and activated.
// Nothing else about the window changes.
void showWindow(QWidget *window);

// Moves a top-level window so that its centre lies on the centre of the
// primary screen, or of anchor when one is given and visible, and keeps it
// inside the screen (placeOnScreen).
void centreOnScreen(QWidget *window);
void centreOver(QWidget *window, const QWidget *anchor);

// The top-left corner for a frame beside anchor inside area: right of anchor,
// left of it, below or above it (left first when rightFirst is off), the one
// that after being kept inside area covers the least of anchor. Pure arithmetic.
QPoint besidePlace(const QSize &frame, const QRect &anchor, const QRect &area, bool rightFirst);
// Places a top-level window beside anchor's frame (besidePlace) on the screen
// that holds anchor; centres it on the screen when anchor is not shown.
void placeBeside(QWidget *window, const QWidget *anchor, bool rightFirst = true);

// Shows a hidden top-level window again with its frame's top-left corner at
// frameTopLeft, where it was before it was hidden. The window manager may
// take the place given while hidden for the client's, or place the window
// afresh: until the window is framed there (for up to two seconds) its frame
// is moved back whenever it is elsewhere.
void showAtFramePlace(QWidget *window, const QPoint &frameTopLeft);

// The top-left corner for a frame of the given size wanted at wanted, moved
// the least so that the frame lies inside area; a frame larger than area keeps
// its top-left corner (and so its title bar) inside. Pure arithmetic.
QPoint placeInside(const QRect &frame, const QRect &area);

// The frame margins of a top-level window: the real ones once the window
// manager has framed it, before that those of another framed window of
// Tunvale (all are framed alike), else none.
QMargins frameMarginsOf(const QWidget *window);
// The frame geometry the window will have once framed, its top-left corner at
// the window's position.
QRect expectedFrame(const QWidget *window);

// Moves a top-level window's frame to topLeft, then inside the available area
// (the desktop less panels) of the screen that holds most of it. Every window
// Tunvale places goes through here. Returns the frame's new top-left corner.
QPoint placeOnScreen(QWidget *window, const QPoint &topLeft);

// A tooltip that shows text exactly as it is. Qt takes a tooltip that looks
// like markup for rich text, so outside text (titles, addresses, page or bus
// input) goes in escaped, as rich text that draws these very characters. An
// empty text gives an empty tooltip (none).
QString plainToolTip(const QString &text);

// While label is too narrow for its text, hovering over it shows the whole
// text as a plain tooltip; a text that fits shows none. Judged at each hover,
// with the font the label has then (a skin may change it). A label that lets
// mouse events through is hovered through the widget beneath it, its parent.
void showCutTextOnHover(QLabel *label);

// Font families tried in order for Tunvale's Chinese captions. The fonts the
// original look names do not exist on Linux; these cover Chinese text.
QStringList uiFontFamilies();
// A Chinese-capable user-interface font of the given height in pixels.
QFont uiFont(int pixelSize);

} // namespace WindowUtil
