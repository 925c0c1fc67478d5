#include "widgets/qtuserdialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QMessageBox>
#include <QRegularExpression>
#include <QStorageInfo>

namespace {
const QString Caption = QStringLiteral("Tunvale");

QString captionOr(const QString &title)
{
    return title.isEmpty() ? Caption : title;
}

// Kernel file systems: listing them can open files such as /proc/kmsg, whose
// read never returns.
bool isPseudoFileSystem(const QByteArray &type)
{
    static const QList<QByteArray> types = {
        "proc",     "sysfs",   "devtmpfs", "devpts",     "debugfs", "tracefs",
        "securityfs", "cgroup", "cgroup2", "pstore",     "bpf",     "configfs",
        "efivarfs", "fusectl", "mqueue",  "binfmt_misc", "autofs", "hugetlbfs"};
    return types.contains(type);
}
} // namespace

QString QtUserDialogs::usableFolder(const QString &folder)
{
    const QFileInfo info(folder);
    if (folder.isEmpty() || !info.isDir())
        return QDir::homePath();
    const QString real = info.canonicalFilePath();
    if (real.isEmpty() || isPseudoFileSystem(QStorageInfo(real).fileSystemType()))
        return QDir::homePath();
    return folder;
}

QString QtUserDialogs::saveSuffix(const QString &nameFilter, const QString &defaultSuffix)
{
    static const QRegularExpression patterns(QStringLiteral("\\(([^()]*)\\)\\s*$"));
    static const QRegularExpression extension(QStringLiteral("^\\*\\.([^*?\\[\\].]+)$"));
    const QRegularExpressionMatch list = patterns.match(nameFilter);
    if (!list.hasMatch())
        return defaultSuffix;
    QStringList extensions;
    for (const QString &pattern : list.captured(1).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch match = extension.match(pattern);
        if (match.hasMatch())
            extensions.append(match.captured(1));
    }
    if (extensions.isEmpty() || extensions.contains(defaultSuffix, Qt::CaseInsensitive))
        return defaultSuffix;
    return extensions.constFirst();
}

QWidget *QtUserDialogs::owner() const
{
    return m_parent ? m_parent.data() : QApplication::activeWindow();
}

QString QtUserDialogs::startFolder(const QString &filter) const
{
    return usableFolder(m_lastFolders.value(filter));
}

void QtUserDialogs::remember(const QString &filter, const QString &chosenPath, bool isFolder)
{
    if (!chosenPath.isEmpty())
        m_lastFolders.insert(filter, isFolder ? chosenPath : QFileInfo(chosenPath).absolutePath());
}

QStringList QtUserDialogs::chooseFilesToOpen(const QString &filter, const QString &folder,
                                             bool several)
{
    const QString start = folder.isEmpty() ? startFolder(filter) : usableFolder(folder);
    QStringList paths;
    if (several) {
        paths = QFileDialog::getOpenFileNames(owner(), Caption, start, filter);
    } else {
        const QString path = QFileDialog::getOpenFileName(owner(), Caption, start, filter);
        if (!path.isEmpty())
            paths.append(path);
    }
    if (!paths.isEmpty())
        remember(filter, paths.constFirst());
    return paths;
}

QString QtUserDialogs::chooseFileToSave(const QString &filter, const QString &defaultSuffix,
                                        const QString &proposedName, const QString &title)
{
    QFileDialog dialog(owner(), captionOr(title), startFolder(filter), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // A filter the user chooses decides the extension, also when chosen last;
    // the first one shown keeps the caller's suffix.
    dialog.setDefaultSuffix(defaultSuffix);
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                     [&dialog, &defaultSuffix](const QString &nameFilter) {
                         dialog.setDefaultSuffix(saveSuffix(nameFilter, defaultSuffix));
                     });
    if (!proposedName.isEmpty())
        dialog.selectFile(proposedName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    const QString path = dialog.selectedFiles().constFirst();
    remember(filter, path);
    return path;
}

QString QtUserDialogs::chooseFolder(const QString &title)
{
    const QString folder =
        QFileDialog::getExistingDirectory(owner(), captionOr(title), startFolder(QString()));
    remember(QString(), folder, true);
    return folder;
}

bool QtUserDialogs::askYesNo(const QString &text, const QString &caption)
{
    return QMessageBox::question(owner(), caption.isEmpty() ? Caption : caption, text,
                                 QMessageBox::Yes | QMessageBox::No)
        == QMessageBox::Yes;
}

void QtUserDialogs::showMessage(const QString &text)
{
    QMessageBox::information(owner(), Caption, text);
}

void QtUserDialogs::showError(const QString &text)
{
    QMessageBox::critical(owner(), Caption, text);
}

std::optional<QFont> QtUserDialogs::chooseFont(const QFont &initial)
{
    bool chosen = false;
    const QFont font = QFontDialog::getFont(&chosen, initial, owner(), Caption);
    if (!chosen)
        return std::nullopt;
    return font;
}
