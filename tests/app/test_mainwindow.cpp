/*
 * Checks both directions of the main window: panel and option changes must appear in the widgets,
 * and user actions on the widgets must come out as commands or panel edits. Each test builds its
 * own MainWindowFixture, so nothing carries over between tests. Widgets are looked up by object
 * name. Where the outgoing commands matter, recordAll() lists them in calls; where their effect
 * matters, the test defines a handler that changes the options. Results are read directly after
 * each step, without running the event loop, so the updates have to be synchronous.
 */
#include "test_mainwindow_helpers.h"

#include "app/trayicon.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollBar>
#include <QSystemTrayIcon>

#include <gtest/gtest.h>

namespace {

// Gives null, without a test failure of its own, when no child has both this name and the type T.
template <typename T = QWidget>
T *control(MainWindow &window, const char *name)
{
    return window.findChild<T *>(QLatin1String(name));
}

// A missing label yields a text that no test expects, so the comparison fails with a readable
// message instead of dereferencing null.
QString labelText(MainWindow &window, const char *name)
{
    QLabel *label = control<QLabel>(window, name);
    return label ? label->text() : QStringLiteral("<no label>");
}

} // namespace

// The size is fixed by making minimum and maximum equal. The 387 × 111 pixels belong to the
// central widget, which starts right below the menu bar, so the window itself is taller.
TEST(MainWindow, CaptionFixedClientAreaNoMaximise)
{
    MainWindowFixture f;
    MainWindow &w = *f.window;
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Tunvale Orlisk"));
    EXPECT_EQ(w.centralWidget()->size(), QSize(387, 111));
    EXPECT_EQ(w.centralWidget()->y(), w.menuBar()->height());
    EXPECT_EQ(w.minimumSize(), w.maximumSize());
    EXPECT_TRUE(w.windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(w.windowFlags() & Qt::WindowMaximizeButtonHint);
    // The application title is kept apart from the window caption: they differ from the start, and
    // only the former follows the panel.
    EXPECT_EQ(w.applicationTitle(), QStringLiteral("Tunvale"));
}

// Every visible control at its client place, with its caption, hint and the
// name a screen reader announces.
TEST(MainWindow, ControlsAtTheirPlaces)
{
    MainWindowFixture f;
    // A null text, hint or accessible name skips that check, while an empty string is compared:
    // btnloop must have an empty tooltip. A place such as {8, 24, 0, 0} checks the position alone.
    const struct {
        const char *name;
        QRect place; // a zero width or height is not checked
        const char *text;
        const char *hint;
        const char *accessibleName;
    } controls[] = {
        {"AdvStringGrid1", {8, 1, 225, 62}, nullptr, nullptr, nullptr},
        {"lbltime", {8, 8, 0, 0}, "当前/总长       ", nullptr, nullptr},
        {"lblplaystate", {8, 24, 0, 0}, "状态  ", nullptr, nullptr},
        {"lblstate", {8, 38, 201, 20}, "歌曲信息/TVL－Link II   ", nullptr, nullptr},
        {"Combo", {240, 1, 140, 21}, nullptr,
         "提示：填入歌名或歌手关键字即可。再单击点歌按钮来播放。", nullptr},
        {"rball", {238, 24, 0, 0}, "全部", nullptr, nullptr},
        {"rbmp3", {286, 24, 0, 0}, "MP3", nullptr, nullptr},
        {"rbwma", {333, 24, 0, 0}, "WMA", nullptr, nullptr},
        {"btnmain", {240, 42, 43, 22}, "点歌", "点播歌曲后直接自动播放。", nullptr},
        {"Button3", {288, 42, 43, 22}, "搜索", "搜索后，您需要到候选地址中双击一个地址来播放。",
         nullptr},
        {"downloadbutton", {336, 42, 43, 22}, "下载", "下载当前正在播放的歌曲", nullptr},
        {"sbpos", {8, 67, 371, 9}, nullptr, nullptr, nullptr},
        {"btnpre", {8, 83, 33, 20}, nullptr, "上一首", "上一首"},
        {"btnplay", {40, 83, 33, 20}, nullptr, "播放", "播放"},
        {"btnpause", {72, 83, 33, 20}, nullptr, "暂停", "暂停"},
        {"btnstop", {104, 83, 33, 20}, nullptr, "停止", "停止"},
        {"btnnext", {136, 83, 33, 20}, nullptr, "下一首", "下一首"},
        {"Button9", {168, 83, 33, 20}, nullptr, "打开本地音乐文件", "打开本地音乐文件"},
        {"btnchange", {201, 83, 40, 20}, "换址", "点错、连接不上或不能稳定播放，请尝试它的下一地址",
         nullptr},
        {"btnloop", {240, 83, 40, 20}, "重复", "", nullptr},
        {"sbvol", {288, 85, 90, 17}, nullptr, "音量调节", "音量调节"},
    };
    // The children of a hidden window report isVisible() as false, so the window is shown before
    // the loop.
    f.window->show();
    for (const auto &c : controls) {
        QWidget *widget = control(*f.window, c.name);
        ASSERT_NE(widget, nullptr) << c.name;
        // pos() is relative to the parent, so the places in the table hold only for direct
        // children of the central widget.
        EXPECT_EQ(widget->parentWidget(), f.window->centralWidget()) << c.name;
        EXPECT_TRUE(widget->isVisible()) << c.name;
        EXPECT_EQ(widget->pos(), c.place.topLeft()) << c.name;
        if (c.place.width() > 0) {
            EXPECT_EQ(widget->size(), c.place.size()) << c.name;
        }
        // Everything lies inside the 387 × 111 client area.
        EXPECT_TRUE(QRect(0, 0, 387, 111).contains(widget->geometry())) << c.name;
        // Labels and buttons have no common text accessor. For any other kind of widget shown
        // stays empty and the comparison with a caption fails.
        if (c.text) {
            QString shown;
            if (auto *label = qobject_cast<QLabel *>(widget))
                shown = label->text();
            else if (auto *button = qobject_cast<QAbstractButton *>(widget))
                shown = button->text();
            EXPECT_EQ(shown, QString::fromUtf8(c.text)) << c.name;
        }
        if (c.hint) {
            EXPECT_EQ(widget->toolTip(), QString::fromUtf8(c.hint)) << c.name;
        }
        if (c.accessibleName) {
            EXPECT_EQ(widget->accessibleName(), QString::fromUtf8(c.accessibleName)) << c.name;
        }
    }
    EXPECT_EQ(control<QComboBox>(*f.window, "Combo")->currentText(),
              QStringLiteral("输入歌名或歌手名"));
    EXPECT_TRUE(control<QRadioButton>(*f.window, "rbmp3")->isChecked());
    // The fourth type button exists but stays hidden, which is why the table has no row for it.
    EXPECT_FALSE(control(*f.window, "rbrm")->isVisible());
}

// The song label shows every status line at once, and only the status line.
TEST(MainWindow, StatusLineIsMirroredIntoTheSongLabelAtOnce)
{
    MainWindowFixture f;
    // A change that is not a status line must leave the label's opening text alone.
    f.panel.setVolume(40);
    EXPECT_EQ(labelText(*f.window, "lblstate"), QStringLiteral("歌曲信息/TVL－Link II   "));
    // The empty line in the middle checks that the label is cleared rather than left showing the
    // previous text.
    for (const QString &text : {QStringLiteral("请稍后-正在寻找:abc"), QString(),
                                QStringLiteral("月亮代表我的心.mp3")}) {
        f.panel.setStatusLine(text);
        EXPECT_EQ(labelText(*f.window, "lblstate"), text);
    }
    // The time belongs to another label, so the song label must still hold the last status line.
    f.panel.setTimeText(QStringLiteral("00:01/03:20"));
    EXPECT_EQ(labelText(*f.window, "lblstate"), QStringLiteral("月亮代表我的心.mp3"));
}

// All setters run before the first check, so a setter that overwrote another one's widget would
// show up here.
TEST(MainWindow, LabelsBarsCaptionTitleAndHintFollowThePanel)
{
    MainWindowFixture f;
    MainWindow &w = *f.window;
    f.panel.setTimeText(QStringLiteral("00:12/04:05"));
    f.panel.setPlayStateText(QStringLiteral("正在播放"));
    f.panel.setRequestButtonCaption(QStringLiteral("载入"));
    // A scroll bar clamps its value to its range, so the maximum is set before the position.
    f.panel.setPositionMaximum(245);
    f.panel.setPosition(12);
    f.panel.setVolume(73);
    f.panel.setApplicationTitle(QStringLiteral("月亮代表我的心.mp3"));
    f.panel.setTrayHint(QStringLiteral("月亮代表我的心.mp3"));

    EXPECT_EQ(labelText(w, "lbltime"), QStringLiteral("00:12/04:05"));
    EXPECT_EQ(labelText(w, "lblplaystate"), QStringLiteral("正在播放"));
    EXPECT_EQ(control<QAbstractButton>(w, "btnmain")->text(), QStringLiteral("载入"));
    auto *position = control<QScrollBar>(w, "sbpos");
    EXPECT_EQ(position->maximum(), 245);
    EXPECT_EQ(position->value(), 12);
    EXPECT_EQ(control<QScrollBar>(w, "sbvol")->value(), 73);
    // The test never sets this maximum: the volume bar's range ends at 100 by itself.
    EXPECT_EQ(control<QScrollBar>(w, "sbvol")->maximum(), 100);
    // The song name goes to the application title and the tray hint, while the caption of the
    // window stays the same.
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Tunvale Orlisk"));
    EXPECT_EQ(w.applicationTitle(), QStringLiteral("月亮代表我的心.mp3"));
    EXPECT_EQ(f.tray->hint(), QStringLiteral("月亮代表我的心.mp3"));

    // A maximum of 0 pins the bar at 0.
    f.panel.setPositionMaximum(0);
    EXPECT_EQ(position->maximum(), 0);
    EXPECT_EQ(position->value(), 0);
}

// Bars moved by the user call back; bars moved by the panel do not.
TEST(MainWindow, BarsCallBackOnlyForUserMoves)
{
    MainWindowFixture f;
    // The recorders are in place before the panel moves the bars, so a command sent by such a move
    // would be caught in calls.
    f.recordAll();
    f.panel.setPositionMaximum(200);
    f.panel.setPosition(30);
    f.panel.setVolume(50);
    EXPECT_TRUE(f.calls.isEmpty()) << f.calls.join(u',').toStdString();

    // triggerAction() takes the path of a user's action, unlike setValue(). A single step adds 1
    // to 50, whereas the arrow keys in the Keys tests move by 5; the jump to the end gives the
    // maximum of 200.
    control<QScrollBar>(*f.window, "sbvol")->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    control<QScrollBar>(*f.window, "sbpos")->triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_EQ(f.calls, (QStringList{QStringLiteral("SetVolume=51"), QStringLiteral("Seek=200")}));
}

TEST(MainWindow, ButtonsRunTheirCommands)
{
    MainWindowFixture f;
    f.recordAll();
    // The order of the type buttons matters. rbmp3 is checked at the start, and clicking a checked
    // radio button changes nothing, so it comes last, after rbwma has taken the mark from it.
    const struct { const char *name; const char *call; } buttons[] = {
        {"btnmain", "Request"},       {"Button3", "SearchOnly"},  {"downloadbutton", "Download"},
        {"btnpre", "Previous"},       {"btnplay", "Play"},        {"btnpause", "Pause"},
        {"btnstop", "Stop"},          {"btnnext", "Next"},        {"Button9", "OpenMusicFiles"},
        {"btnchange", "AddressSwitch"}, {"btnloop", "ToggleOption=RepeatSong"},
        {"rball", "ChooseMediaType=a"}, {"rbwma", "ChooseMediaType=wma"},
        {"rbmp3", "ChooseMediaType=mp3"},
    };
    for (const auto &b : buttons) {
        auto *button = control<QAbstractButton>(*f.window, b.name);
        ASSERT_NE(button, nullptr) << b.name;
        f.calls.clear();
        button->click();
        // Comparing with a list of one entry also catches a second call. Choosing rball, for
        // example, unchecks rbmp3, and that must not send a command for the type that was left.
        EXPECT_EQ(f.calls, QStringList{QString::fromUtf8(b.call)}) << b.name;
    }
}

// The repeat button shows the option: red and down when on, black and up when
// off, whatever a click did to it on its own.
TEST(MainWindow, RepeatButtonFollowsTheOption)
{
    MainWindowFixture f;
    auto *repeat = control<QAbstractButton>(*f.window, "btnloop");
    // This handler really flips the option, so the button's final state comes out of the full trip
    // from click to command to option.
    f.commands.define(CommandMap::ToggleOption, [&](const QVariant &option) {
        f.options.toggle(option.value<Options::Option>());
    });
    const QColor red(255, 0, 0);
    // Repeat is off at the start, so the first click turns it on and the second turns it off
    // again.
    for (bool on : {true, false}) {
        repeat->click();
        // The window is never shown in this test, so the button is polished by hand before its
        // palette is read.
        repeat->ensurePolished();
        EXPECT_EQ(repeat->isChecked(), on);
        EXPECT_EQ(repeat->palette().color(QPalette::ButtonText), on ? red : QColor(Qt::black));
    }
    f.recordAll(); // a handler that leaves the option alone
    // The click flips the checkable button on its own, but the option stays off, so the button has
    // to return to up.
    repeat->click();
    EXPECT_FALSE(repeat->isChecked());
    // No click is involved here: the button has to follow the option's own change.
    f.options.set(Options::RepeatSong, true); // the tray item, say
    EXPECT_TRUE(repeat->isChecked());
}

// The repeat option and the media type follow the buttons' state whatever
// changed it: a screen reader's toggle action or setChecked() as well as a
// click (neither of the first two sends clicked()).
TEST(MainWindow, OptionsFollowTheButtonsWhateverTurnedThem)
{
    MainWindowFixture f;
    f.recordAll();
    // Defined after recordAll(), this handler takes the recorder's place for ToggleOption. The
    // media type commands are still recorded and are checked further down.
    f.commands.define(CommandMap::ToggleOption, [&](const QVariant &option) {
        f.options.toggle(option.value<Options::Option>());
    });
    // An ASSERT in a lambda leaves only the lambda: the failure is noted, but the test carries on
    // after the call.
    const auto toggleAction = [&](const char *name) {
        // Qt keeps ownership of the interface, so it is not deleted here.
        QAccessibleInterface *button =
            QAccessible::queryAccessibleInterface(control(*f.window, name));
        ASSERT_NE(button, nullptr) << name;
        ASSERT_NE(button->actionInterface(), nullptr) << name;
        button->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
    };
    auto *repeat = control<QAbstractButton>(*f.window, "btnloop");
    for (bool on : {true, false}) {
        toggleAction("btnloop");
        EXPECT_EQ(f.options.isOn(Options::RepeatSong), on);
        EXPECT_EQ(repeat->isChecked(), on);
    }
    // The loop left the button unchecked, so this is a real change. Setting the state it already
    // has would emit no toggled() signal.
    repeat->setChecked(true);
    EXPECT_TRUE(f.options.isOn(Options::RepeatSong));
    repeat->setChecked(false);
    EXPECT_FALSE(f.options.isOn(Options::RepeatSong));

    // mp3 is checked at the start, so each of the three steps below picks a type that is not yet
    // chosen and gives exactly one call.
    f.calls.clear();
    toggleAction("rball");
    toggleAction("rbwma");
    control<QAbstractButton>(*f.window, "rbmp3")->setChecked(true);
    EXPECT_EQ(f.calls, (QStringList{QStringLiteral("ChooseMediaType=a"),
                                    QStringLiteral("ChooseMediaType=wma"),
                                    QStringLiteral("ChooseMediaType=mp3")}));
    EXPECT_EQ(f.window->shownMediaType(), QStringLiteral("mp3"));
}

// Typing edits the panel's request text key by key; Enter then runs the
// request, with the box holding what was typed.
TEST(MainWindow, EnterInTheRequestBoxRunsTheRequest)
{
    MainWindowFixture f;
    // Text changes and the request go into one list, so their order is checked too: the panel must
    // already hold "ab" when the request runs.
    QStringList texts;
    f.commands.define(CommandMap::Request, [&] { texts << QStringLiteral("request"); });
    QObject::connect(&f.panel, &MainPanel::requestTextChanged,
                     [&](const QString &text) { texts << text; });
    // Keys reach the box itself, which hands them to its line edit.
    auto *box = control<QComboBox>(*f.window, "Combo");
    QLineEdit *edit = box->lineEdit();
    edit->clear();
    // Emptying the edit may itself report a text change, so the list is cleared after it and
    // before the typing.
    texts.clear();
    typeText(box, QStringLiteral("ab"));
    pressReturn(box);
    EXPECT_EQ(texts, (QStringList{"a", "ab", "request"}));
    EXPECT_EQ(f.panel.requestText(), QStringLiteral("ab"));
    // Enter inserts nothing into the list: the history belongs to the search.
    EXPECT_EQ(control<QComboBox>(*f.window, "Combo")->count(), 0);
    EXPECT_EQ(edit->text(), QStringLiteral("ab"));
}

// The box takes the panel's history and text when they change, and keeps what
// the user typed when only the history changed.
TEST(MainWindow, RequestBoxFollowsThePanelWithoutLosingTyping)
{
    MainWindowFixture f;
    auto *box = control<QComboBox>(*f.window, "Combo");
    box->lineEdit()->clear();
    typeText(box, QStringLiteral("abc"));

    // The repeated "b" must survive: dropping duplicates would give a count of 2, and there would
    // be no entry at index 2.
    f.panel.setRequestHistory({QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("b")});
    EXPECT_EQ(box->count(), 3);
    EXPECT_EQ(box->itemText(2), QStringLiteral("b"));
    EXPECT_EQ(box->currentText(), QStringLiteral("abc"));

    f.panel.setVolume(10); // an unrelated change leaves the typing alone
    EXPECT_EQ(box->currentText(), QStringLiteral("abc"));

    f.panel.setRequestText(QStringLiteral("月亮代表我的心"));
    EXPECT_EQ(box->currentText(), QStringLiteral("月亮代表我的心"));

    // Emptying the history and then the text must leave nothing of the old entries in the box.
    f.panel.setRequestHistory({});
    f.panel.setRequestText(QString());
    EXPECT_EQ(box->count(), 0);
    EXPECT_EQ(box->currentText(), QString());

    // Picking an entry of the list is an edit of the request text too.
    f.panel.setRequestHistory({QStringLiteral("x"), QStringLiteral("y")});
    // The index is set from code, yet the panel has to receive "y" just as if the user had typed
    // it.
    box->setCurrentIndex(1);
    EXPECT_EQ(f.panel.requestText(), QStringLiteral("y"));
}

// Rows build on the one before, because an unknown type keeps the choice already shown: "ogg"
// after "wma" still shows wma, and the empty string after "a" still shows a. Showing a type must
// move the marks without sending ChooseMediaType, or merely displaying a setting would run its
// command.
TEST(MainWindow, MediaTypeShownWithoutRunningItsAction)
{
    MainWindowFixture f;
    f.recordAll();
    EXPECT_EQ(f.window->shownMediaType(), QStringLiteral("mp3"));
    const struct { const char *value; const char *shown; } cases[] = {
        {"wma", "wma"}, {"ogg", "wma"}, {"a", "a"}, {"", "a"}, {"rm", "rm"}, {"mp3", "mp3"},
    };
    for (const auto &c : cases) {
        f.window->showMediaType(QString::fromUtf8(c.value));
        EXPECT_EQ(f.window->shownMediaType(), QString::fromUtf8(c.shown)) << c.value;
    }
    // This type is shown by the hidden button, so none of the three visible ones may keep its
    // mark.
    f.window->showMediaType(QStringLiteral("rm"));
    for (const char *name : {"rball", "rbmp3", "rbwma"})
        EXPECT_FALSE(control<QRadioButton>(*f.window, name)->isChecked()) << name;
    EXPECT_TRUE(f.calls.isEmpty());
}

// The fixture counts the closing signal. The window is shown and closed twice, but only the first
// close may be announced.
TEST(MainWindow, CloseAnnouncesClosingOnce)
{
    MainWindowFixture f;
    f.window->show();
    f.window->close();
    f.window->show();
    f.window->close();
    EXPECT_EQ(f.closings, 1);
}
