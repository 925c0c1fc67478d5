#include "app/fileassociation.h"
#include "app/requesthistoryfile.h"
#include "app/settings.h"
#include "playlist/gridfile.h"
#include "playlist/historymodel.h"
#include "playlist/playlistmodel.h"
#include "playlist/playlistrig.h"
#include "support/failure.h"
#include "support/files.h"
#include "support/processlimits.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}



// Every file under folder, relative to it, sorted.
QStringList filesUnder(const QString &folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    files.sort();
    return files;
}

void fillPlaylist(PlaylistModel &playlist, int rows)
{
    playlist.setRows(rows);
    for (int r = 0; r < rows; ++r) {
        playlist.setTitle(r, u("第%1首歌 song title").arg(r));
        playlist.setAddress(r, u("http://127.0.0.1:8631/music/%1.mp3").arg(r));
    }
}

// The playlist's save command with path chosen; what its error box shows is
// thrown.
void saveThroughCommand(const QString &path)
{
    PlaylistRig rig;
    fillPlaylist(rig.playlist, 3);
    rig.dialogs.saveAnswer = path;
    rig.actions.savePlaylistFile();
    if (!rig.dialogs.errors.isEmpty())
        throw std::runtime_error(rig.dialogs.errors.constFirst().toStdString());
}

// One file Tunvale writes: the files it touches (relative to the folder) and
// the save, which writes the folder's file as Tunvale does.
struct Saver
{
    const char *name;
    QStringList files;
    std::function<void(const QString &folder)> save;
    bool reports; // false: the file association fails silently by design
};

QList<Saver> savers()
{
    const auto association = FileAssociation::Paths::under(QString());
    return {
        {"kept playlist", {u("list_history.txt")},
         [](const QString &folder) {
             PlaylistModel playlist;
             fillPlaylist(playlist, 3);
             SaveGridFile(playlist, folder + u("/list_history.txt"));
         },
         true},
        // The defect seen: a 3,500-row list cut at 135,168 bytes.
        {"kept playlist of 3,500 rows", {u("list_history.txt")},
         [](const QString &folder) {
             PlaylistModel playlist;
             fillPlaylist(playlist, 3500);
             SaveGridFile(playlist, folder + u("/list_history.txt"));
         },
         true},
        {"playlist file", {u("我的歌.tvp")},
         [](const QString &folder) {
             PlaylistModel playlist;
             fillPlaylist(playlist, 2);
             SaveGridFile(playlist, folder + u("/我的歌.tvp"));
         },
         true},
        // Other players' formats, saved through the file command, whose error
        // box names the file.
        {"M3U playlist file", {u("我的歌.m3u")},
         [](const QString &folder) { saveThroughCommand(folder + u("/我的歌.m3u")); }, true},
        {"PLS playlist file", {u("我的歌.pls")},
         [](const QString &folder) { saveThroughCommand(folder + u("/我的歌.pls")); }, true},
        {"history", {u("HistoryList.txt")},
         [](const QString &folder) {
             HistoryModel history;
             history.setCell(0, 0, u("月亮代表我的心"));
             history.setCell(0, 1, u("http://127.0.0.1:8631/music/moon.mp3"));
             SaveGridFile(history, folder + u("/HistoryList.txt"));
         },
         true},
        {"request history", {u("Song_history.txt")},
         [](const QString &folder) {
             RequestHistoryFile::save(folder + u("/Song_history.txt"),
                                      {u("月亮代表我的心"), u("青花瓷"), u("a much longer title")});
         },
         true},
        {"settings", {u("tvl.ini")},
         [](const QString &folder) {
             Settings settings;
             settings.skinPath = folder + u("/skin/default.skn");
             settings.musicType = u("mp3");
             settings.write(folder);
         },
         true},
        {"file association",
         {association.mimePackage.mid(1), association.desktopEntry.mid(1),
          association.icon.mid(1)},
         [](const QString &folder) {
             FileAssociation::write(u("/opt/tunvale/tunvale"), folder,
                                    [](const QString &, const QStringList &) {});
         },
         false},
    };
}

} // namespace

