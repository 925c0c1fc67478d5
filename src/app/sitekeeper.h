#pragma once

#include "app/filefolders.h"
#include "app/musicfolder.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>

class OwnSite;
class PageLoader;
class QUrl;
class QWidget;

// Tunvale's own sites: one OwnSite for each switched-on site host (search,
// chart) that is a loopback HOST:PORT, all serving the music folder of
// "选项" → "音乐文件夹...". Owns them and ends the ones it started when it is
// stopped or destroyed. Lives on the user-interface thread.
class SiteKeeper : public QObject
{
    Q_OBJECT
public:
    explicit SiteKeeper(FileFolders folders, QObject *parent = nullptr);
    ~SiteKeeper() override;

    // A page loader that waits for the own site of a page's address (SiteGate).
    std::unique_ptr<PageLoader> gate(std::unique_ptr<PageLoader> loader);
    // Settles every loopback host among hosts ("HOST:PORT"), starting the own
    // site where nothing answers. Called once, with the hosts as they are at
    // start.
    void start(const QStringList &hosts);
    // The own site serving address, or nullptr.
    OwnSite *siteFor(const QUrl &address) const;
    OwnSite *siteFor(const QString &host, quint16 port) const;
    MusicFolder::Choice folder() const { return m_choice; }

    // "音乐文件夹...": asks for the folder, starting in the current one.
    void chooseFolder(QWidget *parent);
    // Keeps folder as the music folder in tvl.ini and has the own sites serve
    // it (a site of ours rescans it by starting afresh on it, also when it is
    // the folder served already). Throws
    // std::runtime_error when tvl.ini cannot be written; the sites follow all
    // the same for this run.
    void setFolder(const QString &folder);
    // Ends the sites Tunvale started.
    void stop();

    // HOST:PORT split, for a loopback host only; false for any other.
    static bool loopbackHost(const QString &hostPort, QString *host, quint16 *port);

signals:
    // A text for the status line.
    void status(const QString &text);
    // A line one of the sites Tunvale started wrote.
    void siteLine(const QString &line);

private:
    void sayFolder();

    FileFolders m_folders;
    MusicFolder::Choice m_choice;
    std::map<QString, std::unique_ptr<OwnSite>> m_sites; // by "HOST:PORT"
};
