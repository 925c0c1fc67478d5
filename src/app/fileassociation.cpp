/*
 * Builds a MIME package, an icon and a desktop entry in memory and installs them under a data
 * folder. write() compares each with the file on disk, replaces those that differ and then runs
 * the desktop's tools if something changed or a cache is absent. Failures are swallowed per file
 * and per tool, so one failing step does not hold up the others. BackgroundWrite runs the same
 * sequence on its own thread and joins it before it is destroyed.
 */
#include "app/fileassociation.h"

#include "core/savefile.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QProcess>
#include <QStandardPaths>

#include <stdexcept>

namespace FileAssociation {

// This type links the parts: the package defines it, the desktop entry claims it and xdg-mime sets
// the entry as its default, so all three take it from here.
const QString MimeType = QStringLiteral("application/x-tvp-playlist");
const QString DesktopFileName = QStringLiteral("tunvale.desktop");
const QString IconName = QStringLiteral("tunvale");
// The M3U, M3U8 and PLS types of the desktop's own type database: Tunvale is
// offered for them; the default program for them stays the user's choice.
const QString PlaylistMimeTypes = QStringLiteral(
    "audio/x-mpegurl;audio/mpegurl;application/vnd.apple.mpegurl;audio/x-scpls;");

namespace {

// Both paths are relative to the data folder and name what the update tools generate; this code
// tests for them but does not write them.
const QString MimeCache = QStringLiteral("mime/mime.cache");
const QString DesktopCache = QStringLiteral("applications/mimeinfo.cache");

// Writes bytes to path (through SaveFile, creating its folder) unless the file
// already holds them; returns whether it wrote. Throws std::runtime_error on failure.
bool writeIfDifferent(const QString &path, const QByteArray &bytes)
{
    // A missing or unreadable file fails to open and is treated as different. Comparing sizes
    // first avoids reading a file whose length already rules out a match.
    QFile existing(path);
    if (existing.open(QIODevice::ReadOnly) && existing.size() == bytes.size()
        && existing.readAll() == bytes)
        return false;
    existing.close();
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        throw std::runtime_error("cannot create the folder");
    SaveFile::write(path, bytes);
    return true;
}

// contents is called inside the try block, so an exception while building the bytes, such as
// execArgument() refusing a path, is caught as well. A failure counts as unchanged and asks for no
// refresh.
bool changedFile(const QString &path, const std::function<QByteArray()> &contents)
{
    try {
        return writeIfDifferent(path, contents());
    } catch (...) {
        return false;
    }
}

void refresh(const QString &dataHome, const Runner &runner)
{
    const struct { const char *tool; QStringList arguments; } steps[] = {
        {"update-mime-database", {dataHome + QStringLiteral("/mime")}},
        {"update-desktop-database", {dataHome + QStringLiteral("/applications")}},
        {"xdg-mime", {QStringLiteral("default"), DesktopFileName, MimeType}},
    };
    // A tool that is not installed is skipped, and a runner that throws does not keep the later
    // tools from running.
    for (const auto &step : steps) {
        const QString program = QStandardPaths::findExecutable(QString::fromLatin1(step.tool));
        if (program.isEmpty())
            continue;
        try {
            runner(program, step.arguments);
        } catch (...) {
        }
    }
}

// A cache that a present tool would build but that is missing: the tools were
// installed after the files were written, or someone removed the cache.
bool cacheMissing(const QString &dataHome)
{
    // A cache counts as missing only if its tool is installed; otherwise a desktop without the
    // tools would ask for a refresh at each start that could not create it.
    const QDir home(dataHome);
    return (!QStandardPaths::findExecutable(QStringLiteral("update-mime-database")).isEmpty()
            && !home.exists(MimeCache))
        || (!QStandardPaths::findExecutable(QStringLiteral("update-desktop-database")).isEmpty()
            && !home.exists(DesktopCache));
}

} // namespace

Paths Paths::under(const QString &dataHome)
{
    // The values follow the member order of Paths; all are strings, so swapping two would still
    // compile.
    return {dataHome + QStringLiteral("/mime/packages/tunvale.xml"),
            dataHome + QStringLiteral("/applications/") + DesktopFileName,
            dataHome + QStringLiteral("/icons/hicolor/64x64/apps/") + IconName
                + QStringLiteral(".png")};
}

QString defaultDataHome()
{
    const QString configured = qEnvironmentVariable("XDG_DATA_HOME");
    if (!configured.isEmpty() && QDir::isAbsolutePath(configured))
        return QDir::cleanPath(configured);
    return QDir::homePath() + QStringLiteral("/.local/share");
}

QString execArgument(const QString &path)
{
    // For "/opt/my app" the file gets two backslashes before the blank: the entry's string
    // unescaping leaves one, and the command-line rules then turn that into a plain blank. A
    // backslash in the path becomes four.
    static const QString reserved = QStringLiteral(" \t\"'\\><~|&;$*?#()`");
    QString out;
    for (const QChar c : path) {
        if (c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            throw std::invalid_argument("an Exec argument cannot hold a line break");
        // A single "%" would start a field code such as the "%f" that desktopEntry() appends.
        if (c == QLatin1Char('%')) {
            out += QStringLiteral("%%");
        } else if (reserved.contains(c)) {
            // The backslash that quotes c for the command line, doubled for the
            // entry's string escaping; a tab goes in as the "\t" escape.
            out += QStringLiteral("\\\\");
            out += c == QLatin1Char('\t') ? QStringLiteral("\\t")
                 : c == QLatin1Char('\\') ? QStringLiteral("\\\\")
                                          : QString(c);
        } else {
            out += c;
        }
    }
    return out;
}

QByteArray mimePackage()
{
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
               "  <mime-type type=\"%1\">\n"
               "    <comment>Tunvale playlist</comment>\n"
               "    <comment xml:lang=\"zh_CN\">Tunvale 点歌列表</comment>\n"
               "    <icon name=\"%2\"/>\n"
               "    <glob pattern=\"*.tvp\"/>\n"
               "  </mime-type>\n"
               "</mime-info>\n")
        .arg(MimeType, IconName)
        .toUtf8();
}

QByteArray desktopEntry(const QString &executablePath)
{
    // The path is made absolute because the desktop may start the entry from a different working
    // directory. A line break in it throws here, and changedFile() then leaves the entry
    // unwritten.
    const QString exec = execArgument(QFileInfo(executablePath).absoluteFilePath());
    // One arg() call with all values substitutes in a single pass, so a "%1" inside the path is
    // not replaced again, as chained calls could do. "%f" has no digit and passes through. The
    // playlist types bring their own closing semicolon.
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Tunvale\n"
                          "GenericName=Jukebox\n"
                          "GenericName[zh_CN]=网络点歌\n"
                          "Comment=Requests songs from the web and plays them\n"
                          "Comment[zh_CN]=在网上点歌并播放\n"
                          "Exec=%1 %f\n"
                          "Icon=%2\n"
                          "MimeType=%3;%4\n"
                          "Categories=AudioVideo;Audio;Player;\n"
                          "Terminal=false\n")
        .arg(exec, IconName, MimeType, PlaylistMimeTypes)
        .toUtf8();
}

