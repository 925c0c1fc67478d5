#pragma once

#include <thread>

// Reads the desktop's font configuration (fontconfig's many files and its
// font list) on a thread of its own while Qt starts: the first text the main
// window measures would otherwise wait several milliseconds for it. Qt finds
// it read; reading it twice at once would only do the work twice, so wait()
// comes before the first window.
class FontConfigReader
{
public:
    FontConfigReader();
    ~FontConfigReader();
    FontConfigReader(const FontConfigReader &) = delete;
    FontConfigReader &operator=(const FontConfigReader &) = delete;

    void wait();

private:
    std::thread m_thread;
};
