#include "core/errorsink.h"
#include "core/mainpanel.h"
#include "core/options.h"
#include "core/text.h"
#include "fakes/fakepageloader.h"
#include "fakes/fakeplayer.h"
#include "fakes/fakeuserdialogs.h"
#include "lyrics/lyricactions.h"
#include "lyrics/lyriclinesmodel.h"
#include "lyrics/lyricwindow.h"
#include "playback/supervisor.h"
#include "playback/transport.h"
#include "playlist/playlistmodel.h"
#include "search/candidatelist.h"
#include "search/playbackattempt.h"
#include "support/files.h"
#include "widgets/fontcolourdialog.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QColorDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

QStringList listed(const QListView *list)
{
    QStringList out;
    const QAbstractItemModel *model = list->model();
    for (int i = 0; i < model->rowCount(); ++i)
        out << model->index(i, 0).data().toString();
    return out;
}

QByteArray gbk(const QString &text)
{
    return Text::toGbk(text);
}

// The lyric window over a fake loader, player and dialogs, with the playback
// attempt and the supervisor that follow the player as in the application
// (the supervisor ticks only when a test says so); error boxes are recorded as
// the application shows them.
struct LyricRig
{
    FakePageLoader loader;
    FakePlayer player;
    FakeUserDialogs dialogs;
    ErrorSink errors;
    MainPanel panel;
    Options options;
    PlaylistModel playlist;
    CandidateList candidates;
    PlaybackAttempt attempt{candidates, player};
    Supervisor supervisor{player, attempt, panel, playlist, options};
    LyricActions actions{loader, player, attempt, dialogs};
    LyricWindow window{actions, panel, errors};
    QTemporaryDir folder;

    LyricRig()
    {
        QApplication::setQuitOnLastWindowClosed(false);
        actions.setSiteHost(QStringLiteral("127.0.0.1:9"));
        QObject::connect(&errors, &ErrorSink::failed,
                         [this](const QString &message) { dialogs.showError(message); });
    }
    QString path(const QString &name) const { return folder.path() + '/' + name; }
};

const QByteArray TimedPage =
    "<BODY><P><FONT size=+1>Song</FONT> - Singer<BR>[ti:Song]<BR>[00:00.50]one<BR>"
    "[00:02.00]two<BR>[00:03.50][00:05.00]three<BR></P>\n</BODY>";
// The same lyrics from a page that breaks its lines after each "<BR>", with
// a fraction of tenths.
const QByteArray BrokenLinesPage =
    "<BODY><P><FONT size=+1>Song</FONT> - Singer<BR>\r\n[ti:Song]<BR>\r\n[00:00.5]one<BR>\r\n"
    "[00:02.00]two<BR>\r\n[00:03.50][00:05.00]three<BR></P>\n</BODY>";
const QString SongA = QStringLiteral("http://127.0.0.1:9/a.mp3");
const QString SongB = QStringLiteral("http://127.0.0.1:9/b.mp3");

TEST(LyricWindow, SearchShowsTheSearchingLineAndLoadsTheLyricPage)
{
    LyricRig rig;
    rig.panel.setRequestText(QStringLiteral("晨光 & 小调"));
    rig.window.show();
    EXPECT_EQ(rig.window.searchBox()->text(), QStringLiteral("晨光 & 小调"));
    rig.window.searchButton()->click();
    EXPECT_EQ(listed(rig.window.list()),
              QStringList{QStringLiteral("正在寻找:晨光 & 小调的歌词，请稍等")});
    EXPECT_EQ(rig.loader.navigations,
              QStringList{"http://127.0.0.1:9/m?rn=10&tn=baidump3lyric&ct=150994944&word="
                          "%B3%BF%B9%E2%20%26%20%D0%A1%B5%F7&lm=-1"});

    // The Enter key searches too; an empty box searches with an empty word.
    rig.window.searchBox()->clear();
    QTest::keyClick(rig.window.searchBox(), Qt::Key_Return);
    EXPECT_EQ(listed(rig.window.list()), QStringList{QStringLiteral("正在寻找:的歌词，请稍等")});
    EXPECT_TRUE(rig.loader.navigations.last().endsWith("&word=&lm=-1"));

    // Shown again while open, the box keeps what the user typed.
    rig.window.searchBox()->setText(QStringLiteral("typed"));
    rig.window.show();
    EXPECT_EQ(rig.window.searchBox()->text(), QStringLiteral("typed"));
    rig.window.hide();
    rig.window.show();
    EXPECT_EQ(rig.window.searchBox()->text(), QStringLiteral("晨光 & 小调"));
}

