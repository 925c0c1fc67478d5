#include "widgets/qtuserdialogs.h"

#include <QFileDialog>
#include <QMessageBox>

namespace {
const QString Caption = QStringLiteral("Tunvale");
}

QStringList QtPlaylistDialogs::chooseFilesToOpen(const QString &filter, const QString &folder,
                                                 bool several)
{
    if (several)
        return QFileDialog::getOpenFileNames(m_parent, Caption, folder, filter);
    const QString path = QFileDialog::getOpenFileName(m_parent, Caption, folder, filter);
    return path.isEmpty() ? QStringList() : QStringList{path};
}

QString QtPlaylistDialogs::chooseFileToSave(const QString &filter)
{
    QFileDialog dialog(m_parent, Caption, QString(), filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The suffix goes on before the dialog checks for an existing file, so the
    // question about replacing names the file that will be written.
    dialog.setDefaultSuffix(QStringLiteral("tvp"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

void QtPlaylistDialogs::showMessage(const QString &text)
{
    QMessageBox::information(m_parent, Caption, text);
}

void QtPlaylistDialogs::showError(const QString &text)
{
    QMessageBox::critical(m_parent, Caption, text);
}
