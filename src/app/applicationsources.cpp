#include "app/application.h"

#include "app/keptfile.h"
#include "app/mainwindow.h"
#include "app/musicsources.h"
#include "app/sourcesdialog.h"
#include "core/userdialogs.h"
#include "hosted/secretstore.h"
#include "search/playbackattempt.h"
#include "search/searchcontroller.h"

#include <QInputDialog>

void Application::createMusicSources()
{
    m_musicSources = std::make_unique<MusicSources>(m_search->sources(), *m_secrets);
    // A remembered address of a source plays through a fresh stream address.
    m_attempt->setAddressResolver(
        [this](const QString &address) { return m_musicSources->streamAddress(address); });
    m_musicSources->setPasswordAsker([this](const SourceEntry &entry, const QString &why) {
        bool ok = false;
        const QString password = QInputDialog::getText(
            m_mainWindow.get(), QStringLiteral("音乐来源"),
            QStringLiteral("%1。\n请输入“%2”（用户 %3）的密码：").arg(why, entry.name, entry.user),
            QLineEdit::Password, QString(), &ok);
        return ok ? password : QString();
    });
    connect(m_musicSources.get(), &MusicSources::notice, this,
            [this](const QString &text) { m_dialogs->showMessage(text); });
}

// Start-up, once tvl.ini has been read.
void Application::applyMusicSources()
{
    m_musicSources->setEntries(m_settings.sources);
    m_musicSources->readPasswords();
}

// "选项" → "音乐来源...": the list as the dialog leaves it is used at once and
// kept in tvl.ini at closing; the passwords go to the secret store.
void Application::showMusicSources()
{
    SourcesDialog dialog(m_musicSources->entries(), *m_musicSources, m_mainWindow.get());
    if (const MusicSources::ServerFinder &finder = m_musicSources->serverFinder()) {
        dialog.setServerFinder([&dialog, finder] {
            finder(&dialog, [&dialog](const QString &name, const QString &address) {
                dialog.addFoundServer(name, address);
            });
        });
    }
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QList<SourceEntry> before = m_musicSources->entries();
    const QList<SourceEntry> after = dialog.entries();
    for (const SourceEntry &entry : before) {
        const bool kept = std::any_of(after.begin(), after.end(), [&](const SourceEntry &e) {
            return e.secretKey() == entry.secretKey();
        });
        if (!kept && entry.kind == SourceEntry::Kind::Subsonic)
            m_secrets->remove(entry.secretKey());
    }
    m_settings.sources = after;
    m_musicSources->setEntries(after);
    const QHash<QString, QString> passwords = dialog.passwords();
    for (const SourceEntry &entry : after) {
        if (passwords.contains(entry.secretKey()))
            m_musicSources->setPassword(entry, passwords.value(entry.secretKey()));
    }
}
