// Name evaluation against the ISO 19650 and Project-Discipline-Sheet-Rev built-ins:
// 100,000 realistic CAD names (compliant, fixable and needing review), one thread.
// Prints nanoseconds per name; a figure, never a pass or fail.
#include <benchmark/benchmark.h>

#include <cctype>
#include <random>
#include <string>
#include <vector>

#include "rules/builtins.h"
#include "rules/compile.h"
#include "rules/evaluate.h"

namespace {

using dravolint::records::Ruleset;
using dravolint::rules::CompiledRuleset;

// Each generator below returns exactly this many names.
constexpr std::size_t kNames = 100000;

template <typename T>
const T& pick(std::mt19937& rng, const std::vector<T>& from) {
  // The remainder picks an index within bounds, so from must not be empty.
  return from[rng() % from.size()];
}

// Zeros are added on the left up to width: padded(7, 4) gives "0007", and padded(12345, 4) stays
// "12345".
std::string padded(unsigned value, int width) {
  std::string s = std::to_string(value);
  while (static_cast<int>(s.size()) < width) s.insert(s.begin(), '0');
  return s;
}

// About half compliant, a third fixable (case, padding, separators, extension case,
// order), the rest needing review (unknown codes, wrong part counts, other extensions).
std::vector<std::string> iso_names() {
  // A fixed seed gives the same 100,000 names on every run, so figures from different runs are
  // comparable.
  std::mt19937 rng(19650);
  const std::vector<std::string> projects = {"PRJ", "HBR2", "TWR", "NLB01", "STN"};
  const std::vector<std::string> originators = {"ARC", "STR", "MEP", "AEC", "BDP"};
  const std::vector<std::string> volumes = {"ZZ", "XX", "B1", "01", "T2"};
  const std::vector<std::string> levels = {"00", "01", "02", "B1", "RF", "ZZ"};
  const std::vector<std::string> types = {"DR", "M3", "SP", "RP", "SH", "CA"};
  const std::vector<std::string> roles = {"A", "S", "M", "E", "C", "Z"};
  const std::vector<std::string> titles = {"", "_Ground floor plan", "_Sections A-A", "_Roof plan",
                                           "_Door schedule rev 3"};
  const std::vector<std::string> exts = {"dwg", "pdf", "dxf", "rvt", "ifc"};
  std::vector<std::string> names;
  names.reserve(kNames);
  for (std::size_t i = 0; i < kNames; ++i) {
    // Base is six codes joined by '-', for example "PRJ-ARC-ZZ-00-DR-A".
    std::string base = pick(rng, projects) + "-" + pick(rng, originators) + "-" +
                       pick(rng, volumes) + "-" + pick(rng, levels) + "-" + pick(rng, types) + "-" +
                       pick(rng, roles);
    // The number lies in 1..9999, so padded(number, 4) is always exactly four digits.
    const unsigned number = rng() % 9999 + 1;
    const std::string title = pick(rng, titles);
    const std::string ext = pick(rng, exts);
    // Cases 0–4 (five in ten) give the full form, for example "PRJ-ARC-ZZ-00-DR-A-0042.dwg". Case
    // 5 lowercases base and leaves the number unpadded ("prj-arc-zz-00-dr-a-42.dwg"). Case 6 uses
    // ".DWG". Case 7 puts a space before the number. Case 8 adds a "QQ" part and drops the title.
    // Case 9 gives "Copy of …" with ".txt".
    switch (rng() % 10) {
      case 0:
      case 1:
      case 2:
      case 3:
      case 4:
        names.push_back(base + "-" + padded(number, 4) + title + "." + ext);
        break;
      case 5:
        for (char& c : base) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        names.push_back(base + "-" + std::to_string(number) + title + "." + ext);
        break;
      case 6:
        names.push_back(base + "-" + padded(number, 4) + title + ".DWG");
        break;
      case 7:
        names.push_back(base + " " + padded(number, 4) + title + "." + ext);
        break;
      case 8:
        names.push_back(base + "-QQ-" + padded(number, 4) + "." + ext);
        break;
      default:
        names.push_back("Copy of " + base + title + ".txt");
        break;
    }
  }
  return names;
}

std::vector<std::string> pdsr_names() {
  std::mt19937 rng(101);
  const std::vector<std::string> projects = {"TOWER", "Hbr", "schoolB", "P01", "DEPOT"};
  const std::vector<std::string> disciplines = {"A", "S", "M", "E", "P", "C", "a", "s", "X"};
  const std::vector<std::string> revisions = {"", "-RevA", "-RevC", "-revb", "-Rev", "-R2"};
  const std::vector<std::string> exts = {"dwg", "pdf", "DWG", "dxf"};
  std::vector<std::string> names;
  names.reserve(kNames);
  for (std::size_t i = 0; i < kNames; ++i) {
    const std::string project = pick(rng, projects);
    const std::string discipline = pick(rng, disciplines);
    // The sheet lies in 1..999, so padded(sheet, 3) is always three digits.
    const unsigned sheet = rng() % 999 + 1;
    const std::string rev = pick(rng, revisions);
    const std::string ext = pick(rng, exts);
    // Three cases in eight give the fixed form "TOWER-A-NNN-RevB". The other cases give an
    // unpadded sheet with a random revision, '_' and ' ' separators, discipline before project, no
    // discipline, or a ".jpg" photo name.
    switch (rng() % 8) {
      case 0:
      case 1:
      case 2:
        names.push_back("TOWER-A-" + padded(sheet, 3) + "-RevB." + ext);
        break;
      case 3:
        names.push_back(project + "-" + discipline + "-" + std::to_string(sheet) + rev + "." + ext);
        break;
      case 4:
        names.push_back(project + "_" + discipline + " " + padded(sheet, 3) + rev + "." + ext);
        break;
      case 5:
        names.push_back(discipline + "-" + project + "-" + padded(sheet, 3) + "." + ext);
        break;
      case 6:
        names.push_back(project + "-" + padded(sheet, 3) + "." + ext);
        break;
      default:
        names.push_back("Site photo " + std::to_string(sheet) + ".jpg");
        break;
    }
  }
  return names;
}

// rfind(prefix, 0) == 0 tests whether the name starts with prefix, so the first preset whose name
// begins that way is compiled. If no preset matches, the program aborts.
CompiledRuleset compile_builtin(const std::string& prefix) {
  for (const Ruleset& r : dravolint::rules::builtin_presets()) {
    if (r.name.rfind(prefix, 0) == 0)
      return std::move(dravolint::rules::compile_ruleset(r).value());
  }
  std::abort();
}

void run(benchmark::State& state, const CompiledRuleset& compiled,
         const std::vector<std::string>& names) {
  // Indexed by verdict.kind cast to int, so each kind must convert to 0, 1 or 2. The counters
  // below read them in the order compliant, fix, review.
  std::size_t counts[3] = {0, 0, 0};
  for (auto _ : state) {
    for (const std::string& name : names) {
      const auto verdict = dravolint::rules::evaluate_file_name(name, compiled);
      ++counts[static_cast<int>(verdict.kind)];
      benchmark::DoNotOptimize(verdict);
    }
  }
  // Counts every name evaluated across all iterations, not just one pass.
  const double total = static_cast<double>(state.iterations()) * static_cast<double>(names.size());
  state.SetItemsProcessed(static_cast<int64_t>(total));
  state.counters["ns_per_name"] =
      benchmark::Counter(total * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  // Each iteration evaluates the same names, so these shares equal those of a single pass.
  state.counters["compliant_pct"] = 100.0 * static_cast<double>(counts[0]) / total;
  state.counters["fix_pct"] = 100.0 * static_cast<double>(counts[1]) / total;
  state.counters["review_pct"] = 100.0 * static_cast<double>(counts[2]) / total;
}

void BM_EvaluateIso19650(benchmark::State& state) {
  // Both statics are built on the first call, before run's timed loop starts, so compiling and
  // generating names are never timed.
  static const CompiledRuleset compiled = compile_builtin("ISO 19650");
  static const std::vector<std::string> names = iso_names();
  run(state, compiled, names);
}
BENCHMARK(BM_EvaluateIso19650)->Unit(benchmark::kMillisecond);

void BM_EvaluateProjectDisciplineSheetRev(benchmark::State& state) {
  static const CompiledRuleset compiled = compile_builtin("Project-Discipline-Sheet-Rev");
  static const std::vector<std::string> names = pdsr_names();
  run(state, compiled, names);
}
BENCHMARK(BM_EvaluateProjectDisciplineSheetRev)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
