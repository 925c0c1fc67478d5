/*
 * Follows the list of music sources from its text in tvl.ini, through the dialog that edits it, to
 * the entries the application keeps. Where the application opens the dialog, the checks are queued
 * with onSourcesDialog before the command runs, because the command returns only once the dialog
 * has closed; the checks therefore end by accepting it. Lambdas stand in for the entry editor, the
 * certificate question and, in one test, the network search. Testing a source is asynchronous, so
 * the tests wait for the message of testFinished before they look at the outcome.
 */
#include "app/inifile.h"
#include "app/musicsources.h"
#include "app/settings.h"
#include "app/sourcesdialog.h"
#include "core/text.h"
#include "fakes/fakesecretstore.h"
#include "search/candidatelist.h"
#include "search/sourcerequest.h"
#include "support/loopbackserver.h"
#include "support/minidlna.h"
#include "support/selfsignedserver.h"
#include "apprig.h"

#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTableWidget>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// An unreadable file and an empty one both give an empty array.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// QTableWidget has no item for a cell that was never filled; such a cell reads as empty text.
QString cellText(const QTableWidget *table, int row, int column)
{
    const QTableWidgetItem *item = table->item(row, column);
    return item ? item->text() : QString();
}

// Runs check on the sources dialog once "音乐来源..." has opened it.
void onSourcesDialog(const std::function<void(SourcesDialog &)> &check)
{
    // The zero timer fires when an event loop next runs, which is the dialog's own modal loop, so
    // this must be called before the command that opens it. The lambda copies check, but what
    // check captured by reference must outlive that command.
    QTimer::singleShot(0, [check] {
        auto *dialog = qobject_cast<SourcesDialog *>(QApplication::activeModalWidget());
        if (!dialog) {
            ADD_FAILURE() << "no sources dialog";
            return;
        }
        check(*dialog);
    });
}

} // namespace

