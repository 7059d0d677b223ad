// Applying then undoing a journalled batch of 10,000 renames, in milliseconds per 1,000
// files, beside plain renames of the same files there and back.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>

#include "bench_tree.h"
#include "journal/apply.h"
#include "journal/undo.h"

namespace {

using dravolint::bench::drawing_name;
using dravolint::bench::ScratchDir;
using dravolint::bench::time_ms;

// Ten thousand files in folders of 100 makes 100 folders, and main scales every total by 1000 /
// kFiles = 0.1 to report per 1,000 files.
constexpr int kFiles = 10000;

// Two parallel vectors: from[i] is the full path of file i, and to_names[i] is only the bare name
// it is renamed to inside the same folder.
struct Files {
  std::vector<std::string> from;
  std::vector<std::string> to_names;
};

// kFiles drawings in 100 folders of 100, each to be renamed to a compliant name.
Files make_files(const std::string& root) {
  Files files;
  for (int i = 0; i < kFiles; ++i) {
    const std::string dir = root + "/Stage " + std::to_string(i / 100);
    // A folder is made once for each hundred files: i = 0 creates "Stage 0", i = 100 creates
    // "Stage 1", and so on, before the first file in it is written.
    if (i % 100 == 0) std::filesystem::create_directories(dir);
    files.from.push_back(dir + "/" + drawing_name(i));
    std::FILE* f = std::fopen(files.from.back().c_str(), "w");
    if (f != nullptr) std::fclose(f);
    char name[32];
    // The target is i padded to five digits, so i = 42 gives "P100-A-00042.dwg". Every i below
    // 100,000 gives a different target, so no rename overwrites another.
    std::snprintf(name, sizeof name, "P100-A-%05d.dwg", i);
    files.to_names.push_back(name);
  }
  return files;
}

// This returns the text before the last '/', so "/tmp/x/Stage 3/a.dwg" gives "/tmp/x/Stage 3".
std::string folder_of(const std::string& path) {
  return path.substr(0, path.rfind('/'));
}

struct Figures {
  double apply_ms = 0, undo_ms = 0, plain_ms = 0;
};

// Two scratch folders keep the journal database outside the tree being renamed. The plain renames
// run first, out and back, so the tree has its original names again before the journalled apply
// starts.
Figures measure() {
  ScratchDir tree, data;
  const Files files = make_files(tree.path());
  const std::string journal = data.path() + "/changelog.sqlite";
  Figures figures;

  // The timed work includes building each target path with folder_of on both passes.
  figures.plain_ms = time_ms([&] {
    for (int i = 0; i < kFiles; ++i) {
      std::rename(files.from[i].c_str(),
                  (folder_of(files.from[i]) + "/" + files.to_names[i]).c_str());
    }
    for (int i = 0; i < kFiles; ++i) {
      std::rename((folder_of(files.from[i]) + "/" + files.to_names[i]).c_str(),
                  files.from[i].c_str());
    }
  });

  // The items are built before the timer starts, so only the apply itself is timed.
  std::vector<dravolint::records::RenameItem> items;
  for (int i = 0; i < kFiles; ++i) items.push_back({files.from[i], files.to_names[i]});
  std::int64_t batch = 0;
  figures.apply_ms = time_ms([&] {
    auto result = dravolint::journal::apply_rename_items(journal, items);
    // Anything short of all kFiles files applied ends the program with status 1, so a partial
    // batch never yields a figure.
    if (!result.ok() || result->applied != kFiles) {
      std::fprintf(stderr, "apply failed: %s\n",
                   result.ok() ? "not every file" : result.error().text.c_str());
      std::exit(1);
    }
    // The undo below identifies the batch by this id.
    batch = result->batch_id;
  });
  figures.undo_ms = time_ms([&] {
    auto result = dravolint::journal::undo_batch(journal, batch);
    if (!result.ok() || result->applied != kFiles) {
      std::fprintf(stderr, "undo failed\n");
      std::exit(1);
    }
  });
  return figures;
}

void BM_ApplyThenUndo10k(benchmark::State& state) {
  // Each run builds its own tree and journal through measure(), apart from the run main prints.
  // Iterations(1) makes that a single pass.
  for (auto _ : state) benchmark::DoNotOptimize(measure());
}
BENCHMARK(BM_ApplyThenUndo10k)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const Figures f = measure();
  const double per_k = 1000.0 / kFiles;
  // Both figures use the same per_k, so the ratio below equals the ratio of the raw times.
  const double journalled = (f.apply_ms + f.undo_ms) * per_k;
  const double plain = f.plain_ms * per_k;
  std::printf("apply: %.1f ms per 1,000 files; undo: %.1f ms per 1,000 files\n", f.apply_ms * per_k,
              f.undo_ms * per_k);
  std::printf("apply + undo: %.1f ms per 1,000 files; plain renames there and back: %.1f ms\n",
              journalled, plain);
  std::printf("ratio journalled/plain: %.1f (aim <= 10)\n", journalled / plain);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
