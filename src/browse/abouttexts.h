#pragma once

#include <QString>

// The texts of the about window's pages.
namespace AboutTexts {

QString version();          // "V3.94"
QString acknowledgements(); // "致谢"
QString help();             // "按键帮助"
QString releaseHistory();   // "版本历史", newest release first

} // namespace AboutTexts
