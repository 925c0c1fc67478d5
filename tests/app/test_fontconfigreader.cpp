#include "app/fontconfigreader.h"
#include "widgets/windowutil.h"

#include <QFontDatabase>
#include <QFontMetrics>

#include <gtest/gtest.h>

// A start that ends early (a bad argument, another Tunvale running) never
// says that the application exists: the reader still ends at once.
TEST(FontConfigReader, EndsWithoutTheApplication)
{
    FontConfigReader reader;
    reader.waitForConfiguration();
    reader.finish();
    reader.finish();
}

// The fonts read on the thread are the ones the window's thread then uses.
TEST(FontConfigReader, FontsReadOnItsThreadServeTheWindow)
{
    FontConfigReader reader;
    reader.waitForConfiguration();
    const QFont font = WindowUtil::uiFont(12);
    reader.readQtFonts(font);
    const int width = QFontMetrics(font).horizontalAdvance(QStringLiteral("点歌"));
    reader.finish();
    EXPECT_GT(width, 0);
    EXPECT_FALSE(QFontDatabase::families().isEmpty());
    EXPECT_EQ(QFontMetrics(font).horizontalAdvance(QStringLiteral("点歌")), width);
}
