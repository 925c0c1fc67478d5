#pragma once

#include "app/sourcelist.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

// "音乐来源": one source's kind, name, address, user, password and switch. The
// password field starts empty; an empty password on OK keeps the one known.
// OK is refused, with the reason shown, while the entry cannot be kept.
class SourceEditDialog : public QDialog
{
    Q_OBJECT
public:
    SourceEditDialog(const SourceEntry &entry, QWidget *parent = nullptr);

    SourceEntry entry() const;
    QString password() const;

    void accept() override;

private:
    void kindChanged();

    QString m_fingerprint;
    QComboBox *m_kind;
    QLineEdit *m_name;
    QLineEdit *m_address;
    QLineEdit *m_user;
    QLineEdit *m_password;
    QCheckBox *m_on;
    QLabel *m_problem;
};
