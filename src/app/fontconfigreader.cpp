#include "app/fontconfigreader.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QStringList>

#include <fontconfig/fontconfig.h>

#include <system_error>

FontConfigReader::FontConfigReader() : m_configuration(m_configured.get_future().share())
{
    try {
        m_thread = std::thread([this, application = m_application.get_future()]() mutable {
            FcInit();
            m_configured.set_value();
            const std::optional<QFont> font = application.get();
            if (!font)
                return;
            QFontDatabase::families();
            // Latin and Chinese, as in the menu bar and the request area.
            QFontMetrics(*font).horizontalAdvance(QStringLiteral("Tunvale 文件 点歌"));
        });
    } catch (const std::system_error &) {
        // No thread to spare: Qt reads all of it itself, as it would anyway.
        m_configured.set_value();
    }
}

FontConfigReader::~FontConfigReader()
{
    finish();
}

void FontConfigReader::readQtFonts(const QFont &font)
{
    if (m_applicationSaid)
        return;
    m_applicationSaid = true;
    m_application.set_value(font);
}

void FontConfigReader::waitForConfiguration()
{
    m_configuration.wait();
}

void FontConfigReader::finish()
{
    if (!m_applicationSaid) {
        m_applicationSaid = true;
        m_application.set_value(std::nullopt);
    }
    if (m_thread.joinable())
        m_thread.join();
}
