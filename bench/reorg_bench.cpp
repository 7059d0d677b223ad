// Reorganisation: the dry run of 100,000 drawings under two layouts beside
// `find DIR -type f -printf '%s\n' | wc -l` on the same tree (warm cache), and a journalled
// move batch of 10,000 files into 100 new folders plus its undo, per 1,000 files, beside
// plain renames there and back.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "bench_process.h"
#include "bench_tree.h"
#include "journal/move.h"
#include "journal/undo.h"
#include "json/writer.h"
#include "layout/layout.h"
#include "layout/plan.h"
#include "records/ruleset.h"
#include "rules/builtins.h"
#include "rules/compile.h"

namespace {

using dravolint::bench::count_output_lines;
using dravolint::bench::drawing_name;
using dravolint::bench::make_drawing_tree;
using dravolint::bench::median_ms;
using dravolint::bench::ScratchDir;
using dravolint::bench::time_ms;
using dravolint::records::Layout;
using dravolint::records::Segment;

// The dry run covers 100,000 files in 1,000 folders. The move batch covers 10,000 files.
constexpr int kPlanFiles = 100000;
constexpr int kMoveFiles = 10000;

struct PlanFixture {
  ScratchDir dir;
  // Declared before compiled, so it is already built when the constructor's initializer passes it
  // to compile(). Swapping the two members would compile a ruleset not yet constructed.
  dravolint::records::Ruleset standard = dravolint::rules::builtin_presets().at(1);
  dravolint::rules::CompiledRuleset compiled;
  PlanFixture() : compiled(compile(standard)) { make_drawing_tree(dir.path(), kPlanFiles); }
  static dravolint::rules::CompiledRuleset compile(const dravolint::records::Ruleset& r) {
    auto compiled = dravolint::rules::compile_ruleset(r);
    if (!compiled.ok()) throw std::runtime_error(compiled.error().text);
    return std::move(compiled.value());
  }
  // Returns the planned total, or 0 if planning fails, so a failed plan shows up as zero files in
  // the printed line.
  std::uint64_t plan(const Layout& layout) const {
    auto planned = dravolint::layout::plan_reorg_worker(dir.path(), compiled, layout, standard);
    return planned.ok() ? planned->total : 0;
  }
};

// Sorts by Project then Discipline, with "Unsorted" as the layout's third field.
const Layout kTwoFields{
    "Two fields", {Segment::Field{"Project"}, Segment::Field{"Discipline"}}, "Unsorted"};

// dravolint-invoke beside this program in the build folder, when it was built.
std::string invoke_program() {
  std::error_code ec;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  const auto program = self.parent_path().parent_path() / "dravolint-invoke";
  return std::filesystem::exists(program) ? program.string() : std::string();
}

void print_plan_figures() {
  PlanFixture f;
  const std::string find_root = f.dir.path();
  const std::vector<std::string> find_argv = {"find", find_root, "-type", "f", "-printf", "%s\n"};
  (void)count_output_lines(find_argv);  // warm the cache
  long found = 0;
  const double find = median_ms(5, [&] { found = count_output_lines(find_argv); });
  std::printf("find -type f -printf '%%s\\n' | wc -l (%ld files): %.1f ms\n", found, find);
  // Each layout is timed as the median of five plans of the same tree, and compared with the find
  // time measured above.
  for (const Layout& layout : {dravolint::layout::file_type_layout(), kTwoFields}) {
    std::uint64_t total = 0;
    const double plan = median_ms(5, [&] { total = f.plan(layout); });
    std::printf(
        "plan \"%s\" of %llu files (in process): %.1f ms, ratio plan/find %.2f (aim <= 3)\n",
        layout.name.c_str(), static_cast<unsigned long long>(total), plan, plan / find);
  }
  const std::string invoke = invoke_program();
  if (invoke.empty()) {
    std::printf("dravolint-invoke not built: no fresh-process figure\n");
    return;
  }
  ScratchDir data;
  ::setenv("XDG_DATA_HOME", data.path().c_str(), 1);
  std::string args = "{\"path\":";
  // The tree path is escaped before being placed into the JSON arguments.
  dravolint::json::append_escaped(args, find_root);
  args += ",\"ruleset\":" + dravolint::records::ruleset_to_json(f.standard) + ",\"layout\":" +
          dravolint::records::layout_to_json(dravolint::layout::file_type_layout()) + "}";
  long lines = 0;
  // Three runs, each starting a fresh process. lines holds the count of output lines from the last
  // run.
  const double fresh = median_ms(3, [&] {
    lines = count_output_lines({invoke, "plan_reorg", args});
  });
  std::printf(
      "dravolint-invoke plan_reorg \"By file type\" (fresh process, %ld line of JSON out): %.1f "
      "ms, ratio to find %.2f\n",
      lines, fresh, fresh / find);
}

struct MoveFigures {
  double apply_ms = 0, undo_ms = 0, plain_ms = 0;
};

// kMoveFiles drawings in 10 folders, each moved into one of 100 folders that do not exist yet.
MoveFigures measure_moves() {
  ScratchDir tree, data;
  std::vector<dravolint::records::MoveItem> items;
  std::vector<std::string> targets;
  // Ten "Incoming" folders of 1,000 files each. File i goes to "Sorted i % 100": i = 1234 moves
  // from "Incoming 1" to "Sorted 34". The "i " prefix keeps names unique, because drawing_name
  // repeats.
  for (int i = 0; i < kMoveFiles; ++i) {
    const std::string dir = tree.path() + "/Incoming " + std::to_string(i / 1000);
    if (i % 1000 == 0) std::filesystem::create_directories(dir);
    const std::string from = dir + "/" + std::to_string(i) + " " + drawing_name(i);
    if (std::FILE* file = std::fopen(from.c_str(), "w")) std::fclose(file);
    items.push_back({from, tree.path() + "/Sorted " + std::to_string(i % 100) + "/" +
                               std::to_string(i) + " " + drawing_name(i)});
  }

  MoveFigures figures;
  // The plain timing includes creating the 100 target folders and removing them afterwards. remove
  // succeeds because the folders are empty again once the files move back.
  figures.plain_ms = time_ms([&] {
    for (int k = 0; k < 100; ++k)
      std::filesystem::create_directory(tree.path() + "/Sorted " + std::to_string(k));
    for (const auto& item : items) std::rename(item.old_path.c_str(), item.new_path.c_str());
    for (const auto& item : items) std::rename(item.new_path.c_str(), item.old_path.c_str());
    for (int k = 0; k < 100; ++k)
      std::filesystem::remove(tree.path() + "/Sorted " + std::to_string(k));
  });

  const std::string journal = data.path() + "/changelog.sqlite";
  std::int64_t batch = 0;
  figures.apply_ms = time_ms([&] {
    // The batch is recorded with kind "reorg" under the tree root. Anything short of every file
    // moved ends the program.
    auto result = dravolint::journal::apply_move_batch(journal, "reorg", tree.path(), items);
    if (!result.ok() || result->applied != kMoveFiles) {
      std::fprintf(stderr, "apply failed: %s\n",
                   result.ok() ? "not every file" : result.error().text.c_str());
      std::exit(1);
    }
    batch = result->batch_id;
  });
  figures.undo_ms = time_ms([&] {
    // The undo must report all 10,000 files moved back as well.
    auto result = dravolint::journal::undo_batch(journal, batch);
    if (!result.ok() || result->applied != kMoveFiles) {
      std::fprintf(stderr, "undo failed\n");
      std::exit(1);
    }
  });
  return figures;
}

void print_move_figures() {
  const MoveFigures f = measure_moves();
  // 1000 / 10,000 = 0.1 turns each total into milliseconds per 1,000 files.
  const double per_k = 1000.0 / kMoveFiles;
  const double journalled = (f.apply_ms + f.undo_ms) * per_k;
  const double plain = f.plain_ms * per_k;
  std::printf("move batch: apply %.1f ms, undo %.1f ms per 1,000 files (in process)\n",
              f.apply_ms * per_k, f.undo_ms * per_k);
  std::printf(
      "apply + undo: %.1f ms per 1,000 files; plain mkdir + renames there and back: %.1f ms\n",
      journalled, plain);
  std::printf("ratio journalled/plain: %.1f (aim <= 10)\n", journalled / plain);
}

void BM_PlanFileType100k(benchmark::State& state) {
  // This fixture is built on the first call, before the timed loop, and is separate from the one
  // print_plan_figures used and already destroyed.
  static PlanFixture f;
  for (auto _ : state) benchmark::DoNotOptimize(f.plan(dravolint::layout::file_type_layout()));
}
BENCHMARK(BM_PlanFileType100k)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  print_plan_figures();
  print_move_figures();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
