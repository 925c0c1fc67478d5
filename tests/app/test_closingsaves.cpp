/*
 * Exercises a queue of named save steps: add() stores a name with a callable, run() calls them in
 * the order added and returns one "name：reason" line per step that threw, and message() turns
 * those lines into the text to show.
 */
#include "app/closingsaves.h"

#include <gtest/gtest.h>

#include <stdexcept>

// Every step runs, in order, though earlier ones fail; the failures come back
// together, named, in step order.
TEST(ClosingSaves, RunsEveryStepAndGathersFailures)
{
    QStringList ran;
    ClosingSaves saves;
    saves.add(QStringLiteral("点歌栏历史记录"), [&] {
        ran << QStringLiteral("history");
        throw std::runtime_error("无法保存文件 /p/Song_history.txt");
    });
    saves.add(QStringLiteral("点歌列表"), [&] { ran << QStringLiteral("list"); });
    saves.add(QStringLiteral("播放历史"), [&] {
        ran << QStringLiteral("played");
        // An int is no std::exception and has no what() to quote, so the line reads "未知错误"; the
        // settings step after it must still run.
        throw 42;
    });
    saves.add(QStringLiteral("设置"), [&] { ran << QStringLiteral("settings"); });

    const QStringList failures = saves.run();
    EXPECT_EQ(ran, (QStringList{"history", "list", "played", "settings"}));
    EXPECT_EQ(failures, (QStringList{QStringLiteral("点歌栏历史记录：无法保存文件 /p/Song_history.txt"),
                                     QStringLiteral("播放历史：未知错误")}));
    EXPECT_EQ(ClosingSaves::message(failures),
              QStringLiteral("以下内容未能保存：\n点歌栏历史记录：无法保存文件 /p/Song_history.txt\n"
                             "播放历史：未知错误"));
}

TEST(ClosingSaves, NoFailuresNoMessage)
{
    int runs = 0;
    ClosingSaves saves;
    saves.add(QStringLiteral("设置"), [&] { ++runs; });
    EXPECT_TRUE(saves.run().isEmpty());
    EXPECT_EQ(runs, 1);
    // An empty list yields no text at all, not even the "以下内容未能保存" heading.
    EXPECT_TRUE(ClosingSaves::message({}).isEmpty());
    EXPECT_TRUE(ClosingSaves().run().isEmpty());
}