// A full disk or a file size limit makes every save fail and say so, naming
// the file; the old file stays whole and no temporary file is left behind.
// Most of these files fit in the write buffer, whose failure shows only when
// it is flushed.
TEST(SaveFailures, FileSizeLimitKeepsEveryOldFile)
{
    for (const Saver &saver : savers()) {
        QTemporaryDir dir;
        const QByteArray old = "old";
        for (const QString &file : saver.files)
            writeFile(dir.filePath(file), old);

        QString failure;
        {
            FileSizeLimit limit(16);
            ASSERT_TRUE(limit.active());
            failure = failureOf([&] { saver.save(dir.path()); });
        }
        if (saver.reports) {
            EXPECT_TRUE(failure.contains(dir.filePath(saver.files.first()))) << saver.name
                << ": " << failure.toStdString();
        } else {
            EXPECT_EQ(failure, QString()) << saver.name;
        }
        for (const QString &file : saver.files) {
            EXPECT_EQ(readFile(dir.filePath(file)), old)
                << saver.name << " " << file.toStdString();
        }
        QStringList expected = saver.files;
        expected.sort();
        EXPECT_EQ(filesUnder(dir.path()), expected) << saver.name;

        // Without the limit the same save goes through.
        EXPECT_EQ(failureOf([&] { saver.save(dir.path()); }), QString()) << saver.name;
        for (const QString &file : saver.files) {
            EXPECT_NE(readFile(dir.filePath(file)), old)
                << saver.name << " " << file.toStdString();
        }
    }
}

// A program folder where the user may write Tunvale's files but create no new
// ones: the temporary file cannot be made, so the files are written in place,
// and a failure there is still reported. As root, the saves run in a child that
// has become an unprivileged user, since permission bits do not bind root.
TEST(SaveFailures, ReadOnlyFolderWritesInPlace)
{
    for (const Saver &saver : savers()) {
        QTemporaryDir dir;
        ASSERT_EQ(chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
        for (const QString &file : saver.files) {
            const QString path = dir.filePath(file);
            writeFile(path, "old");
            if (geteuid() == 0) {
                ASSERT_EQ(chown(QFile::encodeName(path).constData(), UnprivilegedId,
                                UnprivilegedId), 0);
            }
        }
        // Every folder on the way read-only, the files themselves writable.
        QStringList folders{dir.path()};
        QDirIterator it(dir.path(), QDir::Dirs | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            folders << it.next();
        for (const QString &folder : folders)
            ASSERT_EQ(chmod(QFile::encodeName(folder).constData(), 0555), 0);

        // The old bytes of a save in place are kept in a state folder of the
        // user's own.
        QTemporaryDir state;
        ASSERT_EQ(chmod(QFile::encodeName(state.path()).constData(), 0755), 0);
        if (geteuid() == 0) {
            ASSERT_EQ(chown(QFile::encodeName(state.path()).constData(), UnprivilegedId,
                            UnprivilegedId), 0);
        }
        const int result = runUnprivileged([&] {
            qputenv("XDG_STATE_HOME", QFile::encodeName(state.path()));
            // The folder really refuses a new file here.
            QFile probe(dir.filePath(u("probe")));
            if (probe.open(QIODevice::WriteOnly))
                return 3;
            const QString failure = failureOf([&] { saver.save(dir.path()); });
            if (!failure.isEmpty()) {
                std::fprintf(stderr, "%s: %s\n", saver.name, failure.toUtf8().constData());
                return 1;
            }
            for (const QString &file : saver.files) {
                if (readFile(dir.filePath(file)) == "old")
                    return 4;
            }
            if (!saver.reports)
                return 0;
            QMap<QString, QByteArray> saved;
            for (const QString &file : saver.files)
                saved.insert(file, readFile(dir.filePath(file)));
            {
                FileSizeLimit limit(16);
                if (failureOf([&] { saver.save(dir.path()); }).isEmpty())
                    return 2;
            }
            // The limit struck before an old byte was overwritten.
            for (const QString &file : saver.files) {
                if (readFile(dir.filePath(file)) != saved.value(file))
                    return 5;
            }
            return QDir(state.path() + u("/tunvale")).isEmpty() ? 0 : 6;
        });
        for (const QString &folder : folders)
            chmod(QFile::encodeName(folder).constData(), 0755);

        EXPECT_EQ(result, 0) << saver.name
                             << " (1: failed, 2: in-place failure not reported,"
                                " 3: the folder took a new file, 4: a file kept its old text,"
                                " 5: a failed save cut the file, 6: old bytes left kept)";
        QStringList expected = saver.files;
        expected.sort();
        EXPECT_EQ(filesUnder(dir.path()), expected) << saver.name;
    }
}
