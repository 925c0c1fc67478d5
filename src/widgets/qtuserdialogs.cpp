#include "widgets/qtuserdialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QFontDialog>
#include <QMessageBox>

namespace {
const QString Caption = QStringLiteral("Tunvale");

QString captionOr(const QString &title)
{
    return title.isEmpty() ? Caption : title;
}
} // namespace

QWidget *QtUserDialogs::owner() const
{
    return m_parent ? m_parent.data() : QApplication::activeWindow();
}

QStringList QtUserDialogs::chooseFilesToOpen(const QString &filter, const QString &folder,
                                             bool several)
{
    if (several)
        return QFileDialog::getOpenFileNames(owner(), Caption, folder, filter);
    const QString path = QFileDialog::getOpenFileName(owner(), Caption, folder, filter);
    return path.isEmpty() ? QStringList() : QStringList{path};
}

QString QtUserDialogs::chooseFileToSave(const QString &filter, const QString &defaultSuffix,
                                        const QString &proposedName, const QString &title)
{
    QFileDialog dialog(owner(), captionOr(title), QString(), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(defaultSuffix);
    if (!proposedName.isEmpty())
        dialog.selectFile(proposedName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

QString QtUserDialogs::chooseFolder(const QString &title)
{
    return QFileDialog::getExistingDirectory(owner(), captionOr(title));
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
