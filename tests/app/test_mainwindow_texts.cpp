#include "test_mainwindow_helpers.h"

#include "core/transferprogress.h"
#include "playback/statuswindow.h"
#include "support/showntext.h"
#include "widgets/qtuserdialogs.h"

#include <QApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QTest>
#include <QTimer>
#include <QToolTip>

#include <gtest/gtest.h>

namespace {

// What hovering over the middle of widget shows: the whole text of its
// tooltip as drawn, empty when none comes up. The event goes where the mouse
// would send it, to the topmost widget there that takes mouse events.
QString hover(QWidget *widget)
{
    QWidget *window = widget->window();
    const QPoint at = widget->mapTo(window, widget->rect().center());
    QWidget *target = window->childAt(at);
    if (!target)
        target = window;
    const QPoint local = target->mapFrom(window, at);
    // A tip fades out after hideText(); only one shown for this hover counts.
    QToolTip::hideText();
    EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 2000));
    QHelpEvent event(QEvent::ToolTip, local, target->mapToGlobal(local));
    QApplication::sendEvent(target, &event);
    const QString shown = QToolTip::isVisible() ? shownToolTip(QToolTip::text()) : QString();
    QToolTip::hideText();
    return shown;
}

} // namespace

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

// A status line too long for the song label is cut at its edge; hovering over
// the label shows the whole line, markup as characters. One that fits shows no
// tooltip. The same holds for the status strip, whose labels let the mouse
// through to the strip beneath.
TEST(MainWindowTexts, CutStatusLineShowsWholeOnHover)
{
    MainWindowFixture f;
    StatusWindow strip(f.panel);
    f.window->show();
    strip.show();
    QApplication::processEvents();
    const QString cut =
        QStringLiteral("无法打开音频输出：找不到声音设备 (<b>pcm</b> default: No such device)");
    const QString whole = QStringLiteral("月亮代表我的心.mp3");
    for (QWidget *window : {static_cast<QWidget *>(f.window.get()),
                            static_cast<QWidget *>(&strip)}) {
        auto *label = window->findChild<QLabel *>(QStringLiteral("lblstate"));
        ASSERT_NE(label, nullptr);
        f.panel.setStatusLine(cut);
        EXPECT_EQ(hover(label), cut) << window->objectName().toStdString();
        f.panel.setStatusLine(whole);
        EXPECT_EQ(hover(label), QString()) << window->objectName().toStdString();
    }
}

// Error boxes, messages and questions name files, titles and reasons from
// outside; their text is shown as it is, markup and all.
TEST(MainWindowTexts, MessageBoxesShowOutsideTextAsItIs)
{
    const QString text = QStringLiteral("无法打开文件 <b>晨光</b><img src=\"/etc/hostname\">.mp3");
    QtUserDialogs dialogs;
    QStringList shown;
    const auto answer = [&](QMessageBox::StandardButton button) {
        QTimer::singleShot(0, [&, button] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
            if (label && label->textFormat() == Qt::PlainText)
                shown << label->text();
            box->button(button)->click();
        });
    };
    answer(QMessageBox::Ok);
    dialogs.showError(text);
    answer(QMessageBox::Ok);
    dialogs.showMessage(text);
    answer(QMessageBox::Yes);
    EXPECT_TRUE(dialogs.askYesNo(text));
    answer(QMessageBox::No);
    EXPECT_FALSE(dialogs.askYesNo(text));
    EXPECT_EQ(shown, QStringList(4, text));
}