QByteArray iconPng()
{
    QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so the corners outside the rounded square must be cleared
    // first.
    image.fill(Qt::transparent);
    {
        // The block ends the painter before the image is saved.
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        QLinearGradient background(0, 0, 0, 64);
        background.setColorAt(0, QColor(0x4a, 0x8c, 0xf0));
        background.setColorAt(1, QColor(0x1c, 0x4c, 0xa8));
        painter.setPen(Qt::NoPen);
        painter.setBrush(background);
        painter.drawRoundedRect(QRectF(2, 2, 60, 60), 12, 12);
        // An eighth note: head, stem and flag.
        painter.setBrush(Qt::white);
        // The head spans x 14 to 32 and the stem x 28 to 32, so their right edges meet; the stem
        // runs from y 12 to 45, about the head's middle, and the flag starts at its top right
        // corner.
        painter.drawEllipse(QRectF(14, 38, 18, 13));
        painter.drawRect(QRectF(28, 12, 4, 33));
        QPainterPath flag;
        flag.moveTo(32, 12);
        flag.cubicTo(40, 18, 50, 20, 46, 34);
        flag.cubicTo(45, 26, 38, 24, 32, 24);
        flag.closeSubpath();
        painter.drawPath(flag);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

void write(const QString &executablePath, const QString &dataHome)
{
    write(executablePath, dataHome, runProcess);
}

void write(const QString &executablePath, const QString &dataHome, const Runner &runner)
{
    const Paths paths = Paths::under(dataHome);
    // The results are joined with |= because || would skip the remaining files after the first
    // change.
    bool changed = changedFile(paths.mimePackage, mimePackage);
    changed |= changedFile(paths.icon, iconPng);
    changed |= changedFile(paths.desktopEntry, [&] { return desktopEntry(executablePath); });
    if (changed || cacheMissing(dataHome))
        refresh(dataHome, runner);
}

// The strings are captured by value since the thread can outlast the caller's arguments. Nothing
// may escape the lambda: an exception leaving a thread function ends the whole program.
BackgroundWrite::BackgroundWrite(const QString &executablePath, const QString &dataHome)
    : m_thread([executablePath, dataHome] {
          try {
              write(executablePath, dataHome);
          } catch (...) {
              // Memory ran out on the way: the association stays as it was.
          }
      })
{
}

BackgroundWrite::~BackgroundWrite()
{
    // Destroying a std::thread that is still joinable would terminate the program.
    finish();
}

void BackgroundWrite::finish()
{
    // After the first join the thread is no longer joinable, so the destructor can call this again
    // after an explicit finish().
    if (m_thread.joinable())
        m_thread.join();
}

void runProcess(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    // The null devices keep a tool from waiting for input or writing into the program's own
    // output.
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start();
    // The blocking waits need no event loop, which lets this run on BackgroundWrite's thread.
    // Starting and finishing have separate limits, so one tool can take 10 + 10 + 1 = 21 seconds,
    // and finish() waits that long too. A failed start or exit code is not reported.
    if (!process.waitForStarted(10000))
        return;
    if (!process.waitForFinished(10000)) {
        process.kill();
        process.waitForFinished(1000);
    }
}

} // namespace FileAssociation
