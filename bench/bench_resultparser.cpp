#include "search/candidatelist.h"
#include "search/resultparser.h"

#include "core/text.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

// The result parser on generated pages of 1 MB and 10 MB. Bytes per second
// should stay the same from one size to the other: the work is linear.

namespace {

// A result table of rows like the search site's: the song link, its singer,
// album and lyric links (which the 800-byte skip passes over), and a Chinese
// title, until the page reaches size bytes.
QByteArray resultPage(qsizetype size)
{
    const QByteArray title = Text::toGbk(QStringLiteral("月亮代表我的心"));
    QByteArray page = "<HTML><BODY><TABLE><TR><TD>" + Text::toGbk(QStringLiteral("歌曲名"))
                      + "</TD><TD>Singer</TD></TR>";
    page.reserve(size + 2048);
    for (int i = 0; page.size() < size; ++i) {
        const QByteArray n = QByteArray::number(i);
        page += "<TR><TD class=d><A href=\"http://host" + n + ".example.com/Music/Song" + n
                + (i % 4 ? ".mp3" : ".WMA") + "\" target=_blank>" + title + " <B>" + n
                + "</B></A></TD><TD><A href=\"http://search/m?singer=" + n + "\">Singer " + n
                + "</A></TD><TD><A href=\"http://search/m?album=" + n + "\">Album</A></TD>"
                + "<TD><A href=\"http://search/lyric?w=" + n + ".mp3\">lyric</A></TD>"
                + "<TD>" + QByteArray(400 + 37 * (i % 11), ' ') + "3.2 M</TD></TR>";
    }
    return page + "</TABLE><BR clear=all></BODY></HTML>";
}

// A page where no link text ends: links every 820 bytes, a ">" after
// each, and no "</a>" anywhere, with ".wma" absent for the "a" type. A parser
// that searched again from every extension would take quadratic time here.
QByteArray runawayPage(qsizetype size)
{
    QByteArray page;
    page.reserve(size + 1024);
    while (page.size() < size)
        page += "http://h/a.mp3><b>x</b>" + QByteArray(797, ' ');
    return page;
}

void run(benchmark::State &state, const QByteArray &page, const QByteArray &musicType)
{
    qsizetype found = 0;
    for (auto _ : state) {
        const QList<ResultParser::Candidate> candidates = ResultParser::parse(page, musicType);
        found = candidates.size();
        benchmark::DoNotOptimize(candidates.constData());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * page.size());
    state.counters["candidates"] = double(found);
}

void BM_ResultPage(benchmark::State &state)
{
    run(state, resultPage(state.range(0)), "mp3");
}

void BM_ResultPageAllTypes(benchmark::State &state)
{
    run(state, resultPage(state.range(0)), "a");
}

void BM_RunawayLinkTexts(benchmark::State &state)
{
    run(state, runawayPage(state.range(0)), "a");
}

// The floor: one memmem pass for ".mp3" over the whole page, hit after hit.
qsizetype memmemPass(const QByteArray &page)
{
    qsizetype hits = 0;
    const char *at = page.constData();
    const char *end = at + page.size();
    while (const void *hit = memmem(at, size_t(end - at), ".mp3", 4)) {
        ++hits;
        at = static_cast<const char *>(hit) + 4;
    }
    return hits;
}

double secondsOf(const auto &work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// The parser against the memmem pass on the same page, timed pair by pair
// (anchor, parser, anchor, parser ...) so that a busy machine slows both
// alike; "ratio" is the median of the ratios of the pairs.
void ratioToMemmem(benchmark::State &state, const QByteArray &musicType)
{
    const QByteArray page = resultPage(state.range(0));
    std::vector<double> ratios;
    for (auto _ : state) {
        const double anchor = secondsOf([&page] { benchmark::DoNotOptimize(memmemPass(page)); });
        const double parser = secondsOf([&] {
            benchmark::DoNotOptimize(ResultParser::parse(page, musicType).size());
        });
        ratios.push_back(parser / anchor);
    }
    std::sort(ratios.begin(), ratios.end());
    state.counters["ratio"] = ratios[ratios.size() / 2];
}

void BM_RatioToMemmem(benchmark::State &state)
{
    ratioToMemmem(state, "mp3");
}

void BM_RatioToMemmemAllTypes(benchmark::State &state)
{
    ratioToMemmem(state, "a");
}

// What the user-interface thread does with a page that arrived: the parse and
// the fill of the candidate list (a fresh one, as a search leaves it), against
// the memmem pass, pair by pair. The work of one pair is the longest the
// window waits for it ("ui_ms", the median). Linear in the candidates: the
// bytes per second stay the same from 1 MB to 8 MB.
void BM_WholeRequestToMemmem(benchmark::State &state)
{
    const QByteArray page = resultPage(state.range(0));
    std::vector<double> ratios;
    std::vector<double> uiMs;
    CandidateList list;
    qsizetype rows = 0;
    for (auto _ : state) {
        const double anchor = secondsOf([&page] { benchmark::DoNotOptimize(memmemPass(page)); });
        list.reset();
        const double request = secondsOf([&] {
            ResultParser::apply(ResultParser::parse(page, "mp3"), list);
        });
        rows = list.rows();
        ratios.push_back(request / anchor);
        uiMs.push_back(request * 1e3);
    }
    std::sort(ratios.begin(), ratios.end());
    std::sort(uiMs.begin(), uiMs.end());
    state.counters["ratio"] = ratios[ratios.size() / 2];
    state.counters["ui_ms"] = uiMs[uiMs.size() / 2];
    state.counters["candidates"] = double(rows - 1);
    state.SetBytesProcessed(int64_t(state.iterations()) * page.size());
}

} // namespace

BENCHMARK(BM_WholeRequestToMemmem)->Arg(1 << 20)->Arg(8 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RatioToMemmem)->Arg(10 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RatioToMemmemAllTypes)->Arg(10 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResultPage)->Arg(1 << 20)->Arg(10 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResultPageAllTypes)->Arg(1 << 20)->Arg(10 << 20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunawayLinkTexts)->Arg(1 << 20)->Arg(10 << 20)->Unit(benchmark::kMillisecond);
