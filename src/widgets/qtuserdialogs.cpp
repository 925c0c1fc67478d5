/*
 * Puts the program's questions to the user through modal Qt dialogs and returns the answers. The
 * file and folder choosers share m_lastFolders, keyed by filter text: startFolder() looks up where
 * to open, usableFolder() replaces an unfit folder by the home folder, and remember() records the
 * place after a choice. Message boxes go through askPlain(), and owner() supplies the window each
 * dialog belongs to. A cancelled chooser returns an empty result and leaves the remembered folder
 * as it was.
 */
#include "widgets/qtuserdialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QRegularExpression>
#include <QStorageInfo>

namespace {
const QString Caption = QStringLiteral("Tunvale");

QString captionOr(const QString &title)
{
    return title.isEmpty() ? Caption : title;
}

// Messages carry file names, titles and reasons from outside: shown as the
// characters they are, never as markup.
QMessageBox::StandardButton askPlain(QWidget *owner, QMessageBox::Icon icon,
                                     const QString &caption, const QString &text,
                                     QMessageBox::StandardButtons buttons)
{
    // Built by hand because the static QMessageBox functions take no text format and would guess
    // from the text whether it is markup.
    QMessageBox box(icon, caption, text, buttons, owner);
    box.setTextFormat(Qt::PlainText);
    return QMessageBox::StandardButton(box.exec());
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
    // Links are resolved first, so that a link in the home folder leading to /proc is judged by
    // its target. The path is empty when the target does not exist. The caller still gets the
    // folder as it was named, link included.
    const QString real = info.canonicalFilePath();
    if (real.isEmpty() || isPseudoFileSystem(QStorageInfo(real).fileSystemType()))
        return QDir::homePath();
    return folder;
}

QString QtUserDialogs::saveSuffix(const QString &nameFilter, const QString &defaultSuffix)
{
    // Takes the bracketed list at the very end of a filter: "Music (*.mp3 *.wma)" gives "*.mp3
    // *.wma".
    static const QRegularExpression patterns(QStringLiteral("\\(([^()]*)\\)\\s*$"));
    // Accepts a pattern that stands for one plain extension. "*.mp3" gives "mp3", while "*",
    // "*.*", "*.tar.gz" and "*.mp[34]" do not match and are passed over.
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
    // The caller's suffix stays when the filter allows it or names no extension. With "m3u" as
    // that suffix, "(*.txt *.m3u)" and "(*)" both keep "m3u", and "(*.txt *.lst)" gives "txt".
    if (extensions.isEmpty() || extensions.contains(defaultSuffix, Qt::CaseInsensitive))
        return defaultSuffix;
    return extensions.constFirst();
}

QWidget *QtUserDialogs::owner() const
{
    // The active window may be null as well, when none of the program's windows has the focus; the
    // dialog then opens without a parent.
    return m_parent ? m_parent.data() : QApplication::activeWindow();
}

QString QtUserDialogs::startFolder(const QString &filter) const
{
    // A filter not used before yields an empty folder, which becomes the home folder. The check is
    // repeated at each opening because a remembered folder may have been removed since.
    return usableFolder(m_lastFolders.value(filter));
}

void QtUserDialogs::remember(const QString &filter, const QString &chosenPath, bool isFolder)
{
    // An empty path means a cancelled dialog and must not replace the entry. For a file its
    // directory is kept, for a folder the folder itself.
    if (!chosenPath.isEmpty())
        m_lastFolders.insert(filter, isFolder ? chosenPath : QFileInfo(chosenPath).absolutePath());
}

QStringList QtUserDialogs::chooseFilesToOpen(const QString &filter, const QString &folder,
                                             bool several, const QString &title)
{
    // A folder named by the caller goes before the remembered one, but has to pass the same check.
    const QString start = folder.isEmpty() ? startFolder(filter) : usableFolder(folder);
    QStringList paths;
    if (several) {
        paths = QFileDialog::getOpenFileNames(owner(), captionOr(title), start, filter);
    } else {
        const QString path =
            QFileDialog::getOpenFileName(owner(), captionOr(title), start, filter);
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
    // A dialog object rather than the static getSaveFileName(), because the suffix has to follow
    // the filter while the dialog is open.
    QFileDialog dialog(owner(), captionOr(title), startFolder(filter), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // A filter the user chooses decides the extension, also when chosen last;
    // the first one shown keeps the caller's suffix.
    dialog.setDefaultSuffix(defaultSuffix);
    // Both captures are references; they hold because the dialog, which sends the signal, ends
    // inside this call.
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
    // The empty filter is the key for folders, so a file chooser called without a filter shares
    // this entry.
    const QString folder =
        QFileDialog::getExistingDirectory(owner(), captionOr(title), startFolder(QString()));
    remember(QString(), folder, true);
    return folder;
}

bool QtUserDialogs::askYesNo(const QString &text, const QString &caption)
{
    // Escape counts as No here, being the one button with a refusing role, so closing the box does
    // not agree to anything.
    return askPlain(owner(), QMessageBox::Question, captionOr(caption), text,
                    QMessageBox::Yes | QMessageBox::No)
        == QMessageBox::Yes;
}

void QtUserDialogs::showMessage(const QString &text)
{
    askPlain(owner(), QMessageBox::Information, Caption, text, QMessageBox::Ok);
}

void QtUserDialogs::showError(const QString &text)
{
    askPlain(owner(), QMessageBox::Critical, Caption, text, QMessageBox::Ok);
}

std::optional<FontChoice> QtUserDialogs::chooseFontAndColour(const FontChoice &initial)
{
    FontColourDialog dialog(initial, owner());
    // An empty optional keeps cancelling apart from confirming the initial choice unchanged.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.choice();
}
