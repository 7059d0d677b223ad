// Reference checks as a user meets them, each a fresh `dravolint-invoke` beside `find` over
// the same folder, in one run: the check of a batch that moves a host whose 10,000 saved
// paths lead nowhere (beside 100 and 8,100 files), of one that leaves 10,000 referenced files
// behind, a repair plan of 10 such hosts, and the map of a folder whose one drawing is nearly
// all reference texts (peak memory against the drawing's size). Prints figures, never fails.
//   build/bench/bench_xref_checks
//   DRAVOLINT_INVOKE=/path/to/dravolint-invoke build/bench/bench_xref_checks
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_tree.h"
#include "records/ruleset.h"
#include "rules/builtins.h"

extern char** environ;

namespace {

using dravolint::bench::ScratchDir;

struct ChildRun {
  double ms = 0;
  long max_rss_kb = 0;
  int status = 0;
};

// Runs `argv` (never through a shell) with `input` as its standard input and its output
// thrown away, and waits for it with wait4 for its resource use.
ChildRun run_child(const std::vector<std::string>& argv, const std::string& input) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  ChildRun run;
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int spawned = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) throw std::runtime_error("cannot start " + argv[0]);
  struct rusage usage {};
  ::wait4(pid, &run.status, 0, &usage);
  run.ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  run.max_rss_kb = usage.ru_maxrss;
  return run;
}

std::string invoke_path() {
  if (const char* given = std::getenv("DRAVOLINT_INVOKE"); given && *given) return given;
  std::error_code ec;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return (self.parent_path().parent_path() / "dravolint-invoke").string();
}

// A text DXF host whose `count` references are saved as `path(i)`.
template <typename Path>
void write_host(const std::string& file, int count, Path path) {
  std::ofstream out(file, std::ios::binary);
  out << "0\nSECTION\n2\nBLOCKS\n";
  for (int i = 0; i < count; ++i)
    out << "0\nBLOCK\n2\nX" << i << "\n70\n4\n1\n" << path(i) << "\n0\nENDBLK\n";
  out << "0\nENDSEC\n0\nEOF\n";
}

void write_args(const std::string& file, const nlohmann::json& args) {
  std::ofstream(file, std::ios::binary) << args.dump();
}

void print(const char* what, const ChildRun& run, double floor_ms) {
  std::printf("  %-44s %9.1f ms (find %.1f ms, ratio %.0f)  peak RSS %ld KB%s\n", what, run.ms,
              floor_ms, floor_ms > 0 ? run.ms / floor_ms : 0.0, run.max_rss_kb,
              run.status == 0 ? "" : "  [failed]");
}

// The check of a batch moving `root`/Xrefs/host.dxf to `root`/Moved/, as a fresh
// dravolint-invoke beside `find` over the same folder.
void time_host_moving(const std::string& invoke, const nlohmann::json& standard,
                      const std::string& root, const char* what) {
  write_args(
      root + ".json",
      {{"path", root},
       {"ruleset", standard},
       {"targets", nlohmann::json::array()},
       {"moves",
        {{{"old_path", root + "/Xrefs/host.dxf"}, {"new_path", root + "/Moved/host.dxf"}}}}});
  const ChildRun floor = run_child({"find", root, "-type", "f"}, "/dev/null");
  print(what, run_child({invoke, "xref_impact", "-"}, root + ".json"), floor.ms);
}

}  // namespace

int main() {
  const std::string invoke = invoke_path();
  ScratchDir dir;
  const std::string data = dir.path() + "/xdg";
  ::setenv("XDG_DATA_HOME", data.c_str(), 1);
  const nlohmann::json standard = nlohmann::json::parse(
      dravolint::records::ruleset_to_json(dravolint::rules::builtin_presets().at(0)));
  std::printf("reference checks through %s\n", invoke.c_str());

  for (int files : {100, 8100}) {
    const std::string root = dir.path() + "/impact-" + std::to_string(files);
    std::filesystem::create_directories(root + "/Xrefs");
    for (int i = 0; i < files; ++i)
      std::ofstream(root + "/Xrefs/sheet-" + std::to_string(i) + ".pdf");
    write_host(root + "/Xrefs/host.dxf", 10000,
               [](int i) { return "gone-" + std::to_string(i) + ".dwg"; });
    const std::string what =
        "xref_impact, 10,000 missing beside " + std::to_string(files) + " files";
    time_host_moving(invoke, standard, root, what.c_str());
  }

  // One host moving away from 10,000 files it references, which stay: a warning for each.
  {
    const std::string root = dir.path() + "/left-behind";
    std::filesystem::create_directories(root + "/Xrefs");
    for (int i = 0; i < 10000; ++i)
      std::ofstream(root + "/Xrefs/ref-" + std::to_string(i) + ".dwg");
    write_host(root + "/Xrefs/host.dxf", 10000,
               [](int i) { return "ref-" + std::to_string(i) + ".dwg"; });
    time_host_moving(invoke, standard, root, "xref_impact, a host leaving 10,000 behind");
  }

  const std::string repair = dir.path() + "/repair";
  std::filesystem::create_directories(repair + "/Sheets");
  for (int i = 0; i < 100; ++i)
    std::ofstream(repair + "/Sheets/sheet-" + std::to_string(i) + ".pdf");
  for (int h = 0; h < 10; ++h) {
    write_host(repair + "/Sheets/host-" + std::to_string(h) + ".dxf", 10000, [h](int i) {
      return ".\\gone-" + std::to_string(h) + "-" + std::to_string(i) + ".dwg";
    });
  }
  write_args(repair + ".json", {{"path", repair},
                                {"ruleset", standard},
                                {"mode", "repair"},
                                {"generatedAt", "2026-01-01 09:00"}});
  const ChildRun repair_floor = run_child({"find", repair, "-type", "f"}, "/dev/null");
  print("repair plan, 100,000 missing references",
        run_child({invoke, "xref_repath_script", "-"}, repair + ".json"), repair_floor.ms);

  // One drawing of 400 references saved as 60 KiB bare names (about 24 MB).
  const std::string heavy = dir.path() + "/heavy";
  std::filesystem::create_directories(heavy);
  write_host(heavy + "/plan.dxf", 400,
             [](int i) { return "p" + std::to_string(i) + std::string(60 << 10, 'p'); });
  const double size_kb =
      static_cast<double>(std::filesystem::file_size(heavy + "/plan.dxf")) / 1024;
  write_args(heavy + ".json", {{"path", heavy}, {"ruleset", standard}});
  const ChildRun small = run_child({invoke, "list_templates"}, "/dev/null");
  const ChildRun graph = run_child({invoke, "xref_graph", "-"}, heavy + ".json");
  std::printf(
      "  xref_graph of a %.1f MB drawing of long bare names: %.1f ms, peak RSS %ld KB "
      "(%.1f times the drawing above a small command's %ld KB)\n",
      size_kb / 1024, graph.ms, graph.max_rss_kb,
      static_cast<double>(graph.max_rss_kb - small.max_rss_kb) / size_kb, small.max_rss_kb);
  return 0;
}
