#pragma once

class QWidget;

// Whether a window manager manages the X display's windows. openbox announces
// itself on the root window (_NET_SUPPORTING_WM_CHECK) while it is still
// starting, and on a loaded machine a window mapped right then may never be
// framed: so a small probe window is shown, and shown again, until the
// window manager has framed one. Waits up to timeoutMs, running events
// meanwhile; once it succeeded it answers at once.
bool windowManagerRuns(int timeoutMs = 30000);

// Framed: the window is shown and the window manager has put its frame
// around it.
bool framed(const QWidget &window);
// Waits until the window is framed. A window manager on a loaded machine can
// take seconds to frame a window: the wait ends as soon as it has.
bool settled(const QWidget &window);
