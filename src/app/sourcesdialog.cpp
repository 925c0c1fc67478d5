/*
 * Edits a private copy of the source list, shown as a table, and hands it back through entries()
 * and passwords() for the caller to keep. Row r of the table and m_entries[r] always describe the
 * same source, so whatever adds, removes or swaps one has to do the same to the other. Passwords
 * typed here gather under the entry's secret key. A test builds a temporary MusicSource for the
 * selected row; its answer comes back through tested(), which finds the row anew and may ask about
 * a certificate and test once more.
 */
#include "app/sourcesdialog.h"

#include "app/musicsources.h"
#include "app/sourceeditdialog.h"
#include "hosted/musicsource.h"
#include "hosted/subsonicsource.h"
#include "widgets/windowutil.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

QString kindCaption(SourceEntry::Kind kind)
{
    switch (kind) {
    case SourceEntry::Kind::Site:
        return QStringLiteral("站点");
    case SourceEntry::Kind::Subsonic:
        return QStringLiteral("Subsonic");
    case SourceEntry::Kind::Dlna:
        return QStringLiteral("DLNA");
    }
    return {};
}

// Groups of two hex digits, for reading out to the user.
QString readableFingerprint(const QString &hex)
{
    QStringList pairs;
    // Stepping by two with i + 1 in range drops an odd last digit: "a1b2c" gives "A1:B2".
    for (qsizetype i = 0; i + 1 < hex.size(); i += 2)
        pairs << hex.mid(i, 2).toUpper();
    return pairs.join(QLatin1Char(':'));
}

} // namespace

SourcesDialog::SourcesDialog(const QList<SourceEntry> &entries, MusicSources &sources,
                             QWidget *parent)
    : QDialog(parent), m_sources(sources), m_entries(entries)
{
    setWindowTitle(QStringLiteral("音乐来源"));
    auto *intro = new QLabel(QStringLiteral("点歌时先找“搜索站点”，再按下列顺序找各个来源："), this);

    m_table = new QTableWidget(0, ColumnCount, this);
    m_table->setHorizontalHeaderLabels({QStringLiteral("启用"), QStringLiteral("名称"),
                                        QStringLiteral("类型"), QStringLiteral("地址"),
                                        QStringLiteral("用户名"), QStringLiteral("测试")});
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->verticalHeader()->hide();
    m_table->horizontalHeader()->setStretchLastSection(true);
    m_table->setColumnWidth(On, 40);
    m_table->setColumnWidth(Name, 110);
    m_table->setColumnWidth(Kind, 70);
    m_table->setColumnWidth(Address, 220);
    m_table->setColumnWidth(User, 80);
    m_table->setMinimumSize(680, 220);
    // The row has to exist before setRow() can put items into it.
    for (int r = 0; r < m_entries.size(); ++r) {
        m_table->insertRow(r);
        setRow(r, m_entries[r]);
    }

    auto *add = new QPushButton(QStringLiteral("添加..."), this);
    m_edit = new QPushButton(QStringLiteral("编辑..."), this);
    m_remove = new QPushButton(QStringLiteral("删除"), this);
    m_up = new QPushButton(QStringLiteral("上移"), this);
    m_down = new QPushButton(QStringLiteral("下移"), this);
    m_test = new QPushButton(QStringLiteral("测试"), this);
    m_find = new QPushButton(QStringLiteral("查找..."), this);
    m_find->setToolTip(QStringLiteral("查找局域网中的 DLNA 媒体服务器"));
    m_find->hide();
    auto *column = new QVBoxLayout;
    for (QPushButton *button : {add, m_edit, m_remove, m_up, m_down, m_test, m_find}) {
        // In a dialog, push buttons are auto-default unless told otherwise, and Enter could then
        // press one of these instead of OK.
        button->setAutoDefault(false);
        column->addWidget(button);
    }
    column->addStretch();

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *row = new QHBoxLayout;
    row->addWidget(m_table);
    row->addLayout(column);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addLayout(row);
    layout->addWidget(buttons);

    connect(add, &QPushButton::clicked, this, &SourcesDialog::addSource);
    connect(m_edit, &QPushButton::clicked, this, &SourcesDialog::editSource);
    connect(m_remove, &QPushButton::clicked, this, &SourcesDialog::removeSource);
    connect(m_up, &QPushButton::clicked, this, &SourcesDialog::moveUp);
    connect(m_down, &QPushButton::clicked, this, &SourcesDialog::moveDown);
    connect(m_test, &QPushButton::clicked, this, &SourcesDialog::testSource);
    // The finder is looked up at click time, so one set or replaced after construction is the one
    // that runs.
    connect(m_find, &QPushButton::clicked, this, [this] {
        if (m_finder)
            m_finder();
    });
    connect(m_table, &QTableWidget::itemSelectionChanged, this, &SourcesDialog::updateButtons);
    connect(m_table, &QTableWidget::cellDoubleClicked, this, &SourcesDialog::editSource);
    // Carries a click on the check box into m_entries at once, so entries() is right without
    // reading the table. Writing a test result raises this signal too, which is why the column is
    // checked.
    connect(m_table, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *item) {
        if (item->column() == On && item->row() < m_entries.size())
            m_entries[item->row()].on = item->checkState() == Qt::Checked;
    });
    if (!m_entries.isEmpty())
        selectRow(0);
    updateButtons();
}

