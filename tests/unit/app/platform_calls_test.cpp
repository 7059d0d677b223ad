// Raw system calls live in platform/: every other module says what it wants through a
// platform function with a contract (no link followed, no name replaced, errors as the
// system's text), so the safety rules sit in one place. This test reads every file of
// src/ outside platform/ and fails on a call of the system interface written there.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/source_tree.h"
#include "support/temp_dir.h"

namespace dravolint::app {
namespace {

namespace fs = std::filesystem;

using dravolint::testing::read_file;
using dravolint::testing::source_dir;

// The system interface as this program uses it: files and folders, locks, processes and
// signals, descriptors and events, the user and the machine, randomness, loading libraries.
// Our code writes such a call as `::name(`, so that form is caught for every name; names
// that mean nothing else in our code are caught unqualified too. A method or a function of
// ours with a listed name (`queue.read(`, `platform::Inotify::open(`) is not a system call.
const char* const kSystemCalls =
    "open|openat|close|read|write|pread|pwrite|lseek|flock|fcntl|ioctl|fsync|fdatasync|"
    "ftruncate|unlink|unlinkat|rename|renameat|renameat2|link|linkat|symlink|readlink|realpath|"
    "stat|lstat|fstat|fstatat|statx|statfs|access|faccessat|chmod|fchmod|mkdir|mkdirat|rmdir|"
    "opendir|fdopendir|readdir|closedir|mkdtemp|mkstemp|fork|vfork|execv|execve|execvp|"
    "posix_spawn|posix_spawnp|waitpid|waitid|kill|pipe|pipe2|dup|dup2|dup3|poll|select|socket|"
    "eventfd|inotify_init1|inotify_add_watch|inotify_rm_watch|getrandom|getpid|getuid|geteuid|"
    "getpwuid|getpwuid_r|uname|sigaction|sigprocmask|setpgid|prctl|dlopen|dlsym|syscall|mmap|"
    "madvise";
const char* const kUnmistakable =
    "flock|fsync|fdatasync|renameat2|unlinkat|fdopendir|readdir|mkdtemp|mkstemp|fork|vfork|"
    "execve|execvp|posix_spawn|posix_spawnp|waitpid|pipe2|eventfd|inotify_init1|"
    "inotify_add_watch|getrandom|getpid|getuid|geteuid|getpwuid_r|uname|syscall";

// A call of one of `names` not reached through an object, a pointer or a namespace of ours:
// `prefix` then the name, then "(".
std::regex call_pattern(const std::string& prefix, const char* names) {
  return std::regex(R"((^|[^\w:>.]))" + prefix + "(" + names + R"()\s*\()");
}

// Files outside platform/ whose job is a system call of their own, and why. Keep it short.
const std::set<std::string> kAllowed = {};

// The text of `path` without its line comments, which name calls without making them.
std::vector<std::string> code_lines(const fs::path& path) {
  std::istringstream in(read_file(path));
  std::vector<std::string> lines;
  for (std::string row; std::getline(in, row);) {
    const std::size_t comment = row.find("//");
    lines.push_back(comment == std::string::npos ? row : row.substr(0, comment));
  }
  return lines;
}

TEST(PlatformCalls, OnlyPlatformCallsTheSystem) {
  const std::regex qualified = call_pattern(R"(::\s*)", kSystemCalls);
  const std::regex bare = call_pattern("", kUnmistakable);
  std::vector<std::string> offences;
  std::size_t files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(source_dir() / "src")) {
    const std::string ext = entry.path().extension().string();
    if (ext != ".h" && ext != ".cpp") continue;
    const std::string relative = fs::relative(entry.path(), source_dir() / "src").string();
    ++files;
    if (relative.rfind("platform/", 0) == 0 || kAllowed.count(relative) != 0) continue;
    const std::vector<std::string> lines = code_lines(entry.path());
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (std::regex_search(lines[i], qualified) || std::regex_search(lines[i], bare)) {
        offences.push_back(relative + ":" + std::to_string(i + 1) + ": " + lines[i]);
      }
    }
  }
  ASSERT_GT(files, 100u) << "src/ was not found";
  EXPECT_TRUE(offences.empty()) << [&] {
    std::string all;
    for (const std::string& o : offences) all += o + "\n";
    return all;
  }();
}

// The patterns themselves: a call is caught in either form, a name of ours is not.
TEST(PlatformCalls, TellsASystemCallFromANameOfOurs) {
  const std::regex qualified = call_pattern(R"(::\s*)", kSystemCalls);
  const std::regex bare = call_pattern("", kUnmistakable);
  const std::pair<const char*, bool> cases[] = {
      {"  Fd fd(::open(path.c_str(), O_RDONLY));", true},
      {"  if (::unlink(path.c_str()) != 0) return;", true},
      {"  ::flock(fd, LOCK_EX);", true},
      {"    const ssize_t n = getrandom(buf, size, 0);", true},
      {"  const pid_t pid = fork();", true},
      {"  auto notes = platform::Inotify::open();", false},
      {"  auto found = read();", false},
      {"  auto text = queue.read(wait);", false},
      {"  bind(stmt, 1, id);", false},
      {"  Status remove_file(const std::string& path);", false},
      {"  std::filesystem::rename(from, to, error);", false},
  };
  for (const auto& [line, call] : cases) {
    const std::string text = line;
    EXPECT_EQ(std::regex_search(text, qualified) || std::regex_search(text, bare), call) << line;
  }
}

}  // namespace
}  // namespace dravolint::app
