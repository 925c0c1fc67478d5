/*
 * Builds the main window's drop-down menus and the tray menu, and turns a chosen item into a
 * callback from the actions struct or a signal of this object. The constructor fills the tray menu
 * at once, while the menu bar's menus appear when fillMenuBar is called with a bar. Checkable
 * items from both are collected in one list that pairs an item with the option it mirrors. After a
 * choice, or when the options report a change, syncChecks walks that list and sets each mark from
 * its option, so the options decide what is ticked.
 */
#include "app/mainwindowmenus.h"

#include "core/options.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

// The menu items read actions and options again whenever they are used, so both must outlive this
// object. The tray menu is a child of owner, as this object is, and goes with it.
MainWindowMenus::MainWindowMenus(MainWindowActions &actions, Options &options, QWidget *owner)
    : QObject(owner), m_actions(actions), m_options(options), m_trayMenu(new QMenu(owner))
{
    fillTrayMenu();
    // The slot takes no arguments, so whichever option changed, all marks are compared again.
    connect(&m_options, &Options::changed, this, &MainWindowMenus::syncChecks);
}

// The order matters: fillChartMenu draws a separator after the first entry. The text is both the
// item's caption and the argument given to the chart callback, so rewording an entry changes what
// the receiver gets.
QStringList MainWindowMenus::chartCategories()
{
    return {QStringLiteral("最新流行"), QStringLiteral("怀旧经典"), QStringLiteral("民歌时尚"),
            QStringLiteral("校园民谣"), QStringLiteral("摇滚前线"), QStringLiteral("影视金曲")};
}

// These captions likewise serve as the argument, here of the singerAlbum callback.
QStringList MainWindowMenus::singerCategories()
{
    return {QStringLiteral("华人男歌手"), QStringLiteral("华人女歌手"),
            QStringLiteral("华人乐队组合"), QStringLiteral("日韩男歌手"),
            QStringLiteral("日韩女歌手"), QStringLiteral("日韩音乐组合"),
            QStringLiteral("欧美音乐")};
}

QAction *MainWindowMenus::addCommand(QMenu *menu, const QString &caption,
                                     Command MainWindowActions::*command)
{
    QAction *action = menu->addAction(caption);
    // The callback is looked up when the item is chosen, so it may be set late.
    connect(action, &QAction::triggered, this, [this, command] { runAction(m_actions.*command); });
    return action;
}

// The item doesn't write the option; the command has to. With the option off, a click makes Qt
// tick the item, then the command runs. If it turned the option on, the tick stays; if the
// callback is unset or left the option alone, syncChecks takes the tick away again.
QAction *MainWindowMenus::addCheck(QMenu *menu, const QString &caption,
                                   Command MainWindowActions::*command, bool Options::*option)
{
    QAction *action = menu->addAction(caption);
    action->setCheckable(true);
    action->setChecked(m_options.*option);
    m_checks.emplace_back(action, option);
    connect(action, &QAction::triggered, this, [this, command] {
        runAction(m_actions.*command);
        // Qt flipped the mark on its own; the option decides what it shows.
        syncChecks();
    });
    return action;
}

// Connects the item straight to a signal of this object, so the choice goes to whoever is
// connected to it and does not pass through runAction.
QAction *MainWindowMenus::addSignal(QMenu *menu, const QString &caption,
                                    void (MainWindowMenus::*signal)())
{
    QAction *action = menu->addAction(caption);
    connect(action, &QAction::triggered, this, signal);
    return action;
}

// setChecked emits toggled but not triggered, and the commands hang on triggered, so correcting a
// mark here cannot run a command or loop back.
void MainWindowMenus::syncChecks()
{
    for (const auto &[action, option] : m_checks) {
        if (action->isChecked() != m_options.*option)
            action->setChecked(m_options.*option);
    }
}

void MainWindowMenus::setSkinCaption(const QString &caption)
{
    // The item exists once fillOptionsMenu has run; a caption given before that is dropped, and
    // skinCaption returns an empty string until then.
    if (m_skinCaption)
        m_skinCaption->setText(caption);
}

QString MainWindowMenus::skinCaption() const
{
    return m_skinCaption ? m_skinCaption->text() : QString();
}

// Meant to be called once: a second call would add the menus again and move m_skinCaption to the
// newer item. The checkable items made here join m_checks, where syncChecks uses them without a
// null test, so the bar must stay alive while option changes can arrive.
void MainWindowMenus::fillMenuBar(QMenuBar *bar)
{
    fillFileMenu(bar->addMenu(QStringLiteral("文件")));
    fillPlayMenu(bar->addMenu(QStringLiteral("播放")));
    fillOptionsMenu(bar->addMenu(QStringLiteral("选项")));
    fillChartMenu(bar->addMenu(QStringLiteral("排行榜")));
    fillWindowsMenu(bar->addMenu(QStringLiteral("功能窗口")));
    fillUpdateMenu(bar->addMenu(QStringLiteral("升级")));
}

