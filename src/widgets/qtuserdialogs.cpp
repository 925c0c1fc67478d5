#include "widgets/qtuserdialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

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
    QMessageBox box(icon, caption, text, buttons, owner);
    box.setTextFormat(Qt::PlainText);
    return QMessageBox::StandardButton(box.exec());
}
} // namespace

QWidget *QtUserDialogs::owner() const
{
    return m_parent ? m_parent.data() : QApplication::activeWindow();
}

QString QtUserDialogs::startFolder(const QString &filter) const
{
    const QString last = m_lastFolders.value(filter);
    return !last.isEmpty() && QFileInfo(last).isDir() ? last : QDir::homePath();
}

void QtUserDialogs::remember(const QString &filter, const QString &chosenPath, bool isFolder)
{
    if (!chosenPath.isEmpty())
        m_lastFolders.insert(filter, isFolder ? chosenPath : QFileInfo(chosenPath).absolutePath());
}

QStringList QtUserDialogs::chooseFilesToOpen(const QString &filter, const QString &folder,
                                             bool several)
{
    const QString start = folder.isEmpty() ? startFolder(filter) : folder;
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
    dialog.setDefaultSuffix(defaultSuffix);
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
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.choice();
}
