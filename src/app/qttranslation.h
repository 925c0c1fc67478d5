#pragma once

class QCoreApplication;

namespace QtTranslation {

// Loads the Chinese translation of Qt's own texts (the buttons and labels of
// the file, folder, font and message dialogs, the edit menus) and installs it
// on app, whatever the system language: Tunvale speaks Chinese only. The
// translator lives as long as app. Returns false, changing nothing, when the
// translation is not installed.
bool installChinese(QCoreApplication &app);

} // namespace QtTranslation
