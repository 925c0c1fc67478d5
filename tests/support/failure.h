#pragma once

#include <QString>

#include <exception>
#include <functional>

// Runs step; gives the text of what it threw, empty when it threw nothing.
inline QString failureOf(const std::function<void()> &step)
{
    try {
        step();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}
