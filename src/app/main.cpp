#include "app/application.h"
#include "app/unixsignals.h"

#include "core/errorreport.h"

#include <QApplication>
#include <QMessageBox>
#include <QDir>

#include <clocale>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // libmpv refuses to start unless numbers are formatted the C way; only
    // LC_NUMERIC may change after Qt has set the locale.
    std::setlocale(LC_NUMERIC, "C");
    QApplication::setApplicationName(QStringLiteral("Tunvale"));
    // Only closing the main window ends Tunvale, after its closing sequence.
    QApplication::setQuitOnLastWindowClosed(false);

    const QString executable = QCoreApplication::applicationFilePath();
    const QString programDir = QCoreApplication::applicationDirPath() + QLatin1Char('/');

    ErrorReport::setReporter([](const QString &message) {
        QMessageBox::critical(QApplication::activeWindow(), QStringLiteral("Tunvale"), message);
    });
    Application tunvale(programDir, executable, Application::Backends::real());
    QObject::connect(&tunvale, &Application::closed, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);

    // A logout, kill or Ctrl+C closes the main window normally, so the
    // closing sequence runs and nothing is lost.
    UnixSignals signalWatcher;
    QObject::connect(&signalWatcher, &UnixSignals::received, &tunvale,
                     [&tunvale] { tunvale.closeMainWindow(); });

    // Only the last argument names a playlist; earlier ones are ignored.
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() > 1 && !tunvale.playCommandLinePlaylist(arguments.last()))
        return 1;

    tunvale.showMainWindow();
    return app.exec();
}
