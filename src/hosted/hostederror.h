#pragma once

#include <stdexcept>
#include <string>

// A hosted component's call failed (no player, an unusable device, ...). The
// text is Chinese and fit for a message box; callers either swallow it (the
// guarded steps) or hand it to the error sink, which shows it.
class HostedError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};
