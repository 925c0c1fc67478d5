/*
 * Turns configured host texts into running own sites and points them all at one served folder.
 * start() decides the folder, makes one site per distinct loopback host and port, and settles
 * them; siteFor() then finds a site by address, which is how the gates made by gate() know what to
 * wait for. The folder choice in m_choice is shared: start() and setFolder() change it, and the
 * settled handler reads it to tell when the demo library is served.
 */
#include "app/sitekeeper.h"

#include "app/ownsite.h"
#include "app/settings.h"
#include "app/sitegate.h"
#include "core/trace.h"

#include <QDir>
#include <QFileDialog>
#include <QHostAddress>
#include <QUrl>

SiteKeeper::SiteKeeper(FileFolders folders, QObject *parent)
    : QObject(parent), m_folders(std::move(folders))
{
}

SiteKeeper::~SiteKeeper()
{
    stop();
}

bool SiteKeeper::loopbackHost(const QString &hostPort, QString *host, quint16 *port)
{
    // The last colon splits, so "[::1]:8631" gives "[::1]" and 8631, and the brackets come off
    // below. With no colon, or nothing before it, there is no host and the text is refused.
    const qsizetype colon = hostPort.lastIndexOf(QLatin1Char(':'));
    if (colon <= 0)
        return false;
    QString name = hostPort.left(colon).trimmed();
    if (name.startsWith(QLatin1Char('[')) && name.endsWith(QLatin1Char(']')))
        name = name.mid(1, name.size() - 2);
    bool ok = false;
    const uint number = hostPort.mid(colon + 1).trimmed().toUInt(&ok);
    if (!ok || number == 0 || number > 65535)
        return false;
    const bool loopback = name.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0
                          || QHostAddress(name).isLoopback();
    if (!loopback)
        return false;
    *host = name;
    *port = static_cast<quint16>(number);
    return true;
}

std::unique_ptr<PageLoader> SiteKeeper::gate(std::unique_ptr<PageLoader> loader)
{
    return std::make_unique<SiteGate>(std::move(loader),
                                      [this](const QUrl &address) { return siteFor(address); });
}

OwnSite *SiteKeeper::siteFor(const QString &host, quint16 port) const
{
    // Compares host and port rather than looking up the key, because the map is keyed by the text
    // as configured: "localhost:8631" and "LOCALHOST:8631" are different keys but one site.
    for (const auto &entry : m_sites) {
        OwnSite *site = entry.second.get();
        if (site->port() == port && site->host().compare(host, Qt::CaseInsensitive) == 0)
            return site;
    }
    return nullptr;
}

OwnSite *SiteKeeper::siteFor(const QUrl &address) const
{
    if (address.scheme() != QLatin1String("http"))
        return nullptr;
    return siteFor(address.host(), static_cast<quint16>(address.port(80)));
}

void SiteKeeper::start(const QStringList &hosts)
{
    m_choice = MusicFolder::decide(m_folders.settings + Settings::FileName,
                                   m_folders.demoLibrary);
    for (const QString &hostPort : hosts) {
        QString host;
        quint16 port = 0;
        // A search site and a chart site on the same host and port share one OwnSite; the second
        // is skipped here.
        if (!loopbackHost(hostPort, &host, &port) || siteFor(host, port))
            continue;
        auto site = std::make_unique<OwnSite>(m_folders.siteProgram, host, port);
        site->setLibrary(m_choice.served);
        connect(site.get(), &OwnSite::status, this, &SiteKeeper::status);
        connect(site.get(), &OwnSite::childLine, this, &SiteKeeper::siteLine);
        // Once our own site listens, the status line says what it serves.
        connect(site.get(), &OwnSite::settled, this, [this, raw = site.get()] {
            if (raw->state() == OwnSite::State::Ours && m_choice.demo)
                sayFolder();
        });
        m_sites.emplace(hostPort, std::move(site));
    }
    for (auto &entry : m_sites)
        entry.second->ensure();
}

void SiteKeeper::sayFolder()
{
    emit status(QStringLiteral("音乐文件夹 %1 中没有歌曲，本地站点播放演示曲库")
                    .arg(QDir::toNativeSeparators(m_choice.folder)));
}

void SiteKeeper::chooseFolder(QWidget *parent)
{
    const QString folder = QFileDialog::getExistingDirectory(
        parent, QStringLiteral("音乐文件夹"), m_choice.folder);
    if (!folder.isEmpty())
        setFolder(folder);
}

void SiteKeeper::setFolder(const QString &folder)
{
    // Taken before m_choice changes. Going from one folder without songs to another can leave the
    // demo library served both times; the sites then rescan instead of getting a new library.
    const QString served = m_choice.served;
    m_choice.folder = folder;
    m_choice.demo = !MusicFolder::holdsSongs(folder) && QFileInfo(m_folders.demoLibrary).isDir();
    m_choice.served = m_choice.demo ? m_folders.demoLibrary : folder;
    if (Trace::enabled())
        Trace::line("site", QStringLiteral("music folder %1, serving %2")
                                .arg(m_choice.folder, m_choice.served));
    // The same folder chosen again is read afresh.
    for (auto &entry : m_sites) {
        if (m_choice.served == served)
            entry.second->rescan();
        else
            entry.second->setLibrary(m_choice.served);
    }
    if (m_choice.demo)
        sayFolder();
    // Comes last because it can throw; by then the sites have already been switched.
    MusicFolder::keep(m_folders.settings + Settings::FileName, folder);
}

void SiteKeeper::stop()
{
    for (auto &entry : m_sites)
        entry.second->stop();
}
