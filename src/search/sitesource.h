#pragma once

#include "hosted/musicsource.h"

class PageLoader;

// A further site of the search site's form as a music source: the same search
// address on its own host, the same result parser. The page loader is its
// own (the caller's loader for the search site stays free) and must outlive
// the source. Every address the page gives must pass the scheme allow-list as
// one to play and name a scheme: a local file is never a candidate.
class SiteSource final : public MusicSource
{
    Q_OBJECT
public:
    // host: HOST:PORT, like "搜索站点".
    SiteSource(const QString &host, PageLoader &loader, QObject *parent = nullptr);

    void search(const QString &text, const QString &musicType) override;
    void cancel() override;
    void test() override;

    // The search address on host for a request text, as the search site's.
    static QString searchAddress(const QString &host, const QString &requestText);

private:
    enum class Step { None, Search, Test };
    void pageComplete();

    QString m_host;
    PageLoader &m_loader;
    Step m_step = Step::None;
    QString m_musicType;
};
