// The duplicate search of 100,000 drawings in nested folders, warm cache, beside
// `find DIR -type f -printf '%s %T@\n' | wc -l`, which reads the same facts of every file.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>

#include "bench_process.h"
#include "bench_tree.h"
#include "dedupe/finder.h"
#include "rules/builtins.h"
#include "rules/compile.h"

namespace {

using dravolint::bench::make_drawing_tree;
using dravolint::bench::median_ms;
using dravolint::bench::run_find_count;
using dravolint::bench::ScratchDir;
using dravolint::bench::time_ms;

// make_drawing_tree puts 100,000 files into 1,000 folders of 100.
constexpr int kFiles = 100000;
// Each file prints one line of size and modification time, so the find line count equals the file
// count.
const std::vector<std::string> kFindFacts = {"-printf", "%s %T@\n"};

struct Fixture {
  ScratchDir dir;
  dravolint::rules::CompiledRuleset ruleset;
  // The initializer compiles the ruleset; the constructor body then builds the tree inside dir,
  // which was already constructed because it is declared first.
  Fixture() : ruleset(compile()) { make_drawing_tree(dir.path(), kFiles); }
  static dravolint::rules::CompiledRuleset compile() {
    // at(1) takes the second built-in preset and throws if there are fewer than two. A failed
    // compile throws with its error text.
    auto compiled = dravolint::rules::compile_ruleset(dravolint::rules::builtin_presets().at(1));
    if (!compiled.ok()) throw std::runtime_error(compiled.error().text);
    return std::move(compiled.value());
  }
};

Fixture& fixture() {
  // This is built once on first use and shared by main and both benchmarks. The tree is removed at
  // program exit when dir is destroyed.
  static Fixture f;
  return f;
}

void BM_Duplicates100k(benchmark::State& state) {
  for (auto _ : state) {
    auto report =
        dravolint::dedupe::scan_duplicates(fixture().dir.path(), fixture().ruleset, {}, {});
    benchmark::DoNotOptimize(report);
  }
}
BENCHMARK(BM_Duplicates100k)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FindFacts100k(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(run_find_count(fixture().dir.path(), kFindFacts));
}
BENCHMARK(BM_FindFacts100k)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  Fixture& f = fixture();
  (void)run_find_count(f.dir.path(), kFindFacts);  // warm the cache
  std::uint64_t total = 0, groups = 0, members = 0;
  // Median of five scans. The counters are overwritten on each run, so the printed values come
  // from the last successful scan. A failed scan returns early but its time still counts.
  const double search = median_ms(5, [&] {
    auto report = dravolint::dedupe::scan_duplicates(f.dir.path(), f.ruleset, {}, {});
    if (!report.ok()) return;
    total = report->total;
    groups = report->groups;
    members = 0;
    for (const auto& group : report->duplicates) members += group.members.size();
  });
  long found = 0;
  const double find = median_ms(5, [&] { found = run_find_count(f.dir.path(), kFindFacts); });
  std::printf(
      "duplicate search of %llu files: %llu groups, %llu files in them: %.1f ms (in process)\n",
      static_cast<unsigned long long>(total), static_cast<unsigned long long>(groups),
      static_cast<unsigned long long>(members), search);
  std::printf("find -type f -printf '%%s %%T@\\n' | wc -l (%ld files): %.1f ms\n", found, find);
  // A figure below 1 means the search was faster than find.
  std::printf("ratio search/find: %.2f (aim <= 3)\n", search / find);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