// The list after "搜索站点" reads and writes as KIND|NAME|ADDRESS|USER|ON, with
// the fingerprint beside it; a shorter list empties the keys it no longer
// uses, lines that are not of the form are skipped, and a file without the
// section stays as it was.
TEST(SourceList, ReadsAndWritesTheSection)
{
    // The text goes through GBK as in the real file. Of the three sources the second has an
    // unknown kind, so two entries are expected and the third line becomes read[1].
    IniFile file = IniFile::fromBytes(Text::toGbk(QStringLiteral(
        "[站点]\r\n搜索站点=127.0.0.1:8631\r\n[音乐来源]\r\n来源1=subsonic|家|http://h:4533|"
        "alice|1\r\n来源1证书=ab12\r\n来源2=bogus|x|y||1\r\n来源3=站点|朋友|10.0.0.2:8631||0\r\n")));
    const QList<SourceEntry> read = SourceList::read(file);
    ASSERT_EQ(read.size(), 2);
    EXPECT_EQ(read[0].kind, SourceEntry::Kind::Subsonic);
    EXPECT_EQ(read[0].name, QStringLiteral("家"));
    EXPECT_EQ(read[0].address, QStringLiteral("http://h:4533"));
    EXPECT_EQ(read[0].user, QStringLiteral("alice"));
    EXPECT_TRUE(read[0].on);
    EXPECT_EQ(read[0].fingerprint, QStringLiteral("ab12"));
    EXPECT_EQ(read[1].kind, SourceEntry::Kind::Site);
    EXPECT_FALSE(read[1].on);

    // Writing numbers the sources afresh: the entry read from key 3 now goes to key 1. The old
    // fingerprint of key 1 has to go with its source, or ab12 would be read back as belonging to
    // the site.
    SourceList::write(file, {read[1]});
    EXPECT_EQ(file.value(SourceList::Section, QStringLiteral("来源1")),
              QStringLiteral("站点|朋友|10.0.0.2:8631||0"));
    EXPECT_EQ(file.value(SourceList::Section, QStringLiteral("来源1证书")), QString());
    EXPECT_EQ(file.value(SourceList::Section, QStringLiteral("来源2")), QString());
    EXPECT_EQ(file.value(SourceList::Section, QStringLiteral("来源3")), QString());
    // A round trip gives back an equal entry, and the emptied keys are not read as sources.
    EXPECT_EQ(SourceList::read(file), QList<SourceEntry>{read[1]});

    // Writing an empty list must not add the section: the bytes stay exactly the same.
    const QByteArray old = Text::toGbk(QStringLiteral("[站点]\r\n搜索站点=1.2.3.4:80\r\n"));
    IniFile untouched = IniFile::fromBytes(old);
    SourceList::write(untouched, {});
    EXPECT_EQ(untouched.toBytes(), old);

    Settings settings;
    settings.searchSiteHost = QStringLiteral("127.0.0.1:8631");
    settings.chartSiteHost = QStringLiteral("127.0.0.1:8632");
    // The list read above brings a Subsonic server and a switched-off site, neither of which may
    // appear in siteHosts. Only the neighbour appended next joins the search and chart hosts.
    settings.sources = read;
    settings.sources.append({SourceEntry::Kind::Site, QStringLiteral("邻居"),
                             QStringLiteral("127.0.0.1:8700"), QString(), true, QString()});
    // Only switched-on sites count among the sites Tunvale may start.
    EXPECT_EQ(settings.siteHosts(),
              (QStringList{"127.0.0.1:8631", "127.0.0.1:8632", "127.0.0.1:8700"}));

    // Each copy breaks one rule. A bar in the name would split the line into the wrong fields, a
    // Subsonic address cannot be a file URL, and a site is given as host and port without a
    // scheme.
    SourceEntry bad = read[0];
    bad.name = QStringLiteral("a|b");
    EXPECT_FALSE(bad.problem().isEmpty());
    bad = read[0];
    bad.address = QStringLiteral("file:///music");
    EXPECT_FALSE(bad.problem().isEmpty());
    bad = read[1];
    bad.address = QStringLiteral("http://10.0.0.2:8631/");
    EXPECT_FALSE(bad.problem().isEmpty());
    // Being switched off is not a problem: this entry is valid as it stands.
    EXPECT_TRUE(read[1].problem().isEmpty());
}

