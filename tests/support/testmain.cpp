#include "support/testdesktop.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>

// Every test executable runs inside a Qt application, so that event loops,
// timers, sockets and widgets work. Widgets use the offscreen platform unless
// the environment chose one (the tray tests run under Xvfb with xcb).
int main(int argc, char **argv)
{
    // First of all, so that no test, and nothing a test starts, can write the
    // user's own desktop settings; destroyed last, after the application.
    const TestDesktop desktop;
    if (!desktop.isValid()) {
        std::fputs("tests: cannot make the temporary desktop folders\n", stderr);
        return 1;
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    // libmpv refuses to start unless numbers are formatted the C way.
    std::setlocale(LC_NUMERIC, "C");
    return RUN_ALL_TESTS();
}
