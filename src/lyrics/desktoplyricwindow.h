#pragma once

#include "lyrics/desktoplyriclook.h"

#include <QPoint>
#include <QTimer>
#include <QWidget>

class DesktopLyric;
class QSizeGrip;
class QToolButton;

// "桌面歌词": a frameless, translucent window that floats above every other
// and never takes the focus, outside the task bar and the window switcher.
// It draws the desktop lyric's two lines, the line being sung filled from
// left to right as far as it has been sung. Unlocked, it can be dragged
// anywhere and made wider, and hovering it shows its buttons (font larger
// and smaller, colour preset, "锁定", close). Locked, every click passes to
// the windows below it; while the pointer is over it a small unlock handle
// shows at its corner, the one part that takes a click. The buttons only ask
// (lockWanted(), closeWanted()): the owner keeps the switches. Its look is
// the owner's to keep between runs; the place given is clamped to the screen.
class DesktopLyricWindow : public QWidget
{
    Q_OBJECT
public:
    explicit DesktopLyricWindow(DesktopLyric &lyric, QWidget *parent = nullptr);
    ~DesktopLyricWindow() override;

    // Takes a kept look: its place is brought onto the screen it lies on (the
    // primary one when none), its font size and preset into their ranges.
    void setLook(const DesktopLyricLook &look);
    // The look now, with the window's place and size; the place is null
    // while the window was never shown nor given one.
    DesktopLyricLook look() const;

    void setLocked(bool locked);
    bool isLocked() const { return m_locked; }

    // The font size one step up or down, within its range.
    void changeFontSize(int steps);
    // The next colour preset.
    void nextPreset();

    // The parts tests press.
    QWidget *buttonBar() const { return m_buttons; }
    QToolButton *lockButton() const { return m_lockButton; }
    QToolButton *closeButton() const { return m_closeButton; }
    QWidget *unlockHandle() const { return m_handle; }

signals:
    // The user pressed "锁定" (true) or the unlock handle (false).
    void lockWanted(bool locked);
    void closeWanted();

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyFlags();
    void applyFontSize();
    void showHover(bool hovered);
    void watchPointer();
    void placeHandle();

    DesktopLyric &m_lyric;
    int m_fontSize = DesktopLyricLook::DefaultFontSize;
    int m_preset = DesktopLyricLook::Lime;
    bool m_locked = false;
    bool m_hovered = false;
    bool m_dragging = false;
    bool m_placed = false;
    QPoint m_dragOffset;
    QWidget *m_buttons = nullptr;
    QToolButton *m_lockButton = nullptr;
    QToolButton *m_closeButton = nullptr;
    QSizeGrip *m_grip = nullptr;
    // A top-level window of its own: the locked lyric takes no input at all.
    QWidget *m_handle = nullptr;
    // Runs only while locked and shown: a window that takes no input gets no
    // hover events, so the pointer is looked at four times a second.
    QTimer m_pointerWatch;
};