// "选项" → "音乐来源...": sources are added, tested, switched off, moved and
// removed; tvl.ini at closing holds the list as the dialog left it, and no
// password anywhere.
TEST(SourcesDialog, AddTestReorderRemoveAndTheFileItLeaves)
{
    // One local server plays all three sources: its root page answers as a site, ping.view as
    // Subsonic, and the missing desc.xml makes the DLNA test fail as intended.
    LoopbackServer friendSite;
    friendSite.server().Get("/", [](const httplib::Request &, httplib::Response &response) {
        response.set_content("<html><body>Tunvale</body></html>", "text/html");
    });
    friendSite.server().Get("/rest/ping.view", [](const httplib::Request &request,
                                                  httplib::Response &response) {
        // Subsonic takes a password as enc: followed by the hex of its bytes, here 70 for p and 77
        // for w.
        const bool known = request.get_param_value("p") == "enc:7077"; // "pw"
        const char *refused = R"({"subsonic-response":{"status":"failed","version":"1.10.2",)"
                              R"("error":{"code":40}}})";
        // A refusal is an ordinary HTTP reply with the error in its body; code 40 is Subsonic's
        // wrong user name or password. A ping without a user is answered as ok.
        response.set_content(request.has_param("u") && !known
                                 ? refused
                                 : R"({"subsonic-response":{"status":"ok","version":"1.10.2"}})",
                             "application/json");
    });
    const int port = friendSite.start();
    const QString host = QStringLiteral("127.0.0.1:%1").arg(port);

    AppRig rig;
    rig.start();
    Application &app = *rig.app;
    onSourcesDialog([&](SourcesDialog &dialog) {
        QTableWidget *table = dialog.table();
        // The fields are kind, name, address, user, on and fingerprint. All three addresses lead
        // to the same port, each in the form its kind needs.
        const QList<SourceEntry> added{
            {SourceEntry::Kind::Site, QStringLiteral("朋友"), host, QString(), true, QString()},
            {SourceEntry::Kind::Subsonic, QStringLiteral("家"), "http://" + host,
             QStringLiteral("alice"), true, QString()},
            {SourceEntry::Kind::Dlna, QStringLiteral("电视"), "http://" + host + "/desc.xml",
             QString(), true, QString()}};
        int next = 0;
        QString givenPassword = QStringLiteral("wrong");
        // Takes the place of the form a user would fill in. It writes through both references and
        // returns true for accepted; each call takes the next prepared entry, so the order of the
        // clicks decides the order of the rows.
        dialog.setEditor([&](SourceEntry &entry, QString &password, bool isNew) {
            EXPECT_TRUE(isNew);
            entry = added[next++];
            if (entry.kind == SourceEntry::Kind::Subsonic)
                password = givenPassword;
            return true;
        });
        // Finds a button by its exact caption. A missing one is reported by name before the null
        // pointer is returned.
        const auto button = [&](const QString &text) {
            for (QPushButton *b : dialog.findChildren<QPushButton *>()) {
                if (b->text() == text)
                    return b;
            }
            ADD_FAILURE() << text.toStdString();
            return static_cast<QPushButton *>(nullptr);
        };
        for (int i = 0; i < 3; ++i)
            button(QStringLiteral("添加..."))->click();
        ASSERT_EQ(table->rowCount(), 3);
        EXPECT_EQ(cellText(table, 1, SourcesDialog::Kind), QStringLiteral("Subsonic"));
        // The application looks for DLNA servers on the network.
        EXPECT_TRUE(button(QStringLiteral("查找..."))->isVisible());

        QString result;
        QObject::connect(&dialog, &SourcesDialog::testFinished,
                         [&](int, bool, const QString &message) { result = message; });
        // The message is cleared first, since one left from the previous test would end the wait
        // at once. The value returned is the table cell, so the signal and the display are both
        // checked.
        const auto test = [&](int row) {
            result.clear();
            dialog.selectRow(row);
            button(QStringLiteral("测试"))->click();
            EXPECT_TRUE(waitUntil([&] { return !result.isEmpty(); }));
            return cellText(table, row, SourcesDialog::Test);
        };
        EXPECT_EQ(test(0), QStringLiteral("可用"));
        EXPECT_EQ(test(1), QStringLiteral("用户名或密码错误"));
        // Editing the source with the right password makes it pass.
        dialog.setEditor([&](SourceEntry &, QString &password, bool) {
            // Only the password changes and the entry is left as passed in. The edit acts on row
            // 1, which the last test left selected.
            password = QStringLiteral("pw");
            return true;
        });
        button(QStringLiteral("编辑..."))->click();
        EXPECT_EQ(test(1), QStringLiteral("可用：Subsonic API 1.10.2"));
        // The friend's site has no device description.
        EXPECT_EQ(test(2), QStringLiteral("不是 DLNA 服务器"));

        // The friend's site is switched off in row 0, then the Subsonic source moves up from row 1
        // and pushes it down. The test result has to travel with its row, and so does the unticked
        // box, as the saved file shows later.
        table->item(0, SourcesDialog::On)->setCheckState(Qt::Unchecked);
        dialog.selectRow(1);
        button(QStringLiteral("上移"))->click();
        EXPECT_EQ(cellText(table, 0, SourcesDialog::Name), QStringLiteral("家"));
        EXPECT_EQ(cellText(table, 0, SourcesDialog::Test),
                  QStringLiteral("可用：Subsonic API 1.10.2"));
        // Row 2 was not touched by the move and still holds the DLNA source.
        dialog.selectRow(2);
        button(QStringLiteral("删除"))->click();
        EXPECT_EQ(table->rowCount(), 2);
        dialog.accept();
    });
    // Runs the queued checks inside the dialog and comes back after accept, so the lines below see
    // the final list.
    app.commands().run(CommandMap::ChooseMusicSources);

    ASSERT_EQ(app.musicSources().entries().size(), 2);
    EXPECT_EQ(app.musicSources().entries()[0].name, QStringLiteral("家"));
    // The password is asked from the sources object, where the dialog put it; the entry itself has
    // no field for one.
    EXPECT_EQ(app.musicSources().password(app.musicSources().entries()[0]), QStringLiteral("pw"));
    app.closeMainWindow();
    const QString ini = Text::fromGbk(fileBytes(rig.dir + Settings::FileName));
    EXPECT_TRUE(ini.contains(QStringLiteral("[音乐来源]"))) << ini.toStdString();
    EXPECT_TRUE(ini.contains(QStringLiteral("来源1=subsonic|家|http://%1|alice|1").arg(host)))
        << ini.toStdString();
    // The site has no user, which leaves two bars side by side, and the last field is 0 because
    // its box was unticked.
    EXPECT_TRUE(ini.contains(QStringLiteral("来源2=站点|朋友|%1||0").arg(host)))
        << ini.toStdString();
    EXPECT_FALSE(ini.contains(QStringLiteral("来源3=d")));
    // Neither the plain password nor its hex form may reach the file.
    EXPECT_FALSE(ini.contains(QStringLiteral("pw")) || ini.contains(QStringLiteral("7077")));
    EXPECT_TRUE(rig.messages.isEmpty()) << rig.messages.join('\n').toStdString();
}

