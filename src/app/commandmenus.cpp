#include "app/commandmenus.h"

#include <QAction>
#include <QEvent>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

#include <functional>

using Command = CommandMap::Command;

namespace {

// A menu item whose shortcut does something else than choosing it does: the
// "播放" item plays, its Space pauses what plays.
class KeyedAction final : public QAction
{
public:
    KeyedAction(const QString &caption, std::function<void()> onKeys, QObject *parent)
        : QAction(caption, parent), m_onKeys(std::move(onKeys))
    {
    }

protected:
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::Shortcut) {
            m_onKeys();
            return true;
        }
        return QAction::event(event);
    }

private:
    std::function<void()> m_onKeys;
};

} // namespace

CommandMenus::CommandMenus(CommandMap &commands, const Options &options, QObject *parent)
    : QObject(parent), m_commands(commands), m_options(options)
{
    connect(&m_options, &Options::changed, this, &CommandMenus::showOption);
}

QStringList CommandMenus::chartCategories()
{
    return {QStringLiteral("最新流行"), QStringLiteral("怀旧经典"), QStringLiteral("民歌时尚"),
            QStringLiteral("校园民谣"), QStringLiteral("摇滚前线"), QStringLiteral("影视金曲")};
}

QStringList CommandMenus::singerCategories()
{
    return {QStringLiteral("华人男歌手"), QStringLiteral("华人女歌手"),
            QStringLiteral("华人乐队组合"), QStringLiteral("日韩男歌手"),
            QStringLiteral("日韩女歌手"), QStringLiteral("日韩音乐组合"),
            QStringLiteral("欧美音乐")};
}

QAction *CommandMenus::addCommand(QMenu *menu, const QString &caption, Command command,
                                  const QVariant &argument)
{
    QAction *action = menu->addAction(caption);
    connect(action, &QAction::triggered, this,
            [this, command, argument] { m_commands.run(command, argument); });
    return action;
}

QAction *CommandMenus::addKeyedCommand(QMenu *menu, const QString &caption, Command command,
                                       const QKeySequence &keys, Command keyCommand)
{
    auto *action = new KeyedAction(
        caption, [this, keyCommand] { m_commands.run(keyCommand); }, menu);
    action->setShortcut(keys);
    menu->addAction(action);
    connect(action, &QAction::triggered, this, [this, command] { m_commands.run(command); });
    return action;
}

QAction *CommandMenus::addOption(QMenu *menu, Options::Option option)
{
    QAction *action = menu->addAction(Options::caption(option));
    action->setCheckable(true);
    action->setChecked(m_options.isOn(option));
    m_checks.emplace_back(action, option);
    connect(action, &QAction::triggered, this, [this, action, option] {
        m_commands.run(Command::ToggleOption, QVariant::fromValue(option));
        // Qt flipped the mark on its own; the option decides what it shows.
        action->setChecked(m_options.isOn(option));
    });
    return action;
}

void CommandMenus::showOption(Options::Option option, bool on)
{
    for (const auto &[action, shown] : m_checks) {
        if (shown == option)
            action->setChecked(on);
    }
}

void CommandMenus::setSkinCaption(const QString &caption)
{
    if (m_skinCaption)
        m_skinCaption->setText(caption);
}

QString CommandMenus::skinCaption() const
{
    return m_skinCaption ? m_skinCaption->text() : QString();
}

void CommandMenus::fillMenuBar(QMenuBar *bar)
{
    fillFileMenu(bar->addMenu(QStringLiteral("文件(&F)")));
    fillPlayMenu(bar->addMenu(QStringLiteral("播放(&P)")));
    fillOptionsMenu(bar->addMenu(QStringLiteral("选项(&O)")));
    fillChartMenu(bar->addMenu(QStringLiteral("排行榜(&C)")));
    fillWindowsMenu(bar->addMenu(QStringLiteral("功能窗口(&W)")));
    fillUpdateMenu(bar->addMenu(QStringLiteral("升级(&H)")));
}

void CommandMenus::fillFileMenu(QMenu *menu)
{
    addCommand(menu, QStringLiteral("打开音乐文件"), Command::OpenMusicFiles);
    addCommand(menu, QStringLiteral("打开点歌单"), Command::OpenPlaylistFile)
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    menu->addSeparator();
    addCommand(menu, QStringLiteral("歌曲详细信息"), Command::ShowSongInfo);
    menu->addSeparator();
    addCommand(menu, QStringLiteral("退出"), Command::Exit)
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
}

void CommandMenus::fillPlayMenu(QMenu *menu)
{
    // Space outside text boxes: the line edits take a blank before any shortcut.
    addKeyedCommand(menu, QStringLiteral("播放"), Command::Play, QKeySequence(Qt::Key_Space),
                    Command::PlayPause);
    addCommand(menu, QStringLiteral("暂停"), Command::Pause);
    addCommand(menu, QStringLiteral("停止"), Command::Stop);
    addCommand(menu, QStringLiteral("上一首"), Command::Previous)
        ->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Left));
    addCommand(menu, QStringLiteral("下一首"), Command::Next)
        ->setShortcut(QKeySequence(Qt::ALT | Qt::Key_Right));
    addCommand(menu, QStringLiteral("换址重试"), Command::AddressSwitch);
    menu->addSeparator();
    addCommand(menu, QStringLiteral("列表顺序播放"), Command::PlayInOrder);
}

