#include "test_mainwindow_helpers.h"

#include "core/transferprogress.h"
#include "playback/statuswindow.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QStyleOptionButton>

#include <gtest/gtest.h>

// A download without a length counts kilobytes and then megabytes, and the
// button shows every such caption whole (up to 9999M), as it does "100%".
TEST(MainWindowTexts, DownloadCaptionFitsTheButton)
{
    MainWindowFixture f;
    f.window->show();
    auto *button = f.window->findChild<QPushButton *>(QStringLiteral("downloadbutton"));
    ASSERT_NE(button, nullptr);
    QStringList captions = {QStringLiteral("停止"), TransferProgress::percentText(100, 100)};
    for (qint64 received :
         {qint64(9999) * 1024, qint64(14528) * 1024, (qint64(10000) << 20) - 1})
        captions << TransferProgress::kilobytesText(received);
    for (const QString &caption : captions) {
        f.panel.setDownloadButtonCaption(caption);
        EXPECT_EQ(button->text(), caption);
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = caption;
        const QRect room =
            button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
        EXPECT_LE(button->fontMetrics().horizontalAdvance(caption), room.width())
            << caption.toStdString();
    }
}

// Titles and addresses from pages, lists and the bus reach the labels through
// the panel; markup in them is shown as the characters it is, never drawn.
TEST(MainWindowTexts, OutsideTextIsShownAsItIs)
{
    MainWindowFixture f;
    StatusWindow strip(f.panel);
    const QString markup =
        QStringLiteral("<b>月亮</b><img src=\"file:///etc/hostname\">&amp;<a href=x>y</a>");
    f.panel.setStatusLine(markup);
    f.panel.setPlayStateText(markup + QStringLiteral(" 1"));
    f.panel.setTimeText(markup + QStringLiteral(" 2"));
    for (QWidget *window : {static_cast<QWidget *>(f.window.get()),
                            static_cast<QWidget *>(&strip)}) {
        for (const char *name : {"lblstate", "lblplaystate", "lbltime"}) {
            auto *label = window->findChild<QLabel *>(QLatin1String(name));
            ASSERT_NE(label, nullptr) << name;
            EXPECT_EQ(label->textFormat(), Qt::PlainText) << name;
            EXPECT_TRUE(label->text().startsWith(markup)) << name;
        }
    }
}
