/*
 * Builds an application on fake back ends in a temporary folder and hands tests a raw pointer to
 * each fake. The application owns the fakes, so these pointers dangle once app is reset, until
 * start() sets them anew.
 */
#include "apprig.h"

#include <QApplication>

// Needs folder declared before dir, as members initialise in that order.
AppRig::AppRig() : dir(folder.path() + QLatin1Char('/'))
{
    // Closing a test window must not end the test program's event loops.
    QApplication::setQuitOnLastWindowClosed(false);
}

AppRig::~AppRig()
{
    // Ends the application while every member still lives; runSiteHost, declared after app, would
    // otherwise go first.
    app.reset();
}

void AppRig::start(bool playerAvailable)
{
    // Without this the old application would still be alive while its successor is built on the
    // same folder.
    app.reset();
    Application::Backends backends;
    auto fakePlayer = std::make_unique<FakePlayer>();
    // Set before construction, because a missing player is already reported during start.
    fakePlayer->available = playerAvailable;
    player = fakePlayer.get();
    auto fakeLoader = std::make_unique<FakePageLoader>();
    loader = fakeLoader.get();
    auto fakeChartLoader = std::make_unique<FakePageLoader>();
    chartLoader = fakeChartLoader.get();
    auto fakeShell = std::make_unique<FakeShellOpener>();
    shell = fakeShell.get();
    auto fakeLookup = std::make_unique<FakeHostLookup>();
    lookup = fakeLookup.get();
    auto fakeDialogs = std::make_unique<FakeUserDialogs>();
    // Messages accumulate over repeated starts; nothing here clears them.
    fakeDialogs->errorLog = &messages;
    dialogs = fakeDialogs.get();
    backends.player = std::move(fakePlayer);
    backends.searchLoader = std::move(fakeLoader);
    auto fakeLyricLoader = std::make_unique<FakePageLoader>();
    lyricLoader = fakeLyricLoader.get();
    backends.lyricLoader = std::move(fakeLyricLoader);
    backends.lookup = std::move(fakeLookup);
    backends.chartLoader = std::move(fakeChartLoader);
    backends.shell = std::move(fakeShell);
    backends.dialogs = std::move(fakeDialogs);
    // Moving the unique_ptr leaves the object in place, so seen stays valid.
    const auto fakeDownloader = [](FakeDownloader *&seen) {
        auto downloader = std::make_unique<FakeDownloader>();
        seen = downloader.get();
        return downloader;
    };
    backends.songDownloader = fakeDownloader(songDownloader);
    backends.batchDownloader = fakeDownloader(batchDownloader);
    backends.batchDownloader2 = fakeDownloader(batchDownloader2);
    auto fakeSecrets = std::make_unique<FakeSecretStore>();
    secrets = fakeSecrets.get();
    backends.secrets = std::move(fakeSecrets);
    app = std::make_unique<Application>(dir, dir + "tunvale", std::move(backends), runSiteHost);
}