void CommandMenus::fillOptionsMenu(QMenu *menu)
{
    addCommand(menu, QStringLiteral("点歌进程复位"), Command::Reset);
    addCommand(menu, QStringLiteral("清除点歌栏历史记录"), Command::ClearRequestHistory);
    menu->addSeparator();
    addOption(menu, Options::PlaylistMode);

    QMenu *address = menu->addMenu(QStringLiteral("换址设置"));
    addOption(address, Options::ConnectTimeout);
    addOption(address, Options::BufferTimeout);

    QMenu *song = menu->addMenu(QStringLiteral("换曲设置(点歌单模式)"));
    addOption(song, Options::NextSongWhenNotFound);
    addOption(song, Options::NextSongAtListEnd);

    addOption(menu, Options::ValidityCheck);
    addCommand(menu, QStringLiteral("音乐来源..."), Command::ChooseMusicSources);
    menu->addSeparator();

    QMenu *skin = menu->addMenu(QStringLiteral("换肤设置"));
    m_skinCaption = skin->addAction(QStringLiteral("当前皮肤"));
    m_skinCaption->setEnabled(false);
    skin->addSeparator();
    addCommand(skin, QStringLiteral("选择皮肤..."), Command::ChooseSkin);
    addCommand(menu, QStringLiteral("音乐文件夹..."), Command::ChooseMusicFolder);
    addCommand(menu, QStringLiteral("声音输出..."), Command::ChooseSoundOutput);
    menu->addSeparator();

    addOption(menu, Options::MinimizeToTray);
    menu->addSeparator();
    addOption(menu, Options::SongNotifications);
    addOption(menu, Options::ResumeAtStart);
}

void CommandMenus::fillChartMenu(QMenu *menu)
{
    const QStringList charts = chartCategories();
    for (int i = 0; i < charts.size(); ++i) {
        if (i == 1)
            menu->addSeparator();
        addCommand(menu, charts.at(i), Command::Chart, charts.at(i));
    }
    menu->addSeparator();

    QMenu *singers = menu->addMenu(QStringLiteral("歌手与专辑"));
    addCommand(singers, QStringLiteral("当前页面"), Command::ShowSingerAlbum);
    singers->addSeparator();
    for (const QString &category : singerCategories())
        addCommand(singers, category, Command::SingerAlbum, category);
}

void CommandMenus::fillWindowsMenu(QMenu *menu)
{
    addCommand(menu, QStringLiteral("点歌列表"), Command::ShowPlaylist)
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
    addCommand(menu, QStringLiteral("候选地址"), Command::ShowCandidates);
    addCommand(menu, QStringLiteral("同步歌词"), Command::ShowLyrics);
    addOption(menu, Options::DesktopLyric);
    menu->addSeparator();
    addCommand(menu, QStringLiteral("历史记录"), Command::ShowHistory)
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    menu->addSeparator();
    addCommand(menu, QStringLiteral("网络广播电台"), Command::NetRadio);
}

void CommandMenus::fillUpdateMenu(QMenu *menu)
{
    addCommand(menu, QStringLiteral("使用帮助"), Command::Help)
        ->setShortcut(QKeySequence(Qt::Key_F1));
    menu->addSeparator();
    addCommand(menu, QStringLiteral("在线升级"), Command::Update);
    QMenu *home = menu->addMenu(QStringLiteral("主页"));
    const QStringList homes = {QStringLiteral("地址一（主）"), QStringLiteral("地址二"),
                               QStringLiteral("地址三")};
    for (int i = 0; i < homes.size(); ++i)
        addCommand(home, homes.at(i), Command::HomePage, i + 1);
    addCommand(menu, QStringLiteral("留言板/错误报告"), Command::GuestBook);
    addCommand(menu, QStringLiteral("关于"), Command::About);
}

void CommandMenus::fillTrayMenu(QMenu *menu)
{
    addCommand(menu, QStringLiteral("显示主界面"), Command::ShowMainWindow);

    QMenu *open = menu->addMenu(QStringLiteral("打开"));
    addCommand(open, QStringLiteral("点歌单"), Command::OpenPlaylistFile);
    addCommand(open, QStringLiteral("本地音乐"), Command::OpenMusicFiles);

    QMenu *windows = menu->addMenu(QStringLiteral("功能窗口"));
    addCommand(windows, QStringLiteral("点歌列表"), Command::ShowPlaylist);
    addCommand(windows, QStringLiteral("候选地址"), Command::ShowCandidates);
    addCommand(windows, QStringLiteral("同步歌词"), Command::ShowLyrics);
    addOption(windows, Options::DesktopLyric);
    addOption(windows, Options::DesktopLyricLocked);
    addCommand(windows, QStringLiteral("历史记录"), Command::ShowHistory);
    addCommand(windows, QStringLiteral("歌手与专辑"), Command::ShowSingerAlbum);
    addCommand(windows, QStringLiteral("网络广播电台"), Command::NetRadio);

    addOption(menu, Options::StatusWindow);
    menu->addSeparator();
    addOption(menu, Options::RepeatSong);
    menu->addSeparator();
    addCommand(menu, QStringLiteral("播放"), Command::Play);
    addCommand(menu, QStringLiteral("暂停"), Command::Pause);
    addCommand(menu, QStringLiteral("停止"), Command::Stop);
    addCommand(menu, QStringLiteral("上一首"), Command::Previous);
    addCommand(menu, QStringLiteral("下一首"), Command::Next);
    menu->addSeparator();
    addCommand(menu, QStringLiteral("换址重试"), Command::AddressSwitch);
    menu->addSeparator();
    addCommand(menu, QStringLiteral("退出"), Command::Exit);
}
