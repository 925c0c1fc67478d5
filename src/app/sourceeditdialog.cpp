/*
 * Edits one music source and gives it back as a new SourceEntry. The constructor fills the fields
 * from the given entry, kindChanged() fits them to the chosen kind, and accept() closes the dialog
 * only when entry() reports no problem. After that the caller reads entry() and password()
 * separately, since the password is not part of what entry() fills in.
 */
#include "app/sourceeditdialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

// The fingerprint has no field in the dialog; it is held here so that entry() can hand it back
// unchanged.
SourceEditDialog::SourceEditDialog(const SourceEntry &entry, QWidget *parent)
    : QDialog(parent), m_fingerprint(entry.fingerprint)
{
    setWindowTitle(QStringLiteral("音乐来源"));
    m_kind = new QComboBox(this);
    m_kind->addItem(QStringLiteral("站点"), int(SourceEntry::Kind::Site));
    m_kind->addItem(QStringLiteral("Subsonic 服务器"), int(SourceEntry::Kind::Subsonic));
    m_kind->addItem(QStringLiteral("DLNA 媒体服务器"), int(SourceEntry::Kind::Dlna));
    // Looked up by the kind stored with the item, so the order of the rows may change without
    // breaking the selection.
    m_kind->setCurrentIndex(m_kind->findData(int(entry.kind)));
    m_name = new QLineEdit(entry.name, this);
    m_address = new QLineEdit(entry.address, this);
    m_user = new QLineEdit(entry.user, this);
    m_password = new QLineEdit(this);
    m_password->setEchoMode(QLineEdit::Password);
    // The field starts empty whatever is stored, and the placeholder tells the user that leaving
    // it so keeps the saved password.
    m_password->setPlaceholderText(QStringLiteral("不改变已保存的密码"));
    m_on = new QCheckBox(QStringLiteral("启用"), this);
    m_on->setChecked(entry.on);
    m_problem = new QLabel(this);
    m_problem->setTextFormat(Qt::PlainText);
    m_problem->setStyleSheet(QStringLiteral("color: red;"));

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("类型:"), m_kind);
    form->addRow(QStringLiteral("名称:"), m_name);
    form->addRow(QStringLiteral("地址:"), m_address);
    form->addRow(QStringLiteral("用户名:"), m_user);
    form->addRow(QStringLiteral("密码:"), m_password);
    form->addRow(QString(), m_on);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &SourceEditDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_problem);
    layout->addWidget(buttons);
    setMinimumWidth(420);
    connect(m_kind, &QComboBox::currentIndexChanged, this, &SourceEditDialog::kindChanged);
    // Called by hand because the index was set before the signal was connected; without this the
    // account fields and the address hint would not fit the kind until the user changed it.
    kindChanged();
}

void SourceEditDialog::kindChanged()
{
    const auto kind = SourceEntry::Kind(m_kind->currentData().toInt());
    const bool account = kind == SourceEntry::Kind::Subsonic;
    // Disabling keeps the text, so a user name typed for Subsonic is there again after switching
    // to another kind and back; entry() and password() leave it out meanwhile.
    m_user->setEnabled(account);
    m_password->setEnabled(account);
    switch (kind) {
    case SourceEntry::Kind::Site:
        m_address->setPlaceholderText(QStringLiteral("主机:端口，例如 192.168.1.5:8631"));
        break;
    case SourceEntry::Kind::Subsonic:
        m_address->setPlaceholderText(QStringLiteral("例如 http://192.168.1.5:4533"));
        break;
    case SourceEntry::Kind::Dlna:
        m_address->setPlaceholderText(
            QStringLiteral("设备描述地址，例如 http://192.168.1.5:8200/rootDesc.xml"));
        break;
    }
}

SourceEntry SourceEditDialog::entry() const
{
    SourceEntry entry;
    entry.kind = SourceEntry::Kind(m_kind->currentData().toInt());
    entry.name = m_name->text().trimmed();
    entry.address = m_address->text().trimmed();
    entry.user = entry.kind == SourceEntry::Kind::Subsonic ? m_user->text().trimmed() : QString();
    entry.on = m_on->isChecked();
    entry.fingerprint = m_fingerprint;
    return entry;
}

QString SourceEditDialog::password() const
{
    // Empty both for a kind without an account and for a field left blank, so the caller cannot
    // tell the two apart from this value alone.
    return m_password->isEnabled() ? m_password->text() : QString();
}

void SourceEditDialog::accept()
{
    // Checks the same trimmed values the caller will get. With a problem the dialog stays open and
    // shows it; an empty text clears an earlier message.
    const QString problem = entry().problem();
    m_problem->setText(problem);
    if (problem.isEmpty())
        QDialog::accept();
}
