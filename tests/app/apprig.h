#pragma once

#include "app/application.h"
#include "fakes/fakedownloader.h"
#include "fakes/fakehostlookup.h"
#include "fakes/fakepageloader.h"
#include "fakes/fakeplayer.h"
#include "fakes/fakesecretstore.h"
#include "fakes/fakeshellopener.h"
#include "fakes/fakeuserdialogs.h"

#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// Tunvale with fake back ends and dialogs in a temporary program folder.
// Every error box the application shows is recorded in messages.
struct AppRig
{
    QTemporaryDir folder;
    QString dir; // the program folder, with its trailing "/"
    QStringList messages;
    std::unique_ptr<Application> app;
    FakePlayer *player = nullptr;
    FakePageLoader *loader = nullptr;
    FakePageLoader *lyricLoader = nullptr;
    FakePageLoader *chartLoader = nullptr;
    FakeShellOpener *shell = nullptr;
    FakeHostLookup *lookup = nullptr;
    FakeUserDialogs *dialogs = nullptr;
    FakeDownloader *songDownloader = nullptr;
    FakeDownloader *batchDownloader = nullptr;  // even rows
    FakeDownloader *batchDownloader2 = nullptr; // odd rows
    QString runSiteHost; // "--site" for the next start()
    FakeSecretStore *secrets = nullptr;

    AppRig();
    ~AppRig();
    // Creates the application, as the program does at start.
    void start(bool playerAvailable = true);
};