TEST(LyricWindow, BlocksOneAfterTheOtherThenTheNotFoundMessage)
{
    LyricRig rig;
    rig.window.pressSearch();
    ASSERT_TRUE(rig.loader.complete("<P><FONT size=+1>" + gbk(QStringLiteral("晨光")) +
                                    "</FONT><BR>a\nb<BR></P>\r<P><FONT size=+1>B<BR>b1<BR></P>"));
    // The page's line breaks all reach the lines as CR LF.
    EXPECT_EQ(listed(rig.window.list()), (QStringList{QStringLiteral("晨光"), "a\r\nb"}));
    rig.window.nextButton()->click();
    EXPECT_EQ(listed(rig.window.list()), (QStringList{"B", "b1"}));
    rig.window.nextButton()->click();
    EXPECT_EQ(listed(rig.window.list()),
              QStringList{QStringLiteral("找不到匹配歌词.请搜索\"歌名+歌手\"以提高准确率")});
    EXPECT_EQ(rig.actions.pageText(), "/P>");

    // A page that did not load has no block either.
    rig.window.pressSearch();
    ASSERT_TRUE(rig.loader.fail());
    EXPECT_EQ(listed(rig.window.list()), QStringList{LyricActions::NotFoundMessage});
}

TEST(LyricWindow, SavesWhatTheListShows)
{
    LyricRig rig;
    rig.window.pressSearch();
    ASSERT_TRUE(rig.loader.complete("<FONT size=+1>" + gbk(QStringLiteral("晨光")) +
                                    "<BR>line<BR></P>"));
    // Without an extension ".txt" is added; with one the name is kept.
    const QList<std::pair<QString, QString>> names = {{"lyric", "lyric.txt"},
                                                      {"song.lrc", "song.lrc"},
                                                      {"dir.d/plain", "dir.d/plain.txt"}};
    for (const auto &[answer, written] : names) {
        QDir(rig.folder.path()).mkpath("dir.d");
        rig.dialogs.saveAnswer = rig.path(answer);
        rig.window.saveButton()->click();
        EXPECT_EQ(readFile(rig.path(written)), gbk(QStringLiteral("晨光")) + "\r\nline\r\n")
            << written.toStdString();
    }
    EXPECT_EQ(rig.dialogs.asked.last(), QStringLiteral("save 歌词(txt) (*.txt)"));
    EXPECT_TRUE(rig.dialogs.errors.isEmpty());

    // A cancelled dialog writes nothing.
    rig.dialogs.saveAnswer.clear();
    rig.window.saveButton()->click();
    EXPECT_EQ(QDir(rig.folder.path()).entryList(QDir::Files).size(), 2);

    // A file that cannot be written: one error box, the list as it was.
    rig.dialogs.saveAnswer = rig.path("missing/folder/x.txt");
    rig.window.saveButton()->click();
    ASSERT_EQ(rig.dialogs.errors.size(), 1);
    EXPECT_TRUE(rig.dialogs.errors.first().contains(QStringLiteral("x.txt")));
    EXPECT_EQ(listed(rig.window.list()), (QStringList{QStringLiteral("晨光"), "line"}));
    EXPECT_FALSE(QFileInfo::exists(rig.path("missing/folder/x.txt")));
}

