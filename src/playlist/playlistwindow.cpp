/*
 * Builds the playlist's window, hands its buttons, menus and grid gestures to the actions and the
 * sequencer, and keeps the window docked under the main one. Commands run through m_errors.run();
 * the model's signals come back to fill the title box and the loop check mark. Docking goes from
 * showEvent() or eventFilter() to dock(), which places the window and starts a timer; settle()
 * then corrects the place for a short while. A move after that time makes moveEvent() end the
 * following, and the next show by the program resumes it.
 */
#include "playlist/playlistwindow.h"

#include "core/errorsink.h"
#include "playlist/playlistactions.h"
#include "playlist/playlistmodel.h"
#include "playlist/sequencer.h"
#include "widgets/textgridview.h"
#include "widgets/windowutil.h"

#include <QHBoxLayout>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMoveEvent>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>

namespace {

constexpr int ClientHeight = 177;
constexpr int RowHeight = 17;
// How long after docking a move is still taken for the frames settling.
constexpr int SettleMilliseconds = 600;
constexpr int SettleCheckMilliseconds = 40;

QAction *addItem(QMenu *menu, const char *name, const QString &caption)
{
    QAction *action = menu->addAction(caption);
    action->setObjectName(QLatin1String(name));
    return action;
}

void addSeparator(QMenu *menu, const char *name)
{
    menu->addSeparator()->setObjectName(QLatin1String(name));
}

} // namespace

PlaylistWindow::PlaylistWindow(PlaylistModel &playlist, PlaylistActions &actions,
                               Sequencer &sequencer, ErrorSink &errors, QWidget *dockTo,
                               QWidget *parent)
    : QWidget(parent, WindowUtil::fixedWindowFlags()),
      m_playlist(playlist),
      m_actions(actions),
      m_sequencer(sequencer),
      m_errors(errors),
      m_dockTo(dockTo)
{
    // Only closing the main window ends the program.
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowTitle(QStringLiteral("点歌列表"));
    setObjectName(QStringLiteral("frmlist"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    auto *bar = new QMenuBar(this);
    buildMenus(bar);
    layout->setMenuBar(bar);
    m_menuHeight = bar->sizeHint().height();

    m_grid = new TextGridView(&playlist, this);
    m_grid->setObjectName(QStringLiteral("SGS"));
    m_grid->setAccessibleName(QStringLiteral("点歌列表"));
    m_grid->setRowHeight(RowHeight);
    m_grid->setContextMenuPolicy(Qt::CustomContextMenu);
    layout->addWidget(m_grid, 1);

    auto *row = new QHBoxLayout;
    row->setContentsMargins(2, 0, 2, 2);
    row->setSpacing(2);
    m_edit = new QLineEdit(QStringLiteral("请输入歌名"), this);
    m_edit->setObjectName(QStringLiteral("edtadd"));
    m_edit->setAccessibleName(QStringLiteral("歌名"));
    row->addWidget(m_edit, 1);
    // Each click handler holds its own copy of command, so the command outlives this local lambda
    // and the constructor. As for the width, a caption 56 pixels wide gives a button of 56 + 16 =
    // 72.
    const auto addButton = [this, row](const char *name, const QString &caption,
                                       std::function<void()> command) {
        auto *button = new QPushButton(caption, this);
        button->setObjectName(QLatin1String(name));
        button->setAccessibleName(caption);
        button->setAutoDefault(false);
        // Buttons keep the width of their captions; the title box takes the rest.
        button->setFixedWidth(button->fontMetrics().horizontalAdvance(caption) + 16);
        connect(button, &QPushButton::clicked, this, [this, command] { m_errors.run(command); });
        row->addWidget(button);
    };
    addButton("btnadd", QStringLiteral("添加"), [this] { m_actions.addSong(m_edit->text()); });
    addButton("BitBtn6", QStringLiteral("修改"),
              [this] { m_actions.renameSelectedSong(m_edit->text()); });
    addButton("BitBtn7", QStringLiteral("删除"), [this] { m_actions.deleteSelectedSong(); });
    addButton("BitBtn1", QStringLiteral("删除地址"),
              [this] { m_actions.forgetSelectedAddress(); });
    addButton("btnplay", QStringLiteral("顺序播放"), [this] { m_sequencer.playInOrder(); });
    layout->addLayout(row);

    m_popup = new QMenu(this);
    m_popup->setObjectName(QStringLiteral("PopupMenu"));
    addCommand(m_popup, "N6", QStringLiteral("新搜索选中歌曲"),
               [this] { m_sequencer.searchSelectedSong(); });
    // The grid is a scroll area, so pos counts from its viewport and must be mapped from there,
    // not from the corner of the grid or the window.
    connect(m_grid, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        m_popup->popup(m_grid->viewport()->mapToGlobal(pos));
    });

    // Enter adds the song as the add button does, but also empties the box. The clearing comes
    // last, so it also wipes a title that a change of the selected row put there meanwhile.
    connect(m_edit, &QLineEdit::returnPressed, this, [this] {
        m_errors.run([this] { m_actions.addSong(m_edit->text()); });
        m_edit->clear();
    });
    connect(m_grid, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &index) {
        const int row = index.row();
        m_errors.run([this, row] { m_sequencer.playRow(row); });
    });
    // setText() replaces whatever stands in the box, so text typed but not yet used is lost when
    // another row is selected.
    connect(&playlist, &PlaylistModel::selectedRowChanged, this,
            [this](int row) { m_edit->setText(m_playlist.title(row)); });
    // On a window already visible show() sends no show event, so a list the user moved away stays
    // where it is and is only raised.
    connect(&actions, &PlaylistActions::showRequested, this, [this] {
        show();
        raise();
    });

    const int width = m_dockTo ? m_dockTo->width() : 400;
    setFixedSize(width, m_menuHeight + ClientHeight);
    m_settleTimer = new QTimer(this);
    m_settleTimer->setInterval(SettleCheckMilliseconds);
    connect(m_settleTimer, &QTimer::timeout, this, &PlaylistWindow::settle);
    if (m_dockTo)
        m_dockTo->installEventFilter(this);
}

