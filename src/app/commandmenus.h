#pragma once

#include "app/commandmap.h"
#include "core/options.h"

#include <QObject>
#include <QStringList>

#include <utility>
#include <vector>

class QAction;
class QKeySequence;
class QMenu;
class QMenuBar;

// Fills the main window's menu bar and the tray menu with items that run
// commands of the command map. Checkable items never keep a state of their
// own: each shows its option, follows Options::changed and, when chosen, runs
// ToggleOption with its option. The object lives as long as the menus it filled.
class CommandMenus : public QObject
{
    Q_OBJECT
public:
    // commands and options must outlive the menus.
    CommandMenus(CommandMap &commands, const Options &options, QObject *parent = nullptr);

    // The menu bar's menus carry mnemonics (Alt+F opens "文件") and the
    // common shortcuts stand beside their items (Ctrl+O, Ctrl+Q, Space,
    // Alt+Left/Right, Ctrl+L, Ctrl+H, F1); they work while the main window is
    // active.
    void fillMenuBar(QMenuBar *bar);
    void fillTrayMenu(QMenu *menu);

    // The disabled item "当前皮肤" under "换肤设置" (after fillMenuBar()).
    void setSkinCaption(const QString &caption);
    QString skinCaption() const;

    // The chart categories of the "排行榜" menu and the singer categories of its
    // "歌手与专辑" submenu, in menu order; these captions are the arguments of
    // the Chart and SingerAlbum commands.
    static QStringList chartCategories();
    static QStringList singerCategories();

private:
    using Command = CommandMap::Command;

    QAction *addCommand(QMenu *menu, const QString &caption, Command command,
                        const QVariant &argument = {});
    // An item whose shortcut is shown beside it; pressing the keys runs
    // keyCommand, choosing the item runs command.
    QAction *addKeyedCommand(QMenu *menu, const QString &caption, Command command,
                             const QKeySequence &keys, Command keyCommand);
    QAction *addOption(QMenu *menu, Options::Option option);
    void showOption(Options::Option option, bool on);

    void fillFileMenu(QMenu *menu);
    void fillPlayMenu(QMenu *menu);
    void fillOptionsMenu(QMenu *menu);
    void fillChartMenu(QMenu *menu);
    void fillWindowsMenu(QMenu *menu);
    void fillUpdateMenu(QMenu *menu);

    CommandMap &m_commands;
    const Options &m_options;
    QAction *m_skinCaption = nullptr;
    std::vector<std::pair<QAction *, Options::Option>> m_checks;
};