void MainWindowMenus::fillFileMenu(QMenu *menu)
{
    addCommand(menu, QStringLiteral("打开音乐文件"), &MainWindowActions::openMusicFiles);
    addCommand(menu, QStringLiteral("打开点歌单"), &MainWindowActions::openPlaylistFile);
    menu->addSeparator();
    addCommand(menu, QStringLiteral("歌曲详细信息"), &MainWindowActions::songInfo);
    menu->addSeparator();
    addSignal(menu, QStringLiteral("退出"), &MainWindowMenus::exitChosen);
}

void MainWindowMenus::fillPlayMenu(QMenu *menu)
{
    addCommand(menu, QStringLiteral("播放"), &MainWindowActions::play);
    addCommand(menu, QStringLiteral("暂停"), &MainWindowActions::pause);
    addCommand(menu, QStringLiteral("停止"), &MainWindowActions::stop);
    addCommand(menu, QStringLiteral("上一首"), &MainWindowActions::previous);
    addCommand(menu, QStringLiteral("下一首"), &MainWindowActions::next);
    addCommand(menu, QStringLiteral("换址重试"), &MainWindowActions::addressSwitch);
    menu->addSeparator();
    addCommand(menu, QStringLiteral("列表顺序播放"), &MainWindowActions::playInOrder);
}

void MainWindowMenus::fillOptionsMenu(QMenu *menu)
{
    addCommand(menu, QStringLiteral("点歌进程复位"), &MainWindowActions::reset);
    addCommand(menu, QStringLiteral("清除点歌栏历史记录"), &MainWindowActions::clearRequestHistory);
    menu->addSeparator();
    addCheck(menu, QStringLiteral("启用点歌单模式"), &MainWindowActions::togglePlaylistMode,
             &Options::playlistMode);

    QMenu *address = menu->addMenu(QStringLiteral("换址设置"));
    addCheck(address, QStringLiteral("5秒连接超时换址"), &MainWindowActions::toggleConnectTimeout,
             &Options::connectTimeout);
    addCheck(address, QStringLiteral("30秒缓冲超时换址"), &MainWindowActions::toggleBufferTimeout,
             &Options::bufferTimeout);

    QMenu *song = menu->addMenu(QStringLiteral("换曲设置(点歌单模式)"));
    addCheck(song, QStringLiteral("搜索不到歌曲时换曲"), &MainWindowActions::toggleNextWhenNotFound,
             &Options::nextSongWhenNotFound);
    addCheck(song, QStringLiteral("有效地址到底时换曲"), &MainWindowActions::toggleNextAtListEnd,
             &Options::nextSongAtListEnd);

    addCheck(menu, QStringLiteral("有效性检测"), &MainWindowActions::toggleValidityCheck,
             &Options::validityCheck);
    menu->addSeparator();

    QMenu *skin = menu->addMenu(QStringLiteral("换肤设置"));
    m_skinCaption = skin->addAction(QStringLiteral("当前皮肤"));
    // Disabled because it only displays the skin's name; it can't be chosen.
    m_skinCaption->setEnabled(false);
    skin->addSeparator();
    addCommand(skin, QStringLiteral("选择皮肤..."), &MainWindowActions::chooseSkin);
    menu->addSeparator();

    // The window's own option: the window inverts it and minimises.
    QAction *tray = addSignal(menu, QStringLiteral("设置为最小化至托盘"),
                              &MainWindowMenus::minimizeToTrayChosen);
    // addSignal makes a plain item, so the check mark and the entry in m_checks, which addCheck
    // would otherwise supply, are added by hand.
    tray->setCheckable(true);
    tray->setChecked(m_options.minimizeToTray);
    m_checks.emplace_back(tray, &Options::minimizeToTray);
    // Connected after the signal made by addSignal, and Qt calls receivers in connection order. A
    // directly connected receiver has therefore already changed the option when the mark is
    // compared with it.
    connect(tray, &QAction::triggered, this, &MainWindowMenus::syncChecks);
}

void MainWindowMenus::fillChartMenu(QMenu *menu)
{
    const QStringList charts = chartCategories();
    for (int i = 0; i < charts.size(); ++i) {
        // Sets the first category apart: the separator goes in just before index 1.
        if (i == 1)
            menu->addSeparator();
        const QString category = charts.at(i);
        connect(menu->addAction(category), &QAction::triggered, this, [this, category] {
            // The test has to be here, because the lambda handed to runAction is never empty
            // itself. Without it, an unset callback would throw inside the lambda and be reported
            // as an error instead of doing nothing.
            if (m_actions.chart)
                runAction([this, category] { m_actions.chart(category); });
        });
    }
    menu->addSeparator();

    QMenu *singers = menu->addMenu(QStringLiteral("歌手与专辑"));
    // Takes no category, unlike the items below the separator, which each pass their own caption.
    addCommand(singers, QStringLiteral("当前页面"), &MainWindowActions::showSingerAlbum);
    singers->addSeparator();
    for (const QString &category : singerCategories()) {
        // category is captured by value, since the loop variable is gone by the time an item is
        // chosen.
        connect(singers->addAction(category), &QAction::triggered, this, [this, category] {
            if (m_actions.singerAlbum)
                runAction([this, category] { m_actions.singerAlbum(category); });
        });
    }
}