QAction *PlaylistWindow::addCommand(QMenu *menu, const char *name, const QString &caption,
                                    std::function<void()> command)
{
    QAction *action = addItem(menu, name, caption);
    connect(action, &QAction::triggered, this,
            [this, command = std::move(command)] { m_errors.run(command); });
    return action;
}

void PlaylistWindow::buildMenus(QMenuBar *bar)
{
    QMenu *file = bar->addMenu(QStringLiteral("文件"));
    file->setObjectName(QStringLiteral("menuFile"));
    addCommand(file, "miopenlist", QStringLiteral("打开点歌单"),
               [this] { m_actions.openPlaylistFile(); })
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
    addCommand(file, "N10", QStringLiteral("保存点歌单"), [this] { m_actions.savePlaylistFile(); })
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    addSeparator(file, "N8");
    addCommand(file, "miopenfile", QStringLiteral("打开音乐文件"),
               [this] { m_actions.openMusicFiles(); });

    QMenu *list = bar->addMenu(QStringLiteral("清单"));
    list->setObjectName(QStringLiteral("menuList"));
    addCommand(list, "midel", QStringLiteral("删除当前点歌单"), [this] { m_actions.clearPlaylist(); });
    QAction *restore = addItem(list, "mirestore", QStringLiteral("恢复上一个点歌列表"));
    connect(restore, &QAction::triggered, this,
            [this] { m_errors.run([this] { m_actions.restoreReplacedList(); }); });
    // Enabled while an import's replaced list is kept.
    const auto follow = [this, restore] {
        restore->setEnabled(!m_actions.replacedList().isEmpty());
    };
    follow();
    PlaylistModel &replaced = m_actions.replacedList();
    connect(&replaced, &QAbstractItemModel::dataChanged, restore, follow);
    connect(&replaced, &QAbstractItemModel::modelReset, restore, follow);
    connect(&replaced, &QAbstractItemModel::rowsRemoved, restore, follow);
    addCommand(list, "N14", QStringLiteral("清除歌曲的记忆地址"),
               [this] { m_actions.clearRememberedAddresses(); });
    addSeparator(list, "N4");
    addCommand(list, "N15", QStringLiteral("只显示点播到的歌曲"),
               [this] { m_actions.removeUnfoundSongs(); });
    m_batchDownload = addItem(list, "N5", QStringLiteral("批量下载点到的歌曲"));

    QMenu *control = bar->addMenu(QStringLiteral("控制"));
    control->setObjectName(QStringLiteral("menuControl"));
    addCommand(control, "N9", QStringLiteral("顺序播放"), [this] { m_sequencer.playInOrder(); });
    addSeparator(control, "N7");
    QAction *loop = addItem(control, "milistloop", QStringLiteral("列表循环播放"));
    loop->setCheckable(true);
    loop->setChecked(m_playlist.listLoop());
    // These two connections form a circle that ends by itself: a click sends toggled,
    // setListLoop() stores the value and emits listLoopChanged, and setChecked() with the state
    // the action already has emits nothing. The start value is set before they exist, so it is not
    // sent back to the model.
    connect(loop, &QAction::toggled, &m_playlist, &PlaylistModel::setListLoop);
    connect(&m_playlist, &PlaylistModel::listLoopChanged, loop, &QAction::setChecked);
}

