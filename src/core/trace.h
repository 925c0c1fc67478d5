#pragma once

#include <QString>

// A trace for users and bug reports: with TUNVALE_TRACE=1 in the environment
// Tunvale writes one line per page request, host lookup, player state change,
// address switch, save and message box shown to standard error, as
//   2024-05-01 12:00:00.123 [page] start http://...
// The environment is read once, at the first call; with tracing off a call
// costs one test of a flag, so callers build their text only after
// Trace::enabled(). Any thread may call; each line is written whole.
namespace Trace {

bool enabled();
void line(const char *category, const QString &text);

} // namespace Trace
