/*
 * Has ffmpeg synthesise a sine tone and encode it with the codec that the file name's extension
 * picks. The name and the tool are checked before anything runs, and each failure both marks the
 * running test and returns an empty string.
 */
#include "support/testmedia.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

QString makeTestTone(const QString &dir, const QString &fileName, double seconds,
                     int frequencyHz)
{
    // The text after the last dot, so Song.MP3 gives mp3. A name without a dot comes back whole,
    // which is why the check below also asks for a dot: a file called just mp3 is refused.
    const QString extension = fileName.section(QLatin1Char('.'), -1).toLower();
    QString codec;
    if (extension == QLatin1String("mp3"))
        codec = QStringLiteral("libmp3lame");
    else if (extension == QLatin1String("wma"))
        codec = QStringLiteral("wmav2");
    if (codec.isEmpty() || !fileName.contains(QLatin1Char('.'))) {
        ADD_FAILURE() << "makeTestTone: no tone format for " << fileName.toStdString();
        return QString();
    }
    const QString ffmpeg = QStandardPaths::findExecutable(QStringLiteral("ffmpeg"));
    if (ffmpeg.isEmpty()) {
        ADD_FAILURE() << "makeTestTone: ffmpeg is not installed";
        return QString();
    }
    const QString path = QDir(dir).absoluteFilePath(fileName);
    // With 440 Hz and 4 seconds this reads sine=frequency=440:sample_rate=44100:duration=4.000.
    const QString source = QStringLiteral("sine=frequency=%1:sample_rate=44100:duration=%2")
                               .arg(frequencyHz)
                               .arg(seconds, 0, 'f', 3);
    QProcess process;
    // Merged, so that readAll() below also returns what ffmpeg wrote to its error channel.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(ffmpeg, {QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                           QStringLiteral("error"), QStringLiteral("-nostdin"),
                           QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("lavfi"),
                           QStringLiteral("-i"), source, QStringLiteral("-ac"),
                           QStringLiteral("1"), QStringLiteral("-c:a"), codec,
                           QStringLiteral("-b:a"), QStringLiteral("64k"), path});
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        // Still running here means that the 30 seconds ran out; the process is ended before its
        // output is reported.
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
        ADD_FAILURE() << "makeTestTone: ffmpeg failed for " << path.toStdString() << ": "
                      << process.readAll().toStdString() << process.errorString().toStdString();
        return QString();
    }
    return path;
}
