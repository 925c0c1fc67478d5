#include "app/application.h"
#include "app/commandline.h"
#include "app/fontconfigreader.h"
#include "app/mainwindow.h"
#include "app/playerprobe.h"
#include "app/qttranslation.h"
#include "app/singleinstance.h"
#include "app/sitekeeper.h"
#include "app/unixsignals.h"
#include "core/trace.h"
#include "hosted/pageloader.h"
#include "widgets/windowutil.h"

#include <QApplication>
#include <QDir>
#include <QMessageBox>
#include <QScopeGuard>
#include <QTimer>
#include <QWidget>

#include <clocale>
#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

QtMessageHandler g_qtHandler = nullptr;

// Qt ends the process with abort() when no platform plugin can start (no
// display, none reachable): said here in words, with a plain failure status.
void refuseWithoutDisplay(QtMsgType type, const QMessageLogContext &context,
                          const QString &text)
{
    if (type == QtFatalMsg && text.contains(QLatin1String("platform plugin"))) {
        std::fputs("Tunvale需要图形显示才能运行：找不到可用的显示"
                   " (Tunvale needs a graphical display; set DISPLAY or WAYLAND_DISPLAY)\n",
                   stderr);
        ::_exit(1);
    }
    if (g_qtHandler)
        g_qtHandler(type, context, text);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
}

} // namespace

int main(int argc, char **argv)
{
    // The player check that Tunvale runs at start in a child process of its
    // own: no window, no Qt application.
    if (PlayerProbe::isChild(argc, argv))
        return PlayerProbe::runInChild();

    // A file size limit makes a save fail and be said, like a full disk,
    // rather than end Tunvale with the save half done.
    std::signal(SIGXFSZ, SIG_IGN);

    FontConfigReader fontConfig;
    g_qtHandler = qInstallMessageHandler(refuseWithoutDisplay);
    QApplication app(argc, argv);
    qInstallMessageHandler(g_qtHandler);
    fontConfig.readQtFonts(WindowUtil::uiFont(12));
    const auto fontsRead = qScopeGuard([&] { fontConfig.finish(); });
    // libmpv refuses to start unless numbers are formatted the C way; only
    // LC_NUMERIC may change after Qt has set the locale.
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName(QStringLiteral("Tunvale"));
    // Qt's own dialogs speak Chinese like the rest of Tunvale.
    QtTranslation::installChinese(app);
    // Only closing the main window ends Tunvale, after its closing sequence.
    QApplication::setQuitOnLastWindowClosed(false);

    // A logout, kill or Ctrl+C closes the main window normally, so the
    // closing sequence runs and nothing is lost. Until the event loop runs
    // (the kept lists and a command-line playlist load, a start-up message
    // may be open) a signal only marks that Tunvale must end: the closing
    // sequence then runs once everything is loaded, never on a half-loaded
    // list, and a start-up message gives way at once.
    UnixSignals signalWatcher;
    Application *tunvale = nullptr;
    bool running = false;
    bool endWanted = false;
    QObject::connect(&signalWatcher, &UnixSignals::received, &app, [&] {
        if (running) {
            tunvale->closeOnSignal();
            return;
        }
        endWanted = true;
        if (QWidget *message = QApplication::activeModalWidget())
            message->close();
    });

    // "--site HOST:PORT" is taken out first; of the rest only the last
    // argument names a playlist, earlier ones are ignored.
    const CommandLine commandLine = CommandLine::parse(QCoreApplication::arguments());
    if (!commandLine.error.isEmpty()) {
        std::fprintf(stderr, "tunvale: %s\n", commandLine.error.toUtf8().constData());
        signalWatcher.ignoreAtEnd();
        return 2;
    }
    const QStringList arguments = QStringList(QString()) + commandLine.arguments;
    SingleInstance instance;
    switch (instance.claim(arguments.mid(1))) {
    case SingleInstance::Start::First:
        break;
    case SingleInstance::Start::HandedOver:
        signalWatcher.ignoreAtEnd();
        return 0;
    case SingleInstance::Start::OtherRunning: {
        const QString text = QStringLiteral("另一个Tunvale正在运行，本次启动没有打开任何内容");
        std::fprintf(stderr, "%s (another Tunvale is running)\n", text.toUtf8().constData());
        if (!endWanted)
            QMessageBox::information(nullptr, QStringLiteral("Tunvale"), text);
        signalWatcher.ignoreAtEnd();
        return 1;
    }
    }

    const QString executable = QCoreApplication::applicationFilePath();
    const QString programDir = QCoreApplication::applicationDirPath() + QLatin1Char('/');
    const FileFolders folders = FileFolders::forProgram(programDir);
    if (Trace::enabled())
        Trace::line("files", folders.describe());
    if (folders.installed) {
        QDir().mkpath(folders.settings);
        QDir().mkpath(folders.lists);
    }
    // The own sites outlive the application, whose loaders wait for them.
    SiteKeeper sites(folders);
    Application::Backends backends = Application::Backends::real();
    backends.searchLoader = sites.gate(std::move(backends.searchLoader));
    backends.lyricLoader = sites.gate(std::move(backends.lyricLoader));
    backends.chartLoader = sites.gate(std::move(backends.chartLoader));
    fontConfig.waitForConfiguration();
    Application application(folders, executable, std::move(backends), commandLine.siteHost);
    tunvale = &application;
    QObject::connect(&application, &Application::closed, &sites, &SiteKeeper::stop);
    QObject::connect(&application, &Application::closed, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    QObject::connect(&sites, &SiteKeeper::status, &application, [&](const QString &text) {
        if (Trace::enabled())
            Trace::line("site", text);
        application.panel().setStatusLine(text);
    });
    QObject::connect(&sites, &SiteKeeper::siteLine, &application, [](const QString &line) {
        if (Trace::enabled())
            Trace::line("site", line);
    });
    application.commands().define(CommandMap::ChooseMusicFolder,
                                  [&] { sites.chooseFolder(&application.mainWindow()); });
    sites.start(application.settings().siteHosts());

    // A playlist that cannot be opened ends Tunvale without the closing saves.
    const bool commandLinePlaylist = arguments.size() > 1;
    if (commandLinePlaylist) {
        if (!application.loadCommandLinePlaylist(arguments.last())) {
            signalWatcher.ignoreAtEnd();
            return 1;
        }
    } else {
        application.offerResume();
    }

    // A later start's playlist opens here as a command-line one would.
    QObject::connect(&instance, &SingleInstance::handedOver, &application,
                     &Application::openHandedOver);
    application.keepListsSaved();
    application.showMainWindow();
    // libmpv and the few hundred libraries it pulls in are mapped only when
    // the player is first needed (a command-line playlist needs it at once);
    // until then a child process checks that it can start. The session bus,
    // for later starts and the desktop services, comes once the window shows.
    QTimer::singleShot(0, &application, [&] {
        running = true;
        if (endWanted) {
            application.closeMainWindow();
            return;
        }
        application.startPlayerAfterShow(commandLinePlaylist);
        instance.publish();
        application.startDesktopServices();
    });
    const int status = app.exec();
    signalWatcher.ignoreAtEnd();
    return status;
}
