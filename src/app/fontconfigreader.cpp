#include "app/fontconfigreader.h"

#include <fontconfig/fontconfig.h>

#include <system_error>

FontConfigReader::FontConfigReader()
{
    try {
        m_thread = std::thread([] { FcInit(); });
    } catch (const std::system_error &) {
        // No thread to spare: Qt reads the configuration itself, as before.
    }
}

FontConfigReader::~FontConfigReader()
{
    wait();
}

void FontConfigReader::wait()
{
    if (m_thread.joinable())
        m_thread.join();
}
