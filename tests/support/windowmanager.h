#pragma once

// Whether a window manager manages the X display's windows: openbox announces
// itself on the root window (_NET_SUPPORTING_WM_CHECK) once it does. Waits up
// to timeoutMs for it, running events meanwhile.
bool windowManagerRuns(int timeoutMs = 10000);