TEST(LyricWindow, TimedBlockIsSavedWithItsTags)
{
    LyricRig rig;
    rig.window.pressSearch();
    ASSERT_TRUE(rig.loader.complete(TimedPage));
    EXPECT_EQ(listed(rig.window.list()),
              (QStringList{"Song - Singer", "one", "two", "three", "three"}));
    rig.dialogs.saveAnswer = rig.path("song.lrc");
    rig.window.saveButton()->click();
    EXPECT_EQ(readFile(rig.path("song.lrc")),
              "[ti:Song]\r\nSong - Singer\r\n[00:00.50]one\r\n[00:02.00]two\r\n"
              "[00:03.50]three\r\n[00:05.00]three\r\n");
}

// The sung line follows the player's position events: through a pause (no
// events), a seek back and a seek forward, and onto a new block.
TEST(LyricWindow, HighlightFollowsThePlayer)
{
    LyricRig rig;
    rig.window.show();
    rig.player.setUrl(SongA);
    rig.player.raiseMediaChange();
    rig.player.raisePositionChange(0, 2.4);
    rig.window.pressSearch();
    ASSERT_TRUE(rig.loader.complete(TimedPage));
    // The block arrives while the song is already at 2.4 s.
    EXPECT_EQ(rig.window.highlightedRow(), 2);
    EXPECT_EQ(rig.window.list()->currentIndex().row(), 2);

    const QList<std::pair<double, int>> steps = {{0.1, -1}, {0.5, 1}, {1.9, 1}, {3.6, 3},
                                                 {3.6, 3},  {1.0, 1}, {5.2, 4}, {0.0, -1}};
    double previous = 2.4;
    for (const auto &[position, row] : steps) {
        rig.player.raisePositionChange(previous, position);
        previous = position;
        EXPECT_EQ(rig.window.highlightedRow(), row) << position;
        EXPECT_EQ(rig.actions.currentLine(), row) << position;
    }
    rig.player.raisePositionChange(0, 2.0);
    const QAbstractItemModel *model = rig.window.list()->model();
    EXPECT_TRUE(model->index(2, 0).data(LyricLinesModel::SungRole).toBool());
    rig.player.raisePositionChange(2.0, 3.6);
    EXPECT_FALSE(model->index(2, 0).data(LyricLinesModel::SungRole).toBool());
    EXPECT_TRUE(model->index(3, 0).data(LyricLinesModel::SungRole).toBool());

    // An untimed block never highlights.
    rig.window.pressSearch();
    ASSERT_TRUE(rig.loader.complete("<FONT size=+1>plain<BR>words<BR></P>"));
    rig.player.raisePositionChange(3.6, 4.0);
    EXPECT_EQ(rig.window.highlightedRow(), -1);
}