void PlaylistWindow::showEvent(QShowEvent *event)
{
    // A spontaneous show comes from the window system, such as a restore from minimised, and
    // leaves the window where it is. A show by the program docks it again, even if the user had
    // moved it away.
    if (!event->spontaneous()) {
        m_followsDock = true;
        dock();
    }
    QWidget::showEvent(event);
}

bool PlaylistWindow::eventFilter(QObject *watched, QEvent *event)
{
    // The main window's frame is known only once the window manager has framed
    // it, which it reports as a move or a resize of the window.
    if (watched == m_dockTo && m_followsDock && isVisible()
        && (event->type() == QEvent::Move || event->type() == QEvent::Resize
            || event->type() == QEvent::Show))
        dock();
    return QWidget::eventFilter(watched, event);
}

void PlaylistWindow::moveEvent(QMoveEvent *event)
{
    QWidget::moveEvent(event);
    // A move counts as the user's only once the settle timer has stopped and the frame stands
    // elsewhere than m_dockedAt. Until then the window manager may be the one moving the window,
    // and settle() puts it back.
    if (!m_dockTo || !m_followsDock || !isVisible() || m_settleTimer->isActive()
        || frameGeometry().topLeft() == m_dockedAt)
        return;
    m_followsDock = false; // the user moved it away
}

void PlaylistWindow::settle()
{
    // Checks come every 40 ms until 600 ms have passed since dock(), about 15 in all. The
    // correction below calls place() and not dock(), which would restart the clock and could keep
    // the checks going for as long as the positions differ.
    if (!isVisible() || m_sinceDock.elapsed() > SettleMilliseconds) {
        m_settleTimer->stop();
        return;
    }
    // The window manager frames both windows after they are shown and may
    // place them on its own; until the frames have settled, the playlist goes
    // back below the main window's frame as it is now.
    const QRect main = WindowUtil::expectedFrame(m_dockTo);
    if (frameGeometry().topLeft() != m_dockedAt
        || m_dockedAt != QPoint(main.left(), main.bottom() + 1))
        place();
}

void PlaylistWindow::dock()
{
    // Each call restarts the clock, so while the main window is being dragged the settling time
    // runs from its last move.
    m_sinceDock.start();
    m_settleTimer->start();
    place();
}

void PlaylistWindow::place()
{
    if (!m_dockTo)
        return;
    const QRect main = WindowUtil::expectedFrame(m_dockTo);
    setFixedWidth(m_dockTo->width());
    // QRect::bottom() is top + height - 1, hence the + 1: a main frame with top 50 and height 400
    // has bottom 449, and the point asked for is at 450. The returned point is kept because
    // moveEvent() and settle() compare the frame with it.
    m_dockedAt = WindowUtil::placeOnScreen(this, QPoint(main.left(), main.bottom() + 1));
}
