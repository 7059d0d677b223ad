// The audit scan of 100,000 drawings in nested folders against a built-in standard, warm
// cache, beside `find DIR -type f | wc -l` on the same tree.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>

#include "audit/scan.h"
#include "bench_process.h"
#include "bench_tree.h"
#include "platform/walk.h"
#include "rules/builtins.h"
#include "rules/compile.h"

namespace {

using dravolint::bench::make_drawing_tree;
using dravolint::bench::median_ms;
using dravolint::bench::run_find_count;
using dravolint::bench::ScratchDir;
using dravolint::bench::time_ms;

constexpr int kFiles = 100000;

// Holds the 100,000-file scratch tree and the compiled ruleset. The ruleset is built in the
// initializer list, so a bad preset throws before any file is written; the tree is made in the
// constructor body.
struct Fixture {
  ScratchDir dir;
  dravolint::rules::CompiledRuleset ruleset;
  Fixture() : ruleset(compile()) { make_drawing_tree(dir.path(), kFiles); }
  static dravolint::rules::CompiledRuleset compile() {
    // "Project-Discipline-Sheet-Rev": a coded standard, so every name is really evaluated.
    auto compiled = dravolint::rules::compile_ruleset(dravolint::rules::builtin_presets().at(1));
    if (!compiled.ok()) throw std::runtime_error(compiled.error().text);
    return std::move(compiled.value());
  }
};

// A function-local static, so the tree is built once, on first use, and is shared by main and both
// registered benchmarks.
Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_Scan100k(benchmark::State& state) {
  dravolint::records::NullEventSink sink;
  for (auto _ : state) {
    auto result = dravolint::audit::scan_to_record(fixture().dir.path(), fixture().ruleset, sink);
    benchmark::DoNotOptimize(result);
  }
}
// Fixed at three iterations, so the long scan runs a known number of times.
BENCHMARK(BM_Scan100k)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Find100k(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(run_find_count(fixture().dir.path()));
}
BENCHMARK(BM_Find100k)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // Fetching the fixture here keeps the tree-building time out of every figure below.
  Fixture& f = fixture();
  dravolint::records::NullEventSink sink;
  std::uint64_t total = 0, rows = 0;
  (void)run_find_count(f.dir.path());  // warm the cache
  // When the scan fails, total and rows stay 0, and the printed line shows that instead of
  // aborting.
  const double scan = median_ms(5, [&] {
    auto result = dravolint::audit::scan_to_record(f.dir.path(), f.ruleset, sink);
    total = result.ok() ? result->total : 0;
    rows = result.ok() ? result->proposals.size() : 0;
  });
  long found = 0;
  const double find = median_ms(5, [&] { found = run_find_count(f.dir.path()); });
  std::printf("scan of %llu files (%llu proposals): %.1f ms\n",
              static_cast<unsigned long long>(total), static_cast<unsigned long long>(rows), scan);
  std::printf("find -type f | wc -l (%ld files): %.1f ms\n", found, find);
  // Times only the directory walk with the ruleset's ignore filter, so the walk's share of the
  // scan can be read off.
  const double walk = median_ms(5, [&] {
    benchmark::DoNotOptimize(
        dravolint::platform::walk_files(f.dir.path(), dravolint::rules::ignore_filter(f.ruleset)));
  });
  std::printf("of which the walk alone: %.1f ms\n", walk);
  std::printf("ratio scan/find: %.2f (aim <= 2)\n", scan / find);
  // The registered benchmarks run after the printed figures, on the same fixture tree.
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
