#pragma once

// Whether a window manager manages the X display's windows. openbox announces
// itself on the root window (_NET_SUPPORTING_WM_CHECK) while it is still
// starting, and on a loaded machine a window mapped right then may never be
// framed: so a small probe window is shown, and shown again, until the
// window manager has framed one. Waits up to timeoutMs, running events
// meanwhile; once it succeeded it answers at once.
bool windowManagerRuns(int timeoutMs = 30000);
