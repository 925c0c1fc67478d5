/*
 * Follows a site given at start from the arguments to the settings and the search.
 * CommandLine::parse takes HOST:PORT out into siteHost; Settings, holding it in runSiteHost, puts
 * it in force for both search and chart on read() and keeps it out of what write() stores. The
 * first test tries parse alone, the second Settings alone against a temporary folder, and the
 * third a whole application.
 */
#include "app/commandline.h"
#include "app/settings.h"
#include "apprig.h"
#include "core/text.h"
#include "search/searchcontroller.h"
#include "support/files.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QStringList args(std::initializer_list<const char *> texts)
{
    // The program's name leads, as in argv, and parse drops it: {"tunvale", "a.tvp"} leaves
    // {"a.tvp"}.
    QStringList out{QStringLiteral("tunvale")};
    for (const char *text : texts)
        out << QString::fromUtf8(text);
    return out;
}

} // namespace

// "--site" is taken out wherever it stands; what is left keeps its order, and
// a bad or missing HOST:PORT refuses the whole line.
TEST(CommandLine, SiteIsTakenOutAndChecked)
{
    // The port's edges are tried on both sides: 1 and 65535 pass, 0 and 65536 are refused. An IPv6
    // host keeps its brackets, whose inner colons must not be taken for the port's. An empty host,
    // or one with a space, "/" or "@", is refused.
    const struct {
        QStringList arguments;
        const char *site;
        QStringList rest;
        bool refused;
    } cases[] = {
        {args({}), "", {}, false},
        {args({"list.tvp"}), "", {"list.tvp"}, false},
        {args({"--site", "127.0.0.1:8700"}), "127.0.0.1:8700", {}, false},
        {args({"--site=localhost:1", "a.tvp"}), "localhost:1", {"a.tvp"}, false},
        {args({"a.tvp", "--site", "h:65535", "b.tvp"}), "h:65535", {"a.tvp", "b.tvp"}, false},
        {args({"--site", "[::1]:8631"}), "[::1]:8631", {}, false},
        {args({"--site"}), "", {}, true},
        {args({"--site", "127.0.0.1"}), "", {}, true},
        {args({"--site", "127.0.0.1:0"}), "", {}, true},
        {args({"--site", "127.0.0.1:65536"}), "", {}, true},
        {args({"--site", ":8631"}), "", {}, true},
        {args({"--site", "h:86x"}), "", {}, true},
        {args({"--site=evil/path:80"}), "", {}, true},
        {args({"--site", "a b:80"}), "", {}, true},
        {args({"--site", "user@h:80"}), "", {}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const CommandLine line = CommandLine::parse(c.arguments);
        EXPECT_EQ(!line.error.isEmpty(), c.refused);
        // A refused line promises nothing about siteHost or arguments, so neither is compared.
        if (c.refused)
            continue;
        EXPECT_EQ(line.siteHost, QString::fromUtf8(c.site));
        EXPECT_EQ(line.arguments, c.rest);
    }
}

// The run's site is the one in effect, with tvl.ini or without it, and the
// closing writes back the sites the file held, or none on a first run.
TEST(CommandLine, RunSiteNeverReachesTvlIni)
{
    for (const bool withFile : {false, true}) {
        SCOPED_TRACE(withFile);
        QTemporaryDir dir;
        const QString ini = dir.path() + QStringLiteral("/tvl.ini");
        // The two addresses differ, so a write that swapped them or copied one over the other
        // would show. The file's text is GBK, hence the conversion here and on reading back.
        const QByteArray original = Text::toGbk(
            QStringLiteral("[站点]\r\n搜索站点=10.0.0.1:80\r\n排行站点=10.0.0.2:81\r\n"));
        if (withFile) {
            QFile file(ini);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(original);
        }
        Settings settings;
        settings.runSiteHost = QStringLiteral("127.0.0.1:8700");
        settings.read(dir.path());
        EXPECT_EQ(settings.searchSiteHost, QStringLiteral("127.0.0.1:8700"));
        EXPECT_EQ(settings.chartSiteHost, QStringLiteral("127.0.0.1:8700"));
        settings.write(dir.path());
        const QString written = Text::fromGbk(readFile(ini));
        // The port alone is looked for, which finds the run's site under whichever key it might
        // land; neither address in the file contains 8700.
        EXPECT_FALSE(written.contains(QStringLiteral("8700"))) << written.toStdString();
        if (withFile) {
            EXPECT_TRUE(written.contains(QStringLiteral("搜索站点=10.0.0.1:80")));
            EXPECT_TRUE(written.contains(QStringLiteral("排行站点=10.0.0.2:81")));
        }
    }
}

// A first start with "--site" searches there, and the closing leaves tvl.ini
// with the default site.
TEST(CommandLine, ApplicationSearchesTheRunSite)
{
    AppRig rig;
    rig.runSiteHost = QStringLiteral("127.0.0.1:8700");
    rig.start();
    rig.app->panel().setRequestText(QStringLiteral("晨光"));
    rig.app->commands().run(CommandMap::Request);
    // Stops the test when nothing was loaded, because last() may not be called on an empty list.
    ASSERT_FALSE(rig.loader->navigations.isEmpty());
    EXPECT_TRUE(rig.loader->navigations.last().startsWith(
        QStringLiteral("http://127.0.0.1:8700/m?")));
    rig.app->closeMainWindow();
    const QString written = Text::fromGbk(readFile(rig.dir + QStringLiteral("tvl.ini")));
    EXPECT_TRUE(written.contains(QStringLiteral("搜索站点=127.0.0.1:8631")))
        << written.toStdString();
    EXPECT_TRUE(rig.messages.isEmpty()) << rig.messages.join('\n').toStdString();
}
