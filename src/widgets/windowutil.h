#pragma once

#include <QFont>
#include <QStringList>

class QWidget;

// Small helpers shared by Tunvale's windows. All of them run on the
// user-interface thread.
namespace WindowUtil {

// Makes a top-level window visible and brings it forward: a minimised window
// is restored to its normal state first, then shown, raised and activated.
// Nothing else about the window changes.
void showWindow(QWidget *window);

// Moves a top-level window so that its centre lies on the centre of the
// primary screen, or of anchor when one is given and visible.
void centreOnScreen(QWidget *window);
void centreOver(QWidget *window, const QWidget *anchor);

// Font families tried in order for Tunvale's Chinese captions. The fonts the
// original look names do not exist on Linux; these cover Chinese text.
QStringList uiFontFamilies();
// A Chinese-capable user-interface font of the given height in pixels.
QFont uiFont(int pixelSize);

} // namespace WindowUtil
