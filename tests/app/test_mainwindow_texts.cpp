#include "test_mainwindow_helpers.h"

#include "core/transferprogress.h"

#include <QApplication>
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
