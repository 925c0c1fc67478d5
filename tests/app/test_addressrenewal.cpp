#include "apprig.h"
#include "playlist/historyactions.h"
#include "playlist/playlistactions.h"
#include "playlist/sequencer.h"
#include "search/searchcontroller.h"
#include "support/resultpage.h"

#include <gtest/gtest.h>

namespace {

const QString DeadAddress = QStringLiteral("http://127.0.0.1:8631/media/1.mp3");
const QString MovedAddress = QStringLiteral("http://127.0.0.1:8700/media/1.mp3");
const QString Title = QStringLiteral("晨光小调");

// The remembered address fails as a moved site's does: the player cannot open it.
void failToOpen(AppRig &rig)
{
    ASSERT_EQ(rig.player->url(), DeadAddress);
    rig.player->raiseMediaError();
}

// The search site's answer for the title: the moved address.
void answerSearch(AppRig &rig, const QString &address)
{
    ASSERT_FALSE(rig.loader->navigations.isEmpty());
    EXPECT_EQ(rig.loader->navigations.last(), rig.app->search().searchAddress(Title));
    rig.loader->complete(makeResultPage({{Title + QStringLiteral(".mp3"), address}}));
    rig.lookup->answer(0);
}

void opens(AppRig &rig)
{
    rig.player->state = MediaPlayer::Buffering;
    rig.player->raiseMediaChange();
}

} // namespace

// A playlist row's or history entry's remembered address that fails is
// searched afresh by its title, once; the address that plays takes the dead
// one's place in that row.
TEST(AddressRenewal, AFailedRememberedAddressIsSearchedAfreshAndReplaced)
{
    for (const bool fromHistory : {false, true}) {
        SCOPED_TRACE(fromHistory ? "history" : "playlist");
        AppRig rig;
        rig.start();
        Application &app = *rig.app;
        if (fromHistory) {
            app.history().setCell(0, HistoryModel::RequestText, Title);
            app.history().setCell(0, HistoryModel::Address, DeadAddress);
            app.historyActions().playHistoryEntry(0);
        } else {
            ASSERT_TRUE(app.playlistActions().replacePlaylist(
                {{QStringLiteral("别的歌"), QString()}, {Title, DeadAddress}}));
            app.playlist().setPlayingRow(1);
            app.sequencer().playPlayingRow();
        }
        failToOpen(rig);
        EXPECT_NE(app.panel().statusLine(), QStringLiteral("有效地址已到底。请更换搜索方式"));
        answerSearch(rig, MovedAddress);
        EXPECT_EQ(rig.player->url(), MovedAddress);
        opens(rig);
        if (fromHistory) {
            EXPECT_EQ(app.history().address(0), MovedAddress);
        } else {
            EXPECT_EQ(app.playlist().address(1), MovedAddress);
            EXPECT_EQ(app.playlist().playingRow(), 1);
        }
        EXPECT_TRUE(rig.messages.isEmpty()) << rig.messages.join('\n').toStdString();
    }
}

// When the fresh search's addresses fail too, the addresses are at their end
// then, and the row keeps its address; nothing is searched a second time.
TEST(AddressRenewal, OnlyThenAreTheAddressesAtTheirEnd)
{
    AppRig rig;
    rig.start();
    Application &app = *rig.app;
    ASSERT_TRUE(app.playlistActions().replacePlaylist({{Title, DeadAddress}}));
    app.sequencer().playInOrder();
    failToOpen(rig);
    const QString elsewhere = QStringLiteral("http://127.0.0.1:8631/media/gone.mp3");
    answerSearch(rig, elsewhere);
    const qsizetype searches = rig.loader->navigations.size();
    rig.player->raiseMediaError();
    EXPECT_EQ(app.panel().statusLine(), QStringLiteral("有效地址已到底。请更换搜索方式"));
    EXPECT_EQ(rig.loader->navigations.size(), searches);
    EXPECT_EQ(app.playlist().address(0), DeadAddress);

    // A song of the request box is no row's: its end is the end at once.
    app.panel().setRequestText(Title);
    app.commands().run(CommandMap::Request);
    answerSearch(rig, elsewhere);
    rig.player->raiseMediaError();
    EXPECT_EQ(app.panel().statusLine(), QStringLiteral("有效地址已到底。请更换搜索方式"));
    EXPECT_EQ(rig.loader->navigations.size(), searches + 1);
}
