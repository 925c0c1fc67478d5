/*
 * Runs one page load at a time for a site and turns its body into a source's answer. A search or a
 * test notes its step and starts the navigation; documentComplete then leads to pageComplete(),
 * which takes the step back and emits found(), failed() or tested(). The step is all that ties a
 * completion to its start, so a completion without one emits nothing.
 */
#include "search/sitesource.h"

#include "core/schemes.h"
#include "core/text.h"
#include "hosted/pageloader.h"
#include "search/resultparser.h"

SiteSource::SiteSource(const QString &host, PageLoader &loader, QObject *parent)
    : MusicSource(parent), m_host(host), m_loader(loader)
{
    connect(&m_loader, &PageLoader::documentComplete, this, &SiteSource::pageComplete);
}

QString SiteSource::searchAddress(const QString &host, const QString &requestText)
{
    return QStringLiteral("http://") + host
        + QStringLiteral("/m?f=ms&tn=baidump3&ct=134217728&lf=&rn=&word=")
        + QString::fromLatin1(Text::percentEncodeGbk(requestText)) + QStringLiteral("&lm=-1");
}

void SiteSource::search(const QString &text, const QString &musicType)
{
    m_step = Step::Search;
    m_musicType = musicType;
    m_loader.navigate(searchAddress(m_host, text));
}

void SiteSource::cancel()
{
    // Cleared before stop(), so that a completion raised during or after it finds no step to
    // answer for.
    m_step = Step::None;
    m_loader.stop();
}

void SiteSource::test()
{
    m_step = Step::Test;
    m_loader.navigate(QStringLiteral("http://") + m_host + QLatin1Char('/'));
}

void SiteSource::pageComplete()
{
    // A frame that finishes while the page still loads is not the page.
    if (m_loader.busy())
        return;
    // Taken out before a signal goes out: a receiver may start the next search from its slot, and
    // the step set there must survive.
    const Step step = std::exchange(m_step, Step::None);
    const QByteArray page = m_loader.bodyMarkup();
    if (step == Step::Test) {
        if (page.isEmpty())
            emit tested(false, QStringLiteral("无法连接"));
        else
            emit tested(true, QStringLiteral("可用"));
        return;
    }
    if (step != Step::Search)
        return;
    // A load that failed leaves no body at all; a page without results has one.
    if (page.isEmpty()) {
        emit failed(QStringLiteral("无法连接"));
        return;
    }
    QList<SourceSong> songs;
    for (const ResultParser::Candidate &candidate :
         ResultParser::parse(page, Text::toGbk(m_musicType))) {
        const QString address = Text::fromGbk(candidate.address);
        if (Schemes::schemeOf(address).isEmpty() || !Schemes::mayPlay(address))
            continue;
        songs.append({Text::fromGbk(candidate.title), address, QString()});
    }
    // An empty list goes out too: a page without playable songs is an answer, not a failure.
    emit found(songs);
}
