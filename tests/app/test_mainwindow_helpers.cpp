#include "test_mainwindow_helpers.h"

#include "core/errorreport.h"

#include <QApplication>
#include <QKeyEvent>

MainWindowFixture::MainWindowFixture()
{
    // Closing a test window must not end the test program's event loops.
    QApplication::setQuitOnLastWindowClosed(false);
    window = std::make_unique<MainWindow>(panel, options);
    QObject::connect(window.get(), &MainWindow::closing, [this] { ++closings; });
}

void MainWindowFixture::recordAll()
{
    MainWindowActions &a = window->actions();
    const auto record = [this](const char *name) {
        return [this, name] { calls << QString::fromLatin1(name); };
    };
    const auto recordText = [this](const char *name) {
        return [this, name](const QString &text) {
            calls << QString::fromLatin1(name) + QLatin1Char('=') + text;
        };
    };
    const auto recordNumber = [this](const char *name) {
        return [this, name](int value) {
            calls << QString::fromLatin1(name) + QLatin1Char('=') + QString::number(value);
        };
    };
    a.request = record("request");
    a.searchOnly = record("searchOnly");
    a.download = record("download");
    a.requestTextEdited = recordText("requestTextEdited");
    a.mediaTypeChosen = recordText("mediaTypeChosen");
    a.previous = record("previous");
    a.play = record("play");
    a.pause = record("pause");
    a.stop = record("stop");
    a.next = record("next");
    a.openMusicFiles = record("openMusicFiles");
    a.addressSwitch = record("addressSwitch");
    a.repeat = record("repeat");
    a.positionChanged = recordNumber("positionChanged");
    a.volumeChanged = recordNumber("volumeChanged");
    a.openPlaylistFile = record("openPlaylistFile");
    a.songInfo = record("songInfo");
    a.playInOrder = record("playInOrder");
    a.reset = record("reset");
    a.clearRequestHistory = record("clearRequestHistory");
    a.togglePlaylistMode = record("togglePlaylistMode");
    a.toggleConnectTimeout = record("toggleConnectTimeout");
    a.toggleBufferTimeout = record("toggleBufferTimeout");
    a.toggleNextWhenNotFound = record("toggleNextWhenNotFound");
    a.toggleNextAtListEnd = record("toggleNextAtListEnd");
    a.toggleValidityCheck = record("toggleValidityCheck");
    a.chooseSkin = record("chooseSkin");
    a.chart = recordText("chart");
    a.singerAlbum = recordText("singerAlbum");
    a.showSingerAlbum = record("showSingerAlbum");
    a.showPlaylist = record("showPlaylist");
    a.showCandidates = record("showCandidates");
    a.showLyrics = record("showLyrics");
    a.showHistory = record("showHistory");
    a.netRadio = record("netRadio");
    a.help = record("help");
    a.update = record("update");
    a.homePage = recordNumber("homePage");
    a.guestBook = record("guestBook");
    a.about = record("about");
    a.toggleStatusWindow = record("toggleStatusWindow");
    a.showStatusWindow = record("showStatusWindow");
}

QAction *findAction(const QList<QAction *> &top, const QString &path)
{
    const QStringList parts = path.split(QLatin1Char('|'));
    QList<QAction *> level = top;
    QAction *found = nullptr;
    for (const QString &caption : parts) {
        found = nullptr;
        for (QAction *action : level) {
            if (!action->isSeparator() && action->text() == caption) {
                found = action;
                break;
            }
        }
        if (!found)
            return nullptr;
        level = found->menu() ? found->menu()->actions() : QList<QAction *>();
    }
    return found;
}

QAction *menuBarAction(MainWindow &window, const QString &path)
{
    return findAction(window.menuBar()->actions(), path);
}

QAction *trayAction(MainWindow &window, const QString &path)
{
    return findAction(window.trayMenu()->actions(), path);
}

QStringList describeMenu(const QMenu *menu, const QString &indent)
{
    QStringList lines;
    for (const QAction *action : menu->actions()) {
        if (action->isSeparator()) {
            lines << indent + QLatin1Char('-');
            continue;
        }
        QString line = indent;
        if (action->isCheckable())
            line += action->isChecked() ? QStringLiteral("[x] ") : QStringLiteral("[ ] ");
        line += action->text();
        if (!action->isEnabled())
            line += QStringLiteral(" (disabled)");
        if (action->menu()) {
            lines << line + QStringLiteral(" >");
            lines << describeMenu(action->menu(), indent + QStringLiteral("  "));
        } else {
            lines << line;
        }
    }
    return lines;
}

void typeText(QWidget *target, const QString &text)
{
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(target, &release);
    }
}

void pressReturn(QWidget *target)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QApplication::sendEvent(target, &release);
}
