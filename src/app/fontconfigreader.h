#pragma once

#include <QFont>

#include <future>
#include <optional>
#include <thread>

// Reads the desktop's fonts on a thread of its own while Qt starts: first
// fontconfig's many configuration files, then, once the application exists,
// Qt's list of fonts and the fonts the first texts fall back on. The main
// window's first text would otherwise wait several milliseconds for them.
// Qt's font functions may be called from any thread and wait for each other,
// so the window takes what the thread has read and reads the rest itself.
class FontConfigReader
{
public:
    FontConfigReader();
    ~FontConfigReader();
    FontConfigReader(const FontConfigReader &) = delete;
    FontConfigReader &operator=(const FontConfigReader &) = delete;

    // The application exists: go on with Qt's fonts, measuring a sample of
    // the texts the main window shows in its font.
    void readQtFonts(const QFont &font);
    // Until fontconfig's configuration is read: Qt reading it too meanwhile
    // would only do the work twice.
    void waitForConfiguration();
    // Until the thread has ended; before the application goes.
    void finish();

private:
    std::promise<void> m_configured;
    std::shared_future<void> m_configuration;
    std::promise<std::optional<QFont>> m_application; // none: no application
    bool m_applicationSaid = false;
    std::thread m_thread;
};