void MainWindowMenus::fillWindowsMenu(QMenu *menu)
{
    addCommand(menu, QStringLiteral("点歌列表"), &MainWindowActions::showPlaylist);
    addCommand(menu, QStringLiteral("候选地址"), &MainWindowActions::showCandidates);
    addCommand(menu, QStringLiteral("同步歌词"), &MainWindowActions::showLyrics);
    menu->addSeparator();
    addCommand(menu, QStringLiteral("历史记录"), &MainWindowActions::showHistory);
    menu->addSeparator();
    addCommand(menu, QStringLiteral("网络广播电台"), &MainWindowActions::netRadio);
}

void MainWindowMenus::fillUpdateMenu(QMenu *menu)
{
    addCommand(menu, QStringLiteral("使用帮助"), &MainWindowActions::help);
    menu->addSeparator();
    addCommand(menu, QStringLiteral("在线升级"), &MainWindowActions::update);
    QMenu *home = menu->addMenu(QStringLiteral("主页"));
    const QStringList homes = {QStringLiteral("地址一（主）"), QStringLiteral("地址二"),
                               QStringLiteral("地址三")};
    for (int i = 0; i < homes.size(); ++i) {
        // The callback counts from 1: the first item, i = 0, passes 1 and the third, i = 2, passes
        // 3.
        const int which = i + 1;
        connect(home->addAction(homes.at(i)), &QAction::triggered, this, [this, which] {
            if (m_actions.homePage)
                runAction([this, which] { m_actions.homePage(which); });
        });
    }
    addCommand(menu, QStringLiteral("留言板/错误报告"), &MainWindowActions::guestBook);
    addCommand(menu, QStringLiteral("关于"), &MainWindowActions::about);
}

// Many entries repeat the menu bar's under the same or a shorter caption. They are separate
// actions bound to the same callbacks, so a command changed in the actions struct changes in both
// places.
void MainWindowMenus::fillTrayMenu()
{
    QMenu *menu = m_trayMenu;
    addSignal(menu, QStringLiteral("显示主界面"), &MainWindowMenus::showMainWindowChosen);

    QMenu *open = menu->addMenu(QStringLiteral("打开"));
    addCommand(open, QStringLiteral("点歌单"), &MainWindowActions::openPlaylistFile);
    addCommand(open, QStringLiteral("本地音乐"), &MainWindowActions::openMusicFiles);

    QMenu *windows = menu->addMenu(QStringLiteral("功能窗口"));
    addCommand(windows, QStringLiteral("点歌列表"), &MainWindowActions::showPlaylist);
    addCommand(windows, QStringLiteral("候选地址"), &MainWindowActions::showCandidates);
    addCommand(windows, QStringLiteral("同步歌词"), &MainWindowActions::showLyrics);
    addCommand(windows, QStringLiteral("历史记录"), &MainWindowActions::showHistory);
    addCommand(windows, QStringLiteral("歌手与专辑"), &MainWindowActions::showSingerAlbum);
    addCommand(windows, QStringLiteral("网络广播电台"), &MainWindowActions::netRadio);

    addCheck(menu, QStringLiteral("状态悬浮窗"), &MainWindowActions::toggleStatusWindow,
             &Options::statusWindow);
    menu->addSeparator();
    // The menu bar has no item for this option; a change made elsewhere reaches this mark through
    // Options::changed.
    addCheck(menu, QStringLiteral("单曲重复"), &MainWindowActions::repeat, &Options::repeatSong);
    menu->addSeparator();
    addCommand(menu, QStringLiteral("播放"), &MainWindowActions::play);
    addCommand(menu, QStringLiteral("暂停"), &MainWindowActions::pause);
    addCommand(menu, QStringLiteral("停止"), &MainWindowActions::stop);
    addCommand(menu, QStringLiteral("上一首"), &MainWindowActions::previous);
    addCommand(menu, QStringLiteral("下一首"), &MainWindowActions::next);
    menu->addSeparator();
    addCommand(menu, QStringLiteral("换址重试"), &MainWindowActions::addressSwitch);
    menu->addSeparator();
    // Emits the same signal as the item in the file menu, so one connection handles leaving from
    // either place.
    addSignal(menu, QStringLiteral("退出"), &MainWindowMenus::exitChosen);
}
