#pragma once

#include <QMainWindow>
#include <QString>

class CommandMap;
class CommandMenus;
class MainPanel;
class MainWindowControls;
class Options;

// Tunvale's main window "Tunvale Orlisk": a fixed 387 × 111 control panel with
// the menu bar above it. It draws MainPanel and Options and gives every
// command through the command map; it does nothing of its own beyond showing
// itself and telling when it is minimised or closed.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    // panel, options and commands must outlive the window.
    MainWindow(MainPanel &panel, const Options &options, CommandMap &commands,
               QWidget *parent = nullptr);
    ~MainWindow() override;

    // The caption of the disabled item "当前皮肤".
    void setSkinCaption(const QString &caption);
    QString skinCaption() const;

    // Shows value's media-type button as chosen ("a", "mp3", "wma", "rm")
    // without running its command; any other value leaves the choice as it is.
    void showMediaType(const QString &value);
    QString shownMediaType() const;

    // "显示主界面": restored from minimised or hidden to normal, visible,
    // raised and active.
    void showMainWindow();

    // The text the task bar shows for Tunvale (MainPanel::applicationTitle).
    QString applicationTitle() const;

signals:
    // The window became minimised (by its button or by code), delivered once
    // the minimise has settled, so the receiver may hide it.
    void minimized();
    // Emitted once, from the first close event, whoever closes the window. The
    // receiver runs the closing sequence and ends the program.
    void closing();

protected:
    void changeEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    MainWindowControls *m_controls = nullptr;
    CommandMenus *m_menus = nullptr;
    bool m_closing = false;
};
