/*
 * Builds a MusicSource for each configured entry, hands the enabled ones to the SourceRequest and
 * supplies them with passwords. setEntries() comes first, as it fills the lists that the other
 * methods walk; readPasswords() then fetches the secrets, whose answers reach the sources through
 * applyPassword(). Sources also report the songs they find, from which cover addresses are kept.
 * Lookups of stream and cover addresses ask the built sources in entry order and take the first
 * non-empty answer.
 */
#include "app/musicsources.h"

#include "hosted/httppageloader.h"
#include "hosted/musicsource.h"
#include "hosted/secretstore.h"
#include "hosted/subsonicsource.h"
#include "search/sitesource.h"
#include "search/sourcerequest.h"

MusicSources::MusicSources(SourceRequest &request, SecretStore &secrets, QObject *parent)
    : QObject(parent), m_request(request), m_secrets(secrets)
{
}

MusicSources::~MusicSources()
{
    // The request is emptied before the sources, children of this object, are deleted, so that it
    // is not left pointing at them.
    m_request.setSources({});
}

// The caller gets a source owned by parent, or null when no DLNA maker is set or the kind is
// unknown. The password matters to Subsonic entries alone.
MusicSource *MusicSources::make(const SourceEntry &entry, const QString &password,
                                QObject *parent) const
{
    switch (entry.kind) {
    case SourceEntry::Kind::Site: {
        auto *loader = new HttpPageLoader(parent);
        auto *source = new SiteSource(entry.address, *loader, parent);
        // The loader goes with its source.
        loader->setParent(source);
        return source;
    }
    case SourceEntry::Kind::Subsonic: {
        auto *source = new SubsonicSource(entry.address, entry.user, parent);
        source->setPassword(password);
        source->setAcceptedFingerprint(entry.fingerprint);
        return source;
    }
    case SourceEntry::Kind::Dlna:
        return m_dlnaMaker ? m_dlnaMaker(entry, parent) : nullptr;
    }
    return nullptr;
}

void MusicSources::setEntries(const QList<SourceEntry> &entries)
{
    // Detach first, delete second: the request must not hold a source while it is being destroyed.
    // m_passwords is left alone, so rebuilt sources get the passwords already known in this
    // session.
    m_request.setSources({});
    for (const Built &built : std::as_const(m_built))
        delete built.source;
    m_built.clear();
    m_covers.clear();
    m_entries = entries;
    QList<SourceRequest::Entry> active;
    for (const SourceEntry &entry : entries) {
        MusicSource *source = make(entry, password(entry), this);
        if (!source)
            continue;
        // Entries that are switched off are built and kept too. They take no part in requests, but
        // streamAddress() can still resolve songs remembered from them.
        m_built.append({entry, source});
        connect(source, &MusicSource::found, this, &MusicSources::keepCovers);
        if (!entry.on)
            continue;
        active.append({entry.name, source});
        if (auto *subsonic = qobject_cast<SubsonicSource *>(source))
            subsonic->learnVersion();
    }
    m_request.setSources(active);
}

void MusicSources::readPasswords()
{
    for (const SourceEntry &entry : std::as_const(m_entries)) {
        if (entry.kind != SourceEntry::Kind::Subsonic || !entry.on || entry.user.isEmpty())
            continue;
        // The entry is captured by value because the answer may come after m_entries has been
        // replaced.
        m_secrets.read(entry.secretKey(), [this, entry](SecretStore::Result result,
                                                        const QString &secret) {
            if (result == SecretStore::Result::Found) {
                applyPassword(entry, secret);
                return;
            }
            const QString why = result == SecretStore::Result::Unavailable
                ? SecretStore::unavailableText()
                : QStringLiteral("密钥库中没有这个来源的密码");
            if (result == SecretStore::Result::Unavailable && !m_noticeGiven) {
                // One notice is enough for all entries; the question for a password is still put
                // for each.
                m_noticeGiven = true;
                emit notice(SecretStore::unavailableText()
                            + QStringLiteral("：每次启动时都会询问音乐来源的密码。"));
            }
            const QString given = m_asker ? m_asker(entry, why) : QString();
            // An empty answer changes nothing: no password is applied or stored.
            if (!given.isEmpty())
                setPassword(entry, given);
        });
    }
}

void MusicSources::setPassword(const SourceEntry &entry, const QString &password)
{
    // Applied before it is written, so the password works for this session even if the store
    // cannot keep it. A password found in the store goes straight to applyPassword() and is not
    // written back.
    applyPassword(entry, password);
    m_secrets.write(entry.secretKey(), password);
}

QString MusicSources::password(const SourceEntry &entry) const
{
    return m_passwords.value(entry.secretKey());
}

void MusicSources::applyPassword(const SourceEntry &entry, const QString &password)
{
    m_passwords.insert(entry.secretKey(), password);
    // Matching by secret key, not by pointer, reaches sources rebuilt since the password was asked
    // for, and every entry that shares the key.
    for (const Built &built : std::as_const(m_built)) {
        if (built.entry.secretKey() != entry.secretKey())
            continue;
        if (auto *subsonic = qobject_cast<SubsonicSource *>(built.source))
            subsonic->setPassword(password);
    }
}

QString MusicSources::streamAddress(const QString &remembered) const
{
    for (const Built &built : m_built) {
        const QString address = built.source->streamAddress(remembered);
        if (!address.isEmpty())
            return address;
    }
    return {};
}

void MusicSources::keepCovers(const QList<SourceSong> &songs)
{
    for (const SourceSong &song : songs) {
        if (song.cover.isEmpty())
            continue;
        // A simple bound on memory: at MaxCovers the whole map is dropped and filling starts
        // again. Songs dropped this way can still get a cover from a Subsonic source in
        // coverAddress().
        if (m_covers.size() >= MaxCovers)
            m_covers.clear();
        // The remembered form is preferred as the key, so lookups must pass that form whenever the
        // song has one.
        m_covers.insert(song.remembered.isEmpty() ? song.address : song.remembered, song.cover);
    }
}

QString MusicSources::coverAddress(const QString &songAddress) const
{
    if (const auto kept = m_covers.constFind(songAddress); kept != m_covers.constEnd())
        return *kept;
    for (const Built &built : m_built) {
        if (auto *subsonic = qobject_cast<SubsonicSource *>(built.source)) {
            const QString cover = subsonic->coverAddress(songAddress);
            if (!cover.isEmpty())
                return cover;
        }
    }
    return {};
}

QString MusicSources::coverFetchAddress(const QString &cover) const
{
    for (const Built &built : m_built) {
        const QString address = built.source->coverFetchAddress(cover);
        if (!address.isEmpty())
            return address;
    }
    // No source claims this cover, so its address is used as it stands.
    return cover;
}