// A self-signed https server: "测试" offers its fingerprint, and once the user
// accepts it the test passes and the fingerprint is kept beside the source;
// refused, the source stays untrusted.
TEST(SourcesDialog, AcceptingASelfSignedCertificate)
{
    SelfSignedServer https;
    ASSERT_TRUE(https.start());
    // Built by hand without the application. The later objects take the earlier ones as arguments,
    // and C++ destroys them in reverse order, so the dialog goes first.
    CandidateList list;
    SourceRequest request(list);
    FakeSecretStore secrets;
    MusicSources sources(request, secrets);
    const SourceEntry entry{SourceEntry::Kind::Subsonic, QStringLiteral("家"), https.base(),
                            QStringLiteral("alice"), true, QString()};
    sources.setEntries({entry});
    sources.setPassword(entry, QStringLiteral("pw"));
    SourcesDialog dialog({entry}, sources);
    QStringList offered;
    bool accept = false;
    // The answer is captured by reference, so changing accept further down changes the reply
    // without setting a new question.
    dialog.setCertificateQuestion([&](const SourceEntry &asked, const QString &fingerprint) {
        EXPECT_EQ(asked.name, QStringLiteral("家"));
        offered << fingerprint;
        return accept;
    });
    QString result;
    QObject::connect(&dialog, &SourcesDialog::testFinished,
                     [&](int, bool, const QString &message) { result = message; });
    dialog.selectRow(0);
    dialog.testSource();
    ASSERT_TRUE(waitUntil([&] { return !result.isEmpty(); }));
    // After a refusal the test reports an untrusted certificate. The question came exactly once,
    // with the server's real fingerprint, and nothing was stored in the entry.
    EXPECT_EQ(result, QStringLiteral("证书不受信任"));
    EXPECT_EQ(offered, QStringList{https.fingerprint()});
    EXPECT_TRUE(dialog.entries()[0].fingerprint.isEmpty());

    // Row 0 is still selected, so the same source is tested again, this time with yes as the
    // answer.
    accept = true;
    result.clear();
    dialog.testSource();
    ASSERT_TRUE(waitUntil([&] { return !result.isEmpty(); }));
    EXPECT_EQ(result, QStringLiteral("可用：Subsonic API 1.16.1"));
    EXPECT_EQ(dialog.entries()[0].fingerprint, https.fingerprint());
    IniFile file;
    // The entries come from the dialog, which holds the accepted fingerprint; writing them puts it
    // under the certificate key with the source's number.
    SourceList::write(file, dialog.entries());
    EXPECT_EQ(file.value(SourceList::Section, QStringLiteral("来源1证书")), https.fingerprint());
}

