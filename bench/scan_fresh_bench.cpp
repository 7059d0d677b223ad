// The audit scan as a user meets it: `dravolint-invoke scan_folder` started as a fresh
// process (fresh heap, warm cache) beside `find DIR -type f | wc -l` on the same tree, in one
// run, at 10,000, 100,000 and 400,000 drawings. Prints the median wall time of each, their
// ratio, and the scan's peak memory and page faults (from the child's rusage). The in-process
// figures (scan_to_json called again and again in this process, so on a warm heap) follow,
// labelled as such.
//
//   build/bench/bench_scan_fresh              # 10000 100000 400000
//   build/bench/bench_scan_fresh 100000 5     # one size, five runs of each
//   DRAVOLINT_INVOKE=/path/to/dravolint-invoke build/bench/bench_scan_fresh
//   build/bench/bench_scan_fresh --make-tree DIR 100000   # only makes the tree, for profiling
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "audit/scan.h"
#include "bench_tree.h"
#include "records/ruleset.h"
#include "rules/builtins.h"
#include "rules/compile.h"

extern char** environ;

namespace {

using dravolint::bench::make_drawing_tree;
using dravolint::bench::ScratchDir;
using dravolint::bench::time_ms;

// What one child process cost.
struct ChildRun {
  double ms = 0;
  long max_rss_kb = 0;
  long minor_faults = 0;
  long major_faults = 0;
  long lines = 0;
  long long bytes = 0;
  int status = 0;
};

// Runs `argv` with stdout into a pipe that is read to the end here (counting lines as
// `wc -l` would), and waits for it with wait4 for its resource use. Started from an
// argument list, never through a shell.
ChildRun run_child(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& e : env) envp.push_back(const_cast<char*>(e.c_str()));
  envp.push_back(nullptr);

  int fds[2];
  if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addclose(&actions, fds[1]);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);

  ChildRun run;
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  const int spawned = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (spawned != 0) {
    ::close(fds[0]);
    throw std::runtime_error("cannot start " + argv[0]);
  }
  static char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    run.bytes += n;
    run.lines += std::count(buffer, buffer + n, '\n');
  }
  ::close(fds[0]);
  struct rusage usage {};
  ::wait4(pid, &run.status, 0, &usage);
  run.ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  run.max_rss_kb = usage.ru_maxrss;
  run.minor_faults = usage.ru_minflt;
  run.major_faults = usage.ru_majflt;
  return run;
}

// The run with the median wall time.
ChildRun median(std::vector<ChildRun> runs) {
  std::sort(runs.begin(), runs.end(),
            [](const ChildRun& a, const ChildRun& b) { return a.ms < b.ms; });
  return runs[runs.size() / 2];
}

std::string invoke_path() {
  if (const char* given = std::getenv("DRAVOLINT_INVOKE"); given && *given) return given;
  // This program lives in build/bench/; the invoke tool in build/.
  std::error_code ec;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return (self.parent_path().parent_path() / "dravolint-invoke").string();
}

dravolint::records::Ruleset coded_standard() {
  // "Project-Discipline-Sheet-Rev": a coded standard, so every name is really evaluated.
  return dravolint::rules::builtin_presets().at(1);
}

void measure(int files, int runs, const std::string& invoke) {
  ScratchDir dir;
  const std::string tree = dir.path() + "/tree";
  const double made = time_ms([&] { make_drawing_tree(tree, files); });
  std::filesystem::create_directories(dir.path() + "/data");

  nlohmann::json args;
  args["path"] = tree;
  args["ruleset"] = nlohmann::json::parse(dravolint::records::ruleset_to_json(coded_standard()));
  const std::vector<std::string> scan_argv{invoke, "scan_folder", args.dump()};
  const std::vector<std::string> find_argv{"find", tree, "-type", "f"};
  const char* path_env = std::getenv("PATH");
  const std::vector<std::string> env{"PATH=" + std::string(path_env ? path_env : "/usr/bin:/bin"),
                                     "HOME=" + dir.path(), "XDG_DATA_HOME=" + dir.path() + "/data"};

  // Warm the cache and both programs once.
  run_child(find_argv, env);
  const ChildRun first = run_child(scan_argv, env);
  if (first.status != 0) {
    std::printf("scan_folder failed (status %d)\n", first.status);
    return;
  }
  std::vector<ChildRun> finds, scans;
  for (int r = 0; r < runs; ++r) {  // interleaved, so both meet the same machine load
    finds.push_back(run_child(find_argv, env));
    scans.push_back(run_child(scan_argv, env));
  }
  const ChildRun find = median(finds);
  const ChildRun scan = median(scans);

  std::printf("\n== %d drawings (tree made in %.0f ms), median of %d fresh processes ==\n", files,
              made, runs);
  std::printf("  find -type f | wc -l   %8.1f ms   %ld files   peak RSS %6ld KB   faults %ld\n",
              find.ms, find.lines, find.max_rss_kb, find.minor_faults + find.major_faults);
  std::printf("  dravolint-invoke scan  %8.1f ms   %.1f MB out  peak RSS %6ld KB   faults %ld\n",
              scan.ms, static_cast<double>(scan.bytes) / 1e6, scan.max_rss_kb,
              scan.minor_faults + scan.major_faults);
  std::printf("  ratio scan/find        %8.2f     (aim <= 2)\n", scan.ms / find.ms);
  std::printf("  peak RSS per file      %8.0f B   (aim < 300)\n",
              static_cast<double>(scan.max_rss_kb) * 1024.0 / files);

  // In process: the same scan called repeatedly here, reusing this process's warm heap.
  auto compiled = dravolint::rules::compile_ruleset(coded_standard());
  if (!compiled.ok()) return;
  dravolint::records::NullEventSink sink;
  std::vector<double> times;
  for (int r = 0; r < runs; ++r) {
    times.push_back(time_ms([&] {
      auto result = dravolint::audit::scan_to_json(tree, compiled.value(), sink);
      if (!result.ok() || result->empty()) std::abort();
    }));
  }
  std::sort(times.begin(), times.end());
  std::printf("  in-process scan + JSON (warm heap, not what a user meets) %.1f ms, ratio %.2f\n",
              times[times.size() / 2], times[times.size() / 2] / find.ms);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--make-tree") {
    make_drawing_tree(argv[2], std::atoi(argv[3]));
    return 0;
  }
  std::vector<int> sizes;
  int runs = 5;
  if (argc > 1) sizes.push_back(std::atoi(argv[1]));
  if (argc > 2) runs = std::max(1, std::atoi(argv[2]));
  if (sizes.empty()) sizes = {10000, 100000, 400000};
  const std::string invoke = invoke_path();
  std::printf("scan_folder through %s, %u hardware threads\n", invoke.c_str(),
              std::thread::hardware_concurrency());
  for (const int files : sizes) measure(files, runs, invoke);
  return 0;
}