SourcesDialog::~SourcesDialog() = default;

QList<SourceEntry> SourcesDialog::entries() const
{
    return m_entries;
}

int SourcesDialog::currentRow() const
{
    const QList<QTableWidgetSelectionRange> ranges = m_table->selectedRanges();
    // Single selection of whole rows leaves at most one range, so its top row is the selected row;
    // -1 stands for none, and callers must check for it.
    return ranges.isEmpty() ? -1 : ranges.first().topRow();
}

// A row outside the table just clears the selection. The buttons are updated here as well as by
// the selection signal, because a change in the number of rows alone can alter what may move down.
void SourcesDialog::selectRow(int row)
{
    m_table->clearSelection();
    if (row >= 0 && row < m_table->rowCount())
        m_table->selectRow(row);
    updateButtons();
}

// Fills the row from the entry, for new and existing rows alike. The table owns its items and
// deletes the one that setItem() replaces. The row must already exist.
void SourcesDialog::setRow(int row, const SourceEntry &entry)
{
    // With signals blocked, filling the row does not run the itemChanged handler as if the user
    // had clicked the check box.
    const QSignalBlocker blocker(m_table);
    auto *on = new QTableWidgetItem;
    on->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    on->setCheckState(entry.on ? Qt::Checked : Qt::Unchecked);
    m_table->setItem(row, On, on);
    m_table->setItem(row, Name, new QTableWidgetItem(entry.name));
    m_table->setItem(row, Kind, new QTableWidgetItem(kindCaption(entry.kind)));
    m_table->setItem(row, Address, new QTableWidgetItem(entry.address));
    m_table->setItem(row, User, new QTableWidgetItem(entry.user));
    // An existing test cell is kept with its text. editSource() therefore clears it, and move()
    // carries the text over by hand.
    if (!m_table->item(row, Test))
        m_table->setItem(row, Test, new QTableWidgetItem);
}

void SourcesDialog::updateButtons()
{
    const int row = currentRow();
    m_edit->setEnabled(row >= 0);
    m_remove->setEnabled(row >= 0);
    m_test->setEnabled(row >= 0);
    m_up->setEnabled(row > 0);
    // With three rows, row 0 can only move down, row 1 both ways and row 2 only up; with no
    // selection row is -1 and all five buttons are off.
    m_down->setEnabled(row >= 0 && row + 1 < m_table->rowCount());
}

void SourcesDialog::setServerFinder(std::function<void()> finder)
{
    m_finder = std::move(finder);
    m_find->setVisible(bool(m_finder));
}

// Takes one server from the finder. A server already listed under exactly the same address is
// passed over, so searching twice adds nothing twice.
void SourcesDialog::addFoundServer(const QString &name, const QString &descriptionAddress)
{
    for (const SourceEntry &entry : std::as_const(m_entries)) {
        if (entry.kind == SourceEntry::Kind::Dlna && entry.address == descriptionAddress)
            return;
    }
    SourceEntry entry;
    entry.kind = SourceEntry::Kind::Dlna;
    // problem() refuses an empty name, so a nameless server goes by its address. The separator is
    // taken out because it cannot be stored.
    entry.name = name.isEmpty() ? descriptionAddress : name;
    entry.name.remove(QLatin1Char('|'));
    entry.address = descriptionAddress;
    if (!entry.problem().isEmpty())
        return;
    m_entries.append(entry);
    const int row = m_table->rowCount();
    m_table->insertRow(row);
    setRow(row, entry);
    selectRow(row);
}

// Asks for the entry's new values, through m_editor when one is set and otherwise through the
// modal dialog. Cancelling the dialog leaves entry and password untouched.
bool SourcesDialog::edit(SourceEntry &entry, QString &password, bool isNew)
{
    if (m_editor)
        return m_editor(entry, password, isNew);
    SourceEditDialog dialog(entry, this);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    entry = dialog.entry();
    password = dialog.password();
    return true;
}

void SourcesDialog::addSource()
{
    SourceEntry entry;
    QString password;
    // SourceEditDialog refuses a bad entry itself, but an editor set with setEditor() need not, so
    // problem() is asked again before the entry joins the list.
    if (!edit(entry, password, true) || !entry.problem().isEmpty())
        return;
    m_entries.append(entry);
    const int row = m_table->rowCount();
    m_table->insertRow(row);
    setRow(row, entry);
    // An empty password means that the known one stays, so nothing is recorded; an empty value in
    // m_passwords would hide the stored one in testSource().
    if (!password.isEmpty())
        m_passwords.insert(entry.secretKey(), password);
    selectRow(row);
}