// "查找..." shows once a server finder is set; what it finds becomes a DLNA
// source, switched on, each server once.
TEST(SourcesDialog, FoundServersBecomeDlnaSources)
{
    AppRig rig;
    rig.start();
    Application &app = *rig.app;
    int searches = 0;
    // Replaces the application's own search before the dialog opens. It reports one server twice,
    // as can happen when a device answers more than once, and does so before the click returns, so
    // the row count can be checked straight away.
    app.musicSources().setServerFinder([&](QObject *, const MusicSources::Found &found) {
        ++searches;
        found(QStringLiteral("客厅"), QStringLiteral("http://127.0.0.1:8200/rootDesc.xml"));
        found(QStringLiteral("客厅"), QStringLiteral("http://127.0.0.1:8200/rootDesc.xml"));
    });
    onSourcesDialog([&](SourcesDialog &dialog) {
        QPushButton *find = nullptr;
        for (QPushButton *b : dialog.findChildren<QPushButton *>()) {
            if (b->text() == QStringLiteral("查找..."))
                find = b;
        }
        ASSERT_NE(find, nullptr);
        EXPECT_FALSE(find->isHidden());
        find->click();
        // The second report has the same name and address and must not add a row.
        EXPECT_EQ(dialog.table()->rowCount(), 1);
        dialog.accept();
    });
    app.commands().run(CommandMap::ChooseMusicSources);
    // One click starts one search, and opening the dialog starts none.
    EXPECT_EQ(searches, 1);
    ASSERT_EQ(app.musicSources().entries().size(), 1);
    const SourceEntry &found = app.musicSources().entries()[0];
    EXPECT_EQ(found.kind, SourceEntry::Kind::Dlna);
    EXPECT_EQ(found.name, QStringLiteral("客厅"));
    EXPECT_TRUE(found.on);
}

// The application's DLNA wiring against a real minidlna: "测试" on a DLNA
// source names the server as it names itself.
TEST(SourcesDialog, TestsADlnaSourceOnARealServer)
{
    QTemporaryDir media;
    ASSERT_FALSE(makeTaggedTone(media.path(), QStringLiteral("one.mp3"), QStringLiteral("One"),
                                QStringLiteral("Nobody"))
                     .isEmpty());
    // Declared after the media folder, so it is destroyed before the folder it serves is removed.
    MiniDlna server;
    ASSERT_TRUE(server.start(media.path()));

    AppRig rig;
    rig.start();
    Application &app = *rig.app;
    // Lives outside the lambda because it is compared once more after the dialog has closed.
    QString result;
    onSourcesDialog([&](SourcesDialog &dialog) {
        dialog.setEditor([&](SourceEntry &entry, QString &, bool) {
            entry = {SourceEntry::Kind::Dlna, QStringLiteral("客厅"), server.description(),
                     QString(), true, QString()};
            return true;
        });
        dialog.addSource();
        EXPECT_EQ(dialog.table()->rowCount(), 1);
        QObject::connect(&dialog, &SourcesDialog::testFinished,
                         [&](int, bool, const QString &message) { result = message; });
        dialog.selectRow(0);
        dialog.testSource();
        // A wait of up to 20 seconds, given explicitly because a real server process answers here.
        EXPECT_TRUE(waitUntil([&] { return !result.isEmpty(); }, 20000));
        // The name shown is the one the server reports about itself, not the name the user gave
        // the entry.
        EXPECT_EQ(cellText(dialog.table(), 0, SourcesDialog::Test),
                  QStringLiteral("可用：") + QString::fromUtf8(MiniDlna::Name));
        dialog.accept();
    });
    app.commands().run(CommandMap::ChooseMusicSources);
    EXPECT_EQ(result, QStringLiteral("可用：") + QString::fromUtf8(MiniDlna::Name));
    EXPECT_TRUE(rig.messages.isEmpty()) << rig.messages.join('\n').toStdString();
}
