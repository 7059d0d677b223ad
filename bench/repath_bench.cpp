// Repath scripts after a big batch: 1,000 DXF hosts with 5 references each, and a rename
// batch of 10,000 files applied through the real journal. The host scan (reading every
// drawing) is timed apart from what the repath job adds to it: the journal read, the
// planning and the writing of both texts. All figures are in-process; prints, never fails.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

#include "bench_tree.h"
#include "journal/apply.h"
#include "journal/batch_renames.h"
#include "repath/generate.h"
#include "repath/planner.h"
#include "repath/script_writers.h"
#include "rules/builtins.h"
#include "rules/compile.h"
#include "xref/hosts.h"

namespace {

using dravolint::bench::median_ms;
using dravolint::bench::ScratchDir;
using dravolint::bench::time_ms;
namespace repath = dravolint::repath;

constexpr int kHosts = 1000;
constexpr int kRefsPerHost = 5;
constexpr int kBatchFiles = 10000;
constexpr int kFilesPerFolder = 500;

std::string xref_folder(int i) {
  return "Xrefs/Set " + std::to_string(i / kFilesPerFolder);
}
std::string xref_name(int i) {
  return "base-" + std::to_string(i) + ".dwg";
}

// Hosts in Sheets/NN/, each referencing five of the batch's files in the styles drawings
// hold: relative with backslashes, relative with slashes, a bare name, a drive path and an
// empty path matched by its block name.
void write_hosts(const std::string& root) {
  for (int h = 0; h < kHosts; ++h) {
    const std::string folder = root + "/Sheets/" + std::to_string(h % 20);
    std::filesystem::create_directories(folder);
    std::ofstream out(folder + "/A-" + std::to_string(h) + ".dxf", std::ios::binary);
    out << "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1015\n0\nENDSEC\n0\nSECTION\n2\nBLOCKS\n";
    for (int r = 0; r < kRefsPerHost; ++r) {
      const int f = (h * kRefsPerHost + r * 7) % kBatchFiles;
      std::string saved;
      std::string block = "X" + std::to_string(r);
      switch (r) {
        case 0:
          saved = "..\\..\\" + xref_folder(f) + "\\" + xref_name(f);
          break;
        case 1:
          saved = "../../" + xref_folder(f) + "/" + xref_name(f);
          break;
        case 2:
          saved = xref_name(f);
          break;
        case 3:
          saved = "C:\\Jobs\\P\\" + xref_folder(f) + "\\" + xref_name(f);
          break;
        default:
          block = "base-" + std::to_string(f);
          break;
      }
      for (char& c : saved) {
        if (c == '/' && r != 1) c = '\\';
      }
      out << "0\nBLOCK\n2\n" << block << "\n70\n4\n1\n" << saved << "\n0\nENDBLK\n";
    }
    out << "0\nENDSEC\n0\nEOF\n";
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  ScratchDir dir;
  const std::string root = dir.path() + "/P";
  const std::string journal = dir.path() + "/data/changelog.sqlite";
  std::vector<dravolint::records::RenameItem> items;
  for (int i = 0; i < kBatchFiles; ++i) {
    const std::string folder = root + "/" + xref_folder(i);
    if (i % kFilesPerFolder == 0) std::filesystem::create_directories(folder);
    std::ofstream(folder + "/" + xref_name(i)) << "x";
    items.push_back({folder + "/" + xref_name(i), "base-" + std::to_string(i) + "-R2.dwg"});
  }
  write_hosts(root);
  std::int64_t batch_id = 0;
  const double apply = time_ms([&] {
    auto applied = dravolint::journal::apply_rename_items(journal, items);
    if (applied.ok()) batch_id = applied->batch_id;
  });
  auto compiled = dravolint::rules::compile_ruleset(dravolint::rules::builtin_presets().at(0));
  if (batch_id == 0 || !compiled.ok()) {
    std::printf("setup failed: the batch was not applied\n");
    return 0;
  }
  std::printf("batch of %d renames applied through the journal (setup): %.0f ms\n", kBatchFiles,
              apply);

  std::size_t edges = 0;
  const double scan = median_ms(5, [&] {
    edges = dravolint::xref::scan_xref_hosts(root, *compiled, std::nullopt).edges.size();
  });

  // What the job adds to the scan, on a scan made once: the journal read, the index, the
  // plan and both texts.
  const std::vector<dravolint::records::XrefEdge> scanned =
      dravolint::xref::scan_xref_hosts(root, *compiled, std::nullopt).edges;
  std::uint64_t entries = 0;
  std::size_t script_bytes = 0;
  const double plan_and_write = median_ms(5, [&] {
    auto pairs = dravolint::journal::read_batch_renames(journal, batch_id);
    if (!pairs.ok()) return;
    std::vector<repath::PerformedRename> renames;
    renames.reserve(pairs->size());
    for (auto& pair : *pairs)
      renames.push_back({std::move(pair.old_path), std::move(pair.new_path)});
    repath::RepathPlan plan = repath::plan_batch_repaths(repath::group_edges_by_host(scanned),
                                                         repath::build_rename_index(renames));
    auto result =
        repath::assemble_repath_result(std::move(plan), "batch", "2026-01-01 09:00", 0, false);
    entries = result.repaths_total;
    script_bytes = result.script_text.size() + result.lisp_text.size();
  });

  std::uint64_t job_entries = 0;
  const double job = median_ms(5, [&] {
    auto result =
        repath::generate_repath_script(root, *compiled, {repath::RepathMode::Kind::batch, batch_id},
                                       journal, std::nullopt, "2026-01-01 09:00");
    job_entries = result.ok() ? result->repaths_total : 0;
  });

  std::printf("%d DXF hosts x %d references (%zu edges), batch of %d renames\n", kHosts,
              kRefsPerHost, edges, kBatchFiles);
  std::printf("host scan, scan_xref_hosts (in-process): %.1f ms\n", scan);
  std::printf(
      "journal read + planning + writing (in-process): %.1f ms, %llu entries, %.1f MB of script "
      "text"
      " (aim < 100 ms)\n",
      plan_and_write, static_cast<unsigned long long>(entries), script_bytes / 1048576.0);
  std::printf(
      "whole job, generate_repath_script batch (in-process): %.1f ms, %llu entries; beyond the "
      "scan: %.1f ms\n",
      job, static_cast<unsigned long long>(job_entries), job - scan);
  benchmark::Shutdown();
  return 0;
}
