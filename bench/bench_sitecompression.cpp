// The cost of sending a site page compressed, per coding: Tunvale asks its own
// site with "Accept-Encoding: br", so the home page (about 3 KB) must cost well
// under a millisecond, and so must a 16 KB page of results.

#include "compression.h"
#include "infopages.h"
#include "library.h"

#include <benchmark/benchmark.h>

namespace {

std::string page(int copies)
{
    const std::string home = InfoPages::home(Library()).body.toStdString();
    std::string out;
    for (int i = 0; i < copies; ++i)
        out += home;
    return out;
}

void compressPage(benchmark::State &state)
{
    const auto coding = static_cast<Compression::Coding>(state.range(0));
    const std::string body = page(int(state.range(1)));
    std::string out;
    for (auto _ : state) {
        Compression::compress(coding, body, &out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetLabel(std::to_string(body.size()) + " -> " + std::to_string(out.size()) + " bytes");
}

} // namespace

BENCHMARK(compressPage)
    ->ArgNames({"coding", "pages"})
    ->Args({int(Compression::Coding::Brotli), 1})
    ->Args({int(Compression::Coding::Gzip), 1})
    ->Args({int(Compression::Coding::Brotli), 6})
    ->Args({int(Compression::Coding::Gzip), 6})
    ->Unit(benchmark::kMicrosecond);
