// The body markup of a page must stay linear in the page size, also for pages
// full of half tags, raw-text elements that never close, or comments.
#include "core/text.h"
#include "hosted/bodymarkup.h"

#include <benchmark/benchmark.h>

namespace {

QByteArray repeatedPage(const QByteArray &unit, qsizetype size)
{
    QByteArray page = "<html><head><title>x</title></head><body>";
    while (page.size() < size)
        page += unit;
    return page;
}

void run(benchmark::State &state, const QByteArray &unit)
{
    const QByteArray page = repeatedPage(unit, state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(BodyMarkup::fromPage(page, "text/html; charset=gbk"));
    state.SetComplexityN(state.range(0));
    state.SetBytesProcessed(state.iterations() * page.size());
}

void resultRows(benchmark::State &state)
{
    run(state, Text::toGbk(QStringLiteral(
                   "<tr><td><a HREF=\"http://h/月亮.mp3\" Target=_blank>月亮代表我的心</a>"
                   "</td><td><!-- x --><b>1.2M</b></td></tr>\r\n")));
}

void halfTags(benchmark::State &state)
{
    run(state, "<a b=<c d </ <! <? </x ");
}

void openScripts(benchmark::State &state)
{
    run(state, "<script></scrip </scriptx <textarea></");
}

} // namespace

BENCHMARK(resultRows)->RangeMultiplier(4)->Range(64 << 10, 8 << 20)->Complexity(benchmark::oN);
BENCHMARK(halfTags)->RangeMultiplier(4)->Range(64 << 10, 8 << 20)->Complexity(benchmark::oN);
BENCHMARK(openScripts)->RangeMultiplier(4)->Range(64 << 10, 8 << 20)->Complexity(benchmark::oN);
