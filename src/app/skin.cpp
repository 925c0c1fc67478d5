/*
 * Finds a skin file, checks its size, decodes it and sets it as the application's style sheet.
 * load() does the work, and choose() only puts the cancelled case in front of it;
 * SkinDialog::ask() supplies the path but loads nothing itself. The current path is changed before
 * the file is touched, so it can name a skin that was not applied.
 */
#include "app/skin.h"

#include "core/text.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QStringDecoder>

#include <stdexcept>

namespace {

[[noreturn]] void fail(const QString &format, const QString &path)
{
    throw std::runtime_error(format.arg(QDir::toNativeSeparators(path)).toStdString());
}

// Style sheets are written in text editors, which today save UTF-8; a file that
// is not valid UTF-8 is read as GBK like Tunvale's other files.
QString decodeStyleSheet(const QByteArray &bytes)
{
    // Stateless makes a character cut off at the end of the file count as an error too, so such a
    // file also goes to GBK.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    return utf8.hasError() ? Text::fromGbk(bytes) : text;
}

} // namespace

void SkinManager::load(const QString &path)
{
    if (path != m_currentPath) {
        m_currentPath = path;
        emit currentPathChanged(path);
    }
    QString source = path;
    if (!QFileInfo(source).isFile()) {
        // For example, "/old/skin/blue.skn" is looked for as "blue.skn" in the own skin folder. A
        // path ending in a separator has no file name and must not match the folder itself.
        const QString name = Text::fileNameOf(path);
        source = ownSkinFolder() + name;
        if (name.isEmpty() || !QFileInfo(source).isFile())
            return;
    }
    QFile file(source);
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("无法读取皮肤文件 %1"), source);
    // Reads one byte past the limit: 4194304 bytes pass, while 4194305 show that the file is too
    // large without reading the rest.
    const QByteArray bytes = file.read(MaximumFileSize + 1);
    if (bytes.size() > MaximumFileSize)
        fail(QStringLiteral("皮肤文件过大 %1"), source);
    qApp->setStyleSheet(decodeStyleSheet(bytes));
}

QString SkinManager::ownSkinFolder() const
{
    if (!m_ownSkinFolder.isEmpty())
        return m_ownSkinFolder;
    return QCoreApplication::applicationDirPath() + QStringLiteral("/skin/");
}

void SkinManager::setOwnSkinFolder(const QString &folder)
{
    // Empty is kept empty, since ownSkinFolder() takes that as "beside the executable"; adding "/"
    // would turn it into the root folder.
    m_ownSkinFolder = folder.isEmpty() || folder.endsWith(QLatin1Char('/'))
                          ? folder
                          : folder + QLatin1Char('/');
}

QString SkinManager::caption() const
{
    return QStringLiteral("当前皮肤:") + Text::fileNameOf(m_currentPath);
}

bool SkinManager::choose(const QString &chosenPath)
{
    if (chosenPath.isEmpty())
        return false;
    load(chosenPath);
    return true;
}

namespace SkinDialog {

QString ask(QWidget *parent, const QString &programDir)
{
    QString folder = programDir;
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    QFileDialog dialog(parent, QStringLiteral("选择皮肤"), folder + QStringLiteral("skin/"),
                       QStringLiteral("皮肤文件(*.skn)"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}

} // namespace SkinDialog
