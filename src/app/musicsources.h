#pragma once

#include "app/sourcelist.h"

#include <QHash>
#include <QList>
#include <QObject>

#include <functional>

class MusicSource;
struct SourceSong;
class SecretStore;
class SourceRequest;

// The further music sources of a run: made from the settings' entries, given
// their passwords from the secret store, handed to the search's request (the
// switched-on ones, in list order), and asked for the fresh stream address of a
// remembered one. Owns the sources and their page loaders. A kind without a
// maker (DLNA until one is set) takes no part in requests.
class MusicSources : public QObject
{
    Q_OBJECT
public:
    // The password for entry, asked of the user; empty when none was given.
    using PasswordAsker = std::function<QString(const SourceEntry &entry, const QString &why)>;
    using Maker = std::function<MusicSource *(const SourceEntry &entry, QObject *parent)>;
    // Looks for media servers on the network and reports each one found, by
    // its name and description address, for as long as context lives.
    using Found = std::function<void(const QString &name, const QString &descriptionAddress)>;
    using ServerFinder = std::function<void(QObject *context, Found found)>;

    MusicSources(SourceRequest &request, SecretStore &secrets, QObject *parent = nullptr);
    ~MusicSources() override;

    const QList<SourceEntry> &entries() const { return m_entries; }
    // Makes the sources anew and hands the switched-on ones to the request.
    void setEntries(const QList<SourceEntry> &entries);
    // Reads the password of every switched-on source that has a user; one the
    // secret store does not hold, or every one without a secret store, is
    // asked of the user (the start of a run).
    void readPasswords();
    // Keeps password for entry: in the secret store, or for this run only.
    void setPassword(const SourceEntry &entry, const QString &password);
    // The password this run knows for entry; empty when none.
    QString password(const SourceEntry &entry) const;

    void setPasswordAsker(PasswordAsker asker) { m_asker = std::move(asker); }
    void setDlnaMaker(Maker maker) { m_dlnaMaker = std::move(maker); }
    // The sources dialog offers "查找..." once a finder is set.
    void setServerFinder(ServerFinder finder) { m_finder = std::move(finder); }
    const ServerFinder &serverFinder() const { return m_finder; }

    // A new source for entry with password (for the dialog's test), owned by
    // parent; nullptr for a kind that cannot be made here.
    MusicSource *make(const SourceEntry &entry, const QString &password, QObject *parent) const;
    // The address to play for a remembered address of one of the sources;
    // empty when it is none of theirs.
    QString streamAddress(const QString &remembered) const;
    // The cover address (free of credentials) of a song one of the sources
    // found in this run, by its remembered form or address; for a remembered
    // Subsonic song not found in this run, the server's cover of its id.
    // Empty when none is known.
    QString coverAddress(const QString &songAddress) const;
    // The address to fetch for such a cover address: with the credentials
    // its source wants; the address itself when it needs none.
    QString coverFetchAddress(const QString &cover) const;

signals:
    // A line for the user about the passwords (no secret store, ...).
    void notice(const QString &text);

private:
    struct Built
    {
        SourceEntry entry;
        MusicSource *source = nullptr;
    };
    void applyPassword(const SourceEntry &entry, const QString &password);
    void keepCovers(const QList<SourceSong> &songs);

    SourceRequest &m_request;
    SecretStore &m_secrets;
    QList<SourceEntry> m_entries;
    QList<Built> m_built;
    QHash<QString, QString> m_passwords; // by secret key, this run
    // Cover addresses of the songs found, by remembered form or address;
    // bounded by MaxCovers, emptied when the sources are made anew.
    QHash<QString, QString> m_covers;
    static constexpr int MaxCovers = 5000;
    PasswordAsker m_asker;
    Maker m_dlnaMaker;
    ServerFinder m_finder;
    bool m_noticeGiven = false;
};