void SourcesDialog::editSource()
{
    const int row = currentRow();
    if (row < 0)
        return;
    // Works on a copy, so that a cancelled or refused edit leaves the list as it was.
    SourceEntry entry = m_entries[row];
    QString password;
    if (!edit(entry, password, false) || !entry.problem().isEmpty())
        return;
    // A certificate accepted for one server is not accepted for another.
    if (entry.address != m_entries[row].address)
        entry.fingerprint.clear();
    m_entries[row] = entry;
    setRow(row, entry);
    // The old result was for the values before the edit.
    m_table->item(row, Test)->setText(QString());
    if (!password.isEmpty())
        m_passwords.insert(entry.secretKey(), password);
}

void SourcesDialog::removeSource()
{
    const int row = currentRow();
    if (row < 0)
        return;
    // The key is built from the entry, so the password has to go before the entry does.
    m_passwords.remove(m_entries[row].secretKey());
    m_entries.removeAt(row);
    m_table->removeRow(row);
    // Selects the row that moved up into the gap, or the new last one: removing row 2 of three
    // gives min(2, 1) = 1. After the only row it gives -1, which clears the selection and disables
    // the buttons.
    selectRow(std::min(row, m_table->rowCount() - 1));
}

void SourcesDialog::moveUp()
{
    move(-1);
}

void SourcesDialog::moveDown()
{
    move(1);
}

void SourcesDialog::move(int by)
{
    const int row = currentRow();
    const int to = row + by;
    // The check on row is needed besides those on the target: with nothing selected, moving down
    // gives row -1 and target 0, which looks valid.
    if (row < 0 || to < 0 || to >= m_entries.size())
        return;
    m_entries.swapItemsAt(row, to);
    // setRow() leaves the test cells alone, so their texts are read first and written back
    // crosswise. Each result thus stays with its source.
    const QString rowTest = m_table->item(row, Test)->text();
    const QString toTest = m_table->item(to, Test)->text();
    setRow(row, m_entries[row]);
    setRow(to, m_entries[to]);
    m_table->item(row, Test)->setText(toTest);
    m_table->item(to, Test)->setText(rowTest);
    selectRow(to);
}

// Starts a test of the selected row and returns before the answer is in. Each test has its own
// source object, built from the entry as it stands now.
void SourcesDialog::testSource()
{
    const int row = currentRow();
    if (row < 0)
        return;
    delete m_testing;
    const SourceEntry entry = m_entries[row];
    // A password typed in this dialog wins over the one m_sources knows, so it can be tested
    // before OK.
    const QString password = m_passwords.contains(entry.secretKey())
        ? m_passwords.value(entry.secretKey())
        : m_sources.password(entry);
    MusicSource *source = m_sources.make(entry, password, this);
    // No source could be made for this entry, so the test ends here and still reports through
    // testFinished().
    if (!source) {
        m_table->item(row, Test)->setText(QStringLiteral("此类来源暂不可用"));
        emit testFinished(row, false, m_table->item(row, Test)->text());
        return;
    }
    m_testing = source;
    m_table->item(row, Test)->setText(QStringLiteral("正在测试..."));
    // The entry is captured by value and not by row number, since rows can move or vanish before
    // the answer comes.
    connect(source, &MusicSource::tested, this, [this, source, entry](bool ok,
                                                                      const QString &message) {
        tested(source, entry, ok, message);
    });
    source->test();
}

bool SourcesDialog::askCertificate(const SourceEntry &entry, const QString &fingerprint)
{
    QMessageBox box(QMessageBox::Question, QStringLiteral("音乐来源"),
                    QStringLiteral("“%1”的证书不受系统信任（可能是自签名证书）。\n"
                                   "SHA-256 指纹：\n%2\n\n确认这是您自己的服务器，并接受这个证书吗？")
                        .arg(entry.name, readableFingerprint(fingerprint)),
                    QMessageBox::Yes | QMessageBox::No, this);
    // The name is the user's or a server's own text; as plain text, markup in it cannot change how
    // the question looks.
    box.setTextFormat(Qt::PlainText);
    return box.exec() == QMessageBox::Yes;
}

void SourcesDialog::tested(MusicSource *source, const SourceEntry &entry, bool ok,
                           const QString &message)
{
    source->deleteLater();
    // The search compares every field, so a source that was only moved is still found: tested in
    // row 0 and moved to row 2, it gives 2.
    const int row = int(m_entries.indexOf(entry));
    if (row < 0)
        return; // the source was edited or removed meanwhile
    // Only a Subsonic source can report a refused certificate; for other kinds the cast gives null
    // and the fingerprint stays empty.
    const auto *subsonic = qobject_cast<SubsonicSource *>(source);
    const QString fingerprint = subsonic ? subsonic->refusedFingerprint() : QString();
    if (!ok && !fingerprint.isEmpty()) {
        const bool accept = m_question ? m_question(entry, fingerprint)
                                       : askCertificate(entry, fingerprint);
        if (accept) {
            // testSource() reads the selected row's entry from m_entries, so the fingerprint is
            // stored and the row selected first; the user may have selected another one meanwhile.
            // testFinished() is left to the new test.
            m_entries[row].fingerprint = fingerprint;
            selectRow(row);
            testSource();
            return;
        }
    }
    m_table->item(row, Test)->setText(message);
    m_table->item(row, Test)->setToolTip(WindowUtil::plainToolTip(message));
    emit testFinished(row, ok, message);
}
