#pragma once

#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>

#include <functional>

class ErrorSink;
class PlaylistActions;
class PlaylistModel;
class QAction;
class QLineEdit;
class QMenu;
class QMenuBar;
class QTimer;
class Sequencer;
class TextGridView;

// "点歌列表": the playlist grid, the title box with its buttons, the menu bar
// and the grid's popup menu. It draws the model and forwards every command to
// PlaylistActions or Sequencer; a failing command goes to the error sink.
// Each time it is shown it moves directly below dockTo (when given), frame to
// frame, and takes its width; while the user has not moved it away it follows
// dockTo's moves and the settling of dockTo's frame. It never leaves the
// screen. Closing it only hides it.
class PlaylistWindow : public QWidget
{
    Q_OBJECT
public:
    PlaylistWindow(PlaylistModel &playlist, PlaylistActions &actions, Sequencer &sequencer,
                   ErrorSink &errors, QWidget *dockTo = nullptr, QWidget *parent = nullptr);

    // "批量下载点到的歌曲": present in the menu; whoever downloads the list connects it.
    QAction *batchDownloadAction() const { return m_batchDownload; }
    TextGridView *gridView() const { return m_grid; }

    // Whether it still follows dockTo; the user's move of it ends that until
    // it is shown again.
    bool followsDock() const { return m_followsDock; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void buildMenus(QMenuBar *bar);
    // An item of menu whose command runs through the error sink.
    QAction *addCommand(QMenu *menu, const char *name, const QString &caption,
                    std::function<void()> command);
    // Docks below dockTo and starts a new settling time.
    void dock();
    void place();
    void settle();

    PlaylistModel &m_playlist;
    PlaylistActions &m_actions;
    Sequencer &m_sequencer;
    ErrorSink &m_errors;
    QPointer<QWidget> m_dockTo;
    TextGridView *m_grid = nullptr;
    QLineEdit *m_edit = nullptr;
    QMenu *m_popup = nullptr;
    QAction *m_batchDownload = nullptr;
    int m_menuHeight = 0;
    bool m_followsDock = true;
    QPoint m_dockedAt;
    // Moves soon after a dock are the window manager settling the frames.
    QElapsedTimer m_sinceDock;
    QTimer *m_settleTimer = nullptr;
};
