#pragma once

#include <functional>

namespace WhileDrawing {

// Runs work on a thread of the pool while this thread's event loop goes on
// drawing the windows, with user input held until work ends; then rethrows
// whatever work threw. A quit asked meanwhile still waits for work to end.
void run(std::function<void()> work);

} // namespace WhileDrawing
