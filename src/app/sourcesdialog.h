#pragma once

#include "app/sourcelist.h"

#include <QDialog>
#include <QHash>
#include <QPointer>

#include <functional>

class MusicSource;
class MusicSources;
class QPushButton;
class QTableWidget;

// "音乐来源": the further sources after the search site, in request order, to
// add, edit, remove, switch on and off, move up and down and test. The test
// result stands in the row's "测试" column; an https server whose certificate
// is not trusted offers its fingerprint to accept for that source. Passwords
// given here are handed out by passwords() and never shown again.
class SourcesDialog : public QDialog
{
    Q_OBJECT
public:
    enum Column { On = 0, Name, Kind, Address, User, Test, ColumnCount };

    // Edits entry (a new one when isNew) and sets password (empty: keep the
    // known one); false when the user cancelled.
    using Editor = std::function<bool(SourceEntry &entry, QString &password, bool isNew)>;
    // Whether the user accepts the certificate of fingerprint for entry.
    using CertificateQuestion =
        std::function<bool(const SourceEntry &entry, const QString &fingerprint)>;

    SourcesDialog(const QList<SourceEntry> &entries, MusicSources &sources,
                  QWidget *parent = nullptr);
    ~SourcesDialog() override;

    QList<SourceEntry> entries() const;
    // The passwords given in this dialog, by the entry's secret key.
    QHash<QString, QString> passwords() const { return m_passwords; }

    void setEditor(Editor editor) { m_editor = std::move(editor); }
    void setCertificateQuestion(CertificateQuestion question) { m_question = std::move(question); }
    // The "查找" button lists the media servers on the network: it shows once a
    // finder is set, which reports each server with addFoundServer().
    void setServerFinder(std::function<void()> finder);
    // Adds a DLNA source for a server that was found, switched on.
    void addFoundServer(const QString &name, const QString &descriptionAddress);

    QTableWidget *table() const { return m_table; }
    int currentRow() const;
    void selectRow(int row);

    void addSource();
    void editSource();
    void removeSource();
    void moveUp();
    void moveDown();
    void testSource();

signals:
    // A test ended with the text now in the row's "测试" column.
    void testFinished(int row, bool ok, const QString &message);

private:
    void setRow(int row, const SourceEntry &entry);
    void move(int by);
    void updateButtons();
    bool edit(SourceEntry &entry, QString &password, bool isNew);
    void tested(MusicSource *source, const SourceEntry &entry, bool ok, const QString &message);
    bool askCertificate(const SourceEntry &entry, const QString &fingerprint);

    MusicSources &m_sources;
    QList<SourceEntry> m_entries;
    QHash<QString, QString> m_passwords;
    Editor m_editor;
    CertificateQuestion m_question;
    std::function<void()> m_finder;
    QPointer<MusicSource> m_testing;
    QTableWidget *m_table;
    QPushButton *m_edit;
    QPushButton *m_remove;
    QPushButton *m_up;
    QPushButton *m_down;
    QPushButton *m_test;
    QPushButton *m_find;
};