// A line of megabytes is shown cut, with uniform rows, and saved whole.
TEST(LyricWindow, LongLinesAreShownCutAndSavedWhole)
{
    LyricRig rig;
    QAbstractItemModelTester tester(&rig.actions.listModel(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_TRUE(rig.window.list()->uniformItemSizes());
    const QByteArray huge(3 * 1000 * 1000, 'w');
    rig.window.pressSearch();
    ASSERT_TRUE(rig.loader.complete("<FONT size=+1>T<BR>" + huge + "<BR>[00:01]x<BR></P>"));
    const QStringList shown = listed(rig.window.list());
    ASSERT_EQ(shown.size(), 3);
    EXPECT_EQ(shown.at(1), QString(Text::ShownUnits - 1, 'w') + QChar(0x2026));
    EXPECT_EQ(rig.actions.lines().at(1).size(), huge.size());
    rig.dialogs.saveAnswer = rig.path("long.lrc");
    rig.window.saveButton()->click();
    EXPECT_EQ(readFile(rig.path("long.lrc")), "T\r\n" + huge + "\r\n[00:01]x\r\n");
}

// The lyrics belong to the song that played when they were searched for: no
// line is sung once it has ended or while another plays, and it is followed
// again when it plays again. Searched before any song started, they belong to
// the first that starts.
TEST(LyricWindow, HighlightOnlyWhileItsSongPlays)
{
    LyricRig rig;
    rig.player.setUrl(SongA);
    rig.player.raiseMediaChange();
    rig.window.pressSearch();
    ASSERT_TRUE(rig.loader.complete(TimedPage));
    rig.player.raisePositionChange(0, 2.4);
    EXPECT_EQ(rig.window.highlightedRow(), 2);

    rig.player.finishMedium();
    EXPECT_EQ(rig.window.highlightedRow(), -1);
    EXPECT_EQ(rig.window.list()->selectionModel()->selectedIndexes().size(), 0);
    rig.player.raisePositionChange(2.4, 2.5);
    EXPECT_EQ(rig.actions.currentLine(), -1);
    // Played again, from its start.
    rig.player.raiseMediaChange();
    EXPECT_EQ(rig.actions.currentLine(), -1);
    rig.player.raisePositionChange(0, 0.6);
    EXPECT_EQ(rig.actions.currentLine(), 1);

    rig.player.setUrl(SongB);
    EXPECT_EQ(rig.actions.currentLine(), -1);
    rig.player.raiseMediaChange();
    rig.player.raisePositionChange(0, 3.6);
    EXPECT_EQ(rig.actions.currentLine(), -1);

    // Searched while B plays, from a page whose line breaks stand before the tags.
    rig.window.pressSearch();
    ASSERT_TRUE(rig.loader.complete(BrokenLinesPage));
    EXPECT_TRUE(rig.actions.timed());
    EXPECT_EQ(listed(rig.window.list()),
              (QStringList{"Song - Singer", "one", "two", "three", "three"}));
    EXPECT_EQ(rig.actions.currentLine(), 3);
    rig.player.raisePositionChange(3.6, 0.5);
    EXPECT_EQ(rig.actions.currentLine(), 1);
    rig.dialogs.saveAnswer = rig.path("broken.lrc");
    rig.window.saveButton()->click();
    EXPECT_EQ(readFile(rig.path("broken.lrc")),
              "[ti:Song]\r\nSong - Singer\r\n[00:00.5]one\r\n[00:02.00]two\r\n"
              "[00:03.50]three\r\n[00:05.00]three\r\n");

    // Searched while the request still tries its addresses: the first that fails
    // is not the song, the one that starts is.
    rig.player.close();
    rig.window.pressSearch();
    ASSERT_TRUE(rig.loader.complete(TimedPage));
    rig.player.setUrl(SongA);
    rig.player.raiseMediaError();
    rig.player.setUrl(SongB);
    rig.player.raiseMediaChange();
    rig.player.raisePositionChange(0, 2.1);
    EXPECT_EQ(rig.actions.currentLine(), 2);
    rig.player.setUrl(SongA);
    rig.player.raiseMediaChange();
    rig.player.raisePositionChange(0, 2.1);
    EXPECT_EQ(rig.actions.currentLine(), -1);
}

// "停止" ends the song's highlight at the supervisor's next tick; played again,
// the lyrics follow it from its start, also when it is played again before
// the tick saw the stop.
TEST(LyricWindow, UserStopClearsTheHighlight)
{
    LyricRig rig;
    FakePageLoader searchLoader;
    Transport transport(rig.player, searchLoader, rig.panel, rig.errors);
    rig.player.setUrl(SongA);
    rig.player.raiseMediaChange();
    rig.player.state = MediaPlayer::Playing;
    rig.window.pressSearch();
    ASSERT_TRUE(rig.loader.complete(TimedPage));
    rig.player.raisePositionChange(0, 2.4);
    ASSERT_EQ(rig.window.highlightedRow(), 2);

    transport.stop();
    rig.supervisor.tick();
    EXPECT_EQ(rig.window.highlightedRow(), -1);
    EXPECT_EQ(rig.window.list()->selectionModel()->selectedIndexes().size(), 0);

    transport.play();
    rig.player.raiseMediaChange();
    rig.player.state = MediaPlayer::Playing;
    EXPECT_EQ(rig.actions.currentLine(), -1);
    rig.player.raisePositionChange(0, 3.6);
    EXPECT_EQ(rig.window.highlightedRow(), 3);

    transport.stop();
    transport.play();
    rig.player.raiseMediaChange();
    EXPECT_EQ(rig.actions.currentLine(), -1);
    rig.player.raisePositionChange(0, 0.6);
    EXPECT_EQ(rig.actions.currentLine(), 1);
    EXPECT_TRUE(rig.dialogs.errors.isEmpty());
}

// The lyrics belong to the request, not to one address: a switch to another
// address of its candidates keeps them (nothing is sung until that address
// plays), while another request, even of the same address, is another song.
TEST(LyricWindow, AnotherAddressOfTheRequestKeepsTheLyrics)
{
    LyricRig rig;
    const auto search = [&rig] {
        rig.attempt.startSearch();
        rig.candidates.setRows(3);
        rig.candidates.setCell(1, CandidateList::Title, QStringLiteral("Song"));
        rig.candidates.setCell(1, CandidateList::Address, SongA);
        rig.candidates.setCell(2, CandidateList::Title, QStringLiteral("Song"));
        rig.candidates.setCell(2, CandidateList::Address, SongB);
        rig.attempt.endSearch();
        rig.attempt.playCandidate();
    };
    search();
    rig.player.raiseMediaChange();
    rig.window.pressSearch();
    ASSERT_TRUE(rig.loader.complete(TimedPage));
    rig.player.raisePositionChange(0, 2.4);
    ASSERT_EQ(rig.window.highlightedRow(), 2);

    ASSERT_EQ(rig.attempt.tryNextAddress(CandidateList::bufferTimeoutText()),
              PlaybackAttempt::Next::Candidate);
    EXPECT_EQ(rig.window.highlightedRow(), -1);
    rig.attempt.playCandidate();
    EXPECT_EQ(rig.player.url(), SongB);
    rig.player.raisePositionChange(2.4, 2.5); // a late event of the address left
    EXPECT_EQ(rig.window.highlightedRow(), -1);
    rig.player.raiseMediaChange();
    rig.player.raisePositionChange(0, 2.1);
    EXPECT_EQ(rig.window.highlightedRow(), 2);

    // Another request: a search that plays the same first address, then one
    // address played as it is.
    rig.player.close();
    search();
    rig.player.raiseMediaChange();
    rig.player.raisePositionChange(0, 2.1);
    EXPECT_EQ(rig.window.highlightedRow(), -1);
    rig.window.pressSearch();
    ASSERT_TRUE(rig.loader.complete(TimedPage));
    EXPECT_EQ(rig.window.highlightedRow(), 2);
    rig.attempt.playOne(QStringLiteral("Other"), SongB, PlaybackAttempt::Source::History);
    EXPECT_EQ(rig.window.highlightedRow(), -1);
    rig.player.raiseMediaChange();
    rig.player.raisePositionChange(0, 2.1);
    EXPECT_EQ(rig.window.highlightedRow(), -1);
}

// "字体" offers the list's font and colour, lime the first time, then what was
// chosen last; the list takes both, and keeps them when a skin is applied.
TEST(LyricWindow, FontAndColourAreCarriedOverAndTheListGrows)
{
    LyricRig rig;
    QList<FontChoice> offered;
    QFont big(QStringLiteral("DejaVu Sans"), 20);
    big.setBold(true);
    const QColor gold(0xff, 0xd7, 0x00);
    rig.window.setFontChooser([&](const FontChoice &initial) -> std::optional<FontChoice> {
        offered << initial;
        if (offered.size() == 1)
            return FontChoice{big, gold};
        return std::nullopt;
    });
    const QFont first = rig.window.listLook().font;
    rig.window.list()->ensurePolished();
    EXPECT_EQ(rig.window.list()->font().families(), first.families());
    EXPECT_EQ(rig.window.list()->font().pixelSize(), first.pixelSize());
    EXPECT_EQ(rig.window.list()->palette().color(QPalette::Text), QColor(0x00, 0xff, 0x00));
    EXPECT_EQ(rig.window.list()->palette().color(QPalette::Base), QColor(Qt::black));
    rig.window.fontButton()->click();
    rig.window.fontButton()->click();
    ASSERT_EQ(offered.size(), 2);
    EXPECT_EQ(offered[0].font, first);
    EXPECT_EQ(offered[0].colour, QColor(0x00, 0xff, 0x00));
    EXPECT_EQ(offered[1].font, big);
    EXPECT_EQ(offered[1].colour, gold);
    // A skin that names every widget's font and colour leaves the choice alone.
    qApp->setStyleSheet(QStringLiteral("QWidget { font-family: serif; font-size: 9pt;"
                                       " color: #101010; background: #ffffff; }"));
    rig.window.list()->ensurePolished();
    const QFont shown = rig.window.list()->font();
    EXPECT_EQ(shown.family(), big.family());
    EXPECT_EQ(shown.pointSizeF(), big.pointSizeF());
    EXPECT_TRUE(shown.bold());
    EXPECT_EQ(rig.window.list()->palette().color(QPalette::Text), gold);
    EXPECT_EQ(rig.window.list()->palette().color(QPalette::Base), QColor(Qt::black));
    qApp->setStyleSheet(QString());

    rig.window.show();
    EXPECT_EQ(rig.window.list()->geometry(), QRect(8, 40, 337, 313));
    rig.window.resize(600, 500);
    EXPECT_EQ(rig.window.list()->size(), QSize(583, 449));
}

// The font dialog of "字体" starts from the font and colour it is given, its
// colour button opens the colour dialog from that colour, and the choice is
// the font and colour it shows.
TEST(FontColourDialog, OffersAFontAndAColour)
{
    QFont start(QStringLiteral("DejaVu Sans"), 14);
    start.setItalic(true);
    FontColourDialog dialog({start, QColor(0x00, 0xff, 0x00)});
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("字体"));
    EXPECT_EQ(dialog.choice().font.family(), start.family());
    EXPECT_EQ(dialog.choice().font.pointSize(), 14);
    EXPECT_TRUE(dialog.choice().font.italic());
    EXPECT_EQ(dialog.choice().colour, QColor(0x00, 0xff, 0x00));

    QColor offered;
    const auto answerColourDialog = [&](const QColor &answer, bool accept) {
        QTimer::singleShot(0, [&, answer, accept] {
            auto *colours = qobject_cast<QColorDialog *>(QApplication::activeModalWidget());
            if (!colours)
                return;
            offered = colours->currentColor();
            colours->setCurrentColor(answer);
            accept ? colours->accept() : colours->reject();
        });
    };
    auto *colourButton = dialog.findChild<QPushButton *>(QStringLiteral("colour"));
    ASSERT_NE(colourButton, nullptr);
    dialog.show();
    answerColourDialog(QColor(0xff, 0x00, 0x00), true);
    colourButton->click();
    EXPECT_EQ(offered, QColor(0x00, 0xff, 0x00));
    EXPECT_EQ(dialog.choice().colour, QColor(0xff, 0x00, 0x00));
    // A cancelled colour dialog keeps the colour.
    answerColourDialog(QColor(0x00, 0x00, 0xff), false);
    colourButton->click();
    EXPECT_EQ(offered, QColor(0xff, 0x00, 0x00));
    EXPECT_EQ(dialog.choice().colour, QColor(0xff, 0x00, 0x00));
}

// Escape and Enter typed in the font part answer the whole dialog, which never
// stays open with its font part gone.
TEST(FontColourDialog, EscapeAndEnterAnswerTheWholeDialog)
{
    for (const auto &[key, result] : {std::pair{Qt::Key_Escape, QDialog::Rejected},
                                      std::pair{Qt::Key_Return, QDialog::Accepted}}) {
        FontColourDialog dialog({QFont(QStringLiteral("DejaVu Sans"), 12), Qt::green});
        dialog.show();
        QFontDialog *fonts = dialog.findChild<QFontDialog *>();
        ASSERT_NE(fonts, nullptr);
        QLineEdit *family = fonts->findChild<QLineEdit *>();
        ASSERT_NE(family, nullptr);
        QTest::keyClick(family, key);
        EXPECT_FALSE(dialog.isVisible()) << key;
        EXPECT_EQ(dialog.result(), result) << key;
    }
}

} // namespace
