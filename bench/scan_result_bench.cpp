// Writing the answer of a scan of 100,000 files: tens of megabytes of JSON that must leave
// the core well within a tenth of a second. Prints the time per write and the bytes per second.
#include <benchmark/benchmark.h>

#include <string>

#include "records/audit.h"

namespace {

dravolint::records::ScanResult make_scan_result(std::size_t proposals) {
  dravolint::records::ScanResult result;
  result.root = "/srv/projects/2024-118 Harbour Office/Drawings";
  result.total = proposals + proposals / 4;
  result.compliant = proposals / 4;
  result.unreadable = 3;
  result.proposals.reserve(proposals);
  for (std::size_t i = 0; i < proposals; ++i) {
    const std::string n = std::to_string(i);
    const bool fix = i % 5 != 0;
    std::string old_name = "harbour office level " + n + " plan (rev b).dwg";
    dravolint::records::RenameProposal p;
    p.path = result.root + "/Level " + std::to_string(i % 40) + "/" + old_name;
    p.old_name = std::move(old_name);
    p.new_name = fix ? "HO-A-L" + n + "-PLAN_RevB.dwg" : "";
    p.status = fix ? "fix" : "review";
    p.reason = fix ? "letter case and separators corrected; \"rev b\" read as the revision"
                   : "no value for the field Discipline — a person must rename this file";
    result.proposals.push_back(std::move(p));
  }
  return result;
}

void BM_ScanResultToJson(benchmark::State& state) {
  const auto result = make_scan_result(static_cast<std::size_t>(state.range(0)));
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string text = dravolint::records::scan_result_to_json(result);
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes) * state.iterations());
  state.counters["MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_ScanResultToJson)->Arg(100000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
