#include "xref/dwgread.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <map>

#include "platform/fs.h"
#include "support/process_end.h"
#include "support/temp_dir.h"
#include "support/time_budget.h"
#include "support/xref_fixtures.h"

namespace dravolint::xref {
namespace {

using namespace dravolint::testing;
using namespace std::chrono_literals;

void write_program(const std::string& path, const std::string& body, mode_t mode = 0755) {
  write_file(path, "#!/bin/sh\n" + body + "\n");
  ::chmod(path.c_str(), mode);
}

std::string with_root(std::string text, const std::string& root) {
  for (std::size_t at; (at = text.find("{root}")) != std::string::npos;) text.replace(at, 6, root);
  return text;
}

struct LocateCase {
  std::string name;
  std::optional<std::string> setting;
  std::optional<std::string> dwgread;
  std::optional<std::string> path;
  std::optional<std::string> expected;  // "{root}" is the fixture folder
};

const LocateCase kLocateCases[] = {
    {"setting_first", "{root}/set/dwgread", "{root}/env/dwgread", "{root}/p1",
     "{root}/set/dwgread"},
    {"setting_folder_passed_over", "{root}/set", "{root}/env/dwgread", "{root}/p1",
     "{root}/env/dwgread"},
    {"setting_missing_passed_over", "{root}/gone", std::nullopt, "{root}/p1", "{root}/p1/dwgread"},
    {"empty_setting_and_env_passed_over", "", "", "{root}/p1", "{root}/p1/dwgread"},
    {"env_not_utf8_counts_as_unset", std::nullopt, "{root}/env/\xff", "{root}/p1",
     "{root}/p1/dwgread"},
    {"path_in_order_empty_entries_skipped", std::nullopt, std::nullopt, "::{root}/p2:{root}/p1",
     "{root}/p2/dwgread"},
    {"path_skips_non_executable_and_folders", std::nullopt, std::nullopt,
     "{root}/noexec:{root}/isdir:{root}/p1", "{root}/p1/dwgread"},
    {"path_unset", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
    {"nothing_anywhere", "{root}/gone", "{root}/gone", "{root}/empty:", std::nullopt},
};

void PrintTo(const LocateCase& c, std::ostream* out) {
  *out << c.name;
}

class Locate : public ::testing::TestWithParam<LocateCase> {};

TEST_P(Locate, TakesTheFirstPlaceThatHoldsAFile) {
  TempDir dir;
  const std::string root = dir.path();
  for (const char* program :
       {"set/dwgread", "env/dwgread", "env/\xff", "p1/dwgread", "p2/dwgread"}) {
    write_program(root + "/" + program, "echo x");
  }
  write_program(root + "/noexec/dwgread", "echo x", 0644);
  dravolint::testing::build_tree(root, {"isdir/dwgread/", "empty/"});
  auto resolve = [&](const std::optional<std::string>& t) {
    return t ? std::optional<std::string>(with_root(*t, root)) : std::nullopt;
  };
  const LocateCase& c = GetParam();
  EXPECT_EQ(
      locate_dwgread(resolve(c.setting), DwgreadEnvironment{resolve(c.dwgread), resolve(c.path)}),
      resolve(c.expected));
}

INSTANTIATE_TEST_SUITE_P(Xref, Locate, ::testing::ValuesIn(kLocateCases),
                         [](const auto& info) { return info.param.name; });

struct ProbeCase {
  std::string name;
  std::string script;  // the program's body; empty: the path itself is the case
  std::string path;    // "{prog}" is the written program
  bool ok;
  std::string text;
  // How long the probe waits: the program's own limit, so a busy machine never turns an
  // answer into a timeout; short only where the timeout is the case.
  std::chrono::milliseconds limit = kProbeLimit;
};

const ProbeCase kProbeCases[] = {
    {"version_line", "echo 'dwgread 0.12.5'", "{prog}", true, "dwgread 0.12.5"},
    {"error_stream_trimmed", "printf '\\n   LibreDWG 0.13  \\n' >&2", "{prog}", true,
     "LibreDWG 0.13"},
    {"named_in_any_case", "echo 'DWGREAD v0.12'; exit 4", "{prog}", true, "DWGREAD v0.12"},
    {"output_runs_into_error_stream", "printf dwg; echo read >&2", "{prog}", true, "dwgread"},
    {"another_program", "echo 'ls (GNU coreutils) 9.1'", "{prog}", false,
     "That program does not look like dwgread: it answered \"ls (GNU coreutils) 9.1\"."},
    {"only_a_later_line_names_it", "echo 'usage: tool'; echo 'dwgread 0.12'", "{prog}", false,
     "That program does not look like dwgread: it answered \"usage: tool\"."},
    {"silent_success", "exit 0", "{prog}", false,
     "That file isn't a working dwgread (LibreDWG) binary."},
    {"silent_failure", "exit 1", "{prog}", false,
     "That file isn't a working dwgread (LibreDWG) binary."},
    {"left_child_does_not_hold_it", "sleep 100 & echo dwgread", "{prog}", true, "dwgread"},
    {"never_answers", "sleep 100", "{prog}", false,
     "Couldn't run it: it gave no answer within 1 second", 500ms},
    {"blank_path", "", "   ", false, "No path given."},
    {"folder", "", "{root}", false, "No file at that path."},
    {"trailing_space_names_nothing", "echo x", "{prog} ", false, "No file at that path."},
};

void PrintTo(const ProbeCase& c, std::ostream* out) {
  *out << c.name;
}

class Probe : public ::testing::TestWithParam<ProbeCase> {};

TEST_P(Probe, AnswersWithTheVersionOrWhyNot) {
  TempDir dir;
  const std::string program = dir / "dwgread";
  if (!GetParam().script.empty()) write_program(program, GetParam().script);
  std::string path = with_root(GetParam().path, dir.path());
  for (std::size_t at; (at = path.find("{prog}")) != std::string::npos;)
    path.replace(at, 6, program);
  const auto started = std::chrono::steady_clock::now();
  auto probed = probe_dwgread(path, GetParam().limit);
  // Far below the `sleep 100` some cases leave behind: the answer never waits for it.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 60s);
  ASSERT_EQ(probed.ok(), GetParam().ok) << (probed.ok() ? *probed : probed.error().text);
  EXPECT_EQ(probed.ok() ? *probed : probed.error().text, GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Xref, Probe, ::testing::ValuesIn(kProbeCases),
                         [](const auto& info) { return info.param.name; });

// A program whose child detaches (setsid) and keeps the output pipe open: the answer comes
// when the program itself has answered, and the child does not outlive it.
TEST(Probe, ADetachedChildNeitherHoldsTheAnswerNorOutlivesIt) {
  TempDir dir;
  const std::string kid = dir / "kid";
  write_program(dir / "dwgread",
                "setsid sh -c 'echo $$ >\"$1.new\"; mv \"$1.new\" \"$1\"; exec sleep 100' sh " +
                    kid + " &\nwhile [ ! -s " + kid + " ]; do :; done\necho 'dwgread 0.12.5'");
  // The child holds the pipe for 100 s, so an answer within the limit did not wait for it.
  auto probed = probe_dwgread(dir / "dwgread", 60s);
  ASSERT_TRUE(probed.ok()) << probed.error().text;
  EXPECT_EQ(*probed, "dwgread 0.12.5");
  pid_t pid = 0;
  std::ifstream(kid) >> pid;
  ASSERT_GT(pid, 0);
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string a, b, state;
  const bool gone = !(stat >> a >> b >> state) || state == "Z";
  EXPECT_TRUE(gone) << "the detached child " << pid << " is still running";
  if (!gone) ::kill(pid, SIGKILL);
}

TEST(Probe, AFileThatCannotRunSaysWhy) {
  TempDir dir;
  write_program(dir / "dwgread", "echo x", 0644);
  auto probed = probe_dwgread(dir / "dwgread");
  ASSERT_FALSE(probed.ok());
  EXPECT_EQ(probed.error().text, "Couldn't run it: Permission denied (os error 13)");
}

// A document shaped like dwgread's JSON export: only BLOCK_HEADER objects whose blkisxref
// is the integer 1 count.
const char kDwgJson[] = R"({
  "created_by": "LibreDWG 0.12.5",
  "FILEHEADER": { "version": "R_2018", "codepage": 30 },
  "OBJECTS": [
    { "object": "BLOCK_HEADER", "index": 1, "handle": [0, 1, 31], "name": "*Model_Space", "blkisxref": 1 },
    { "object": "BLOCK_HEADER", "name": "SITE", "blkisxref": 1, "xref_pname": "..\\base\\site.dwg", "entities": [] },
    { "object": "BLOCK_HEADER", "name": "FLOAT", "blkisxref": 1.0, "xref_pname": "f.dwg" },
    { "object": "BLOCK_HEADER", "name": "BOOL", "blkisxref": true, "xref_pname": "b.dwg" },
    { "object": "block_header", "name": "CASE", "blkisxref": 1, "xref_pname": "c.dwg" },
    { "object": "LAYER", "name": "LAYER", "blkisxref": 1, "xref_pname": "l.dwg" },
    { "object": "BLOCK_HEADER", "blkisxref": 1, "xref_pname": "C:\\x\\plan.dwg" },
    { "object": "BLOCK_HEADER", "name": "GRID", "blkisxref": 1, "xref_pname": {"nested": "n.dwg"} },
    { "object": "BLOCK_HEADER", "name": "ENDS", "blkisxref": 1, "xref_pname": "x\\" },
    { "object": "BLOCK_HEADER", "name": "BAD)"
                        "\xff"
                        R"(", "blkisxref": 1 },
    [1, 2, 3],
    "text"
  ]
})";

// How long a read that should answer may take: long enough that a busy machine never turns
// an answer into a timeout.
constexpr std::chrono::milliseconds kReadLimit = 30s;

struct DwgCase {
  std::string name;
  std::string host;  // the host's bytes: the stand-in's instruction, then its output
  std::optional<std::vector<std::string>> referenced;  // nothing: unreadable
  std::chrono::milliseconds limit = kReadLimit;        // short only where the host hangs
};

const DwgCase kDwgCases[] = {
    {"json_export", std::string("JSON\n") + kDwgJson,
     std::vector<std::string>{"site.dwg", "plan.dwg", "GRID", "BAD\uFFFD"}},
    {"top_level_array", "JSON\n[{\"object\":\"BLOCK_HEADER\",\"blkisxref\":1,\"name\":\"A\"}]",
     std::vector<std::string>{}},
    {"no_objects_array", "JSON\n{\"OBJECTS\":{\"object\":\"BLOCK_HEADER\"}}",
     std::vector<std::string>{}},
    {"later_objects_member_wins",
     "JSON\n{\"OBJECTS\":[{\"object\":\"BLOCK_HEADER\",\"blkisxref\":1,\"name\":\"A\"}],"
     "\"OBJECTS\":[]}",
     std::vector<std::string>{}},
    {"exit_1", "EXIT1\n", std::nullopt},
    {"writes_nothing", "NOTHING\n", std::nullopt},
    {"writes_garbage", "GARBAGE\n", std::nullopt},
    {"writes_empty_file", "JSON\n", std::nullopt},
    {"trailing_text_after_json", "JSON\n{\"OBJECTS\":[]} extra", std::nullopt},
    {"hangs", "HANG\n", std::nullopt, 1000ms},
    {"hangs_with_a_sleeping_child", "HANGKID\n", std::nullopt, 1000ms},
    {"leaves_a_child_after_writing", std::string("STRAY\n") + kDwgJson,
     std::vector<std::string>{"site.dwg", "plan.dwg", "GRID", "BAD\uFFFD"}},
    {"leaves_a_detached_child_after_writing", std::string("DAEMON\n") + kDwgJson,
     std::vector<std::string>{"site.dwg", "plan.dwg", "GRID", "BAD\uFFFD"}},
};

void PrintTo(const DwgCase& c, std::ostream* out) {
  *out << c.name;
}

class DwgHost : public ::testing::TestWithParam<DwgCase> {};

TEST_P(DwgHost, ReadsTheExportOrCountsTheHostUnreadable) {
  TempDir dir;
  TempDir tmp;
  EnvGuard tmpdir("TMPDIR", tmp.path());
  EnvGuard log("DWGREAD_STANDIN_LOG", dir / "argv.log");
  const std::string host = dir / "host.dwg";
  write_file(host, GetParam().host);
  const auto started = std::chrono::steady_clock::now();
  auto edges = read_dwg_host(standin_path(), host, GetParam().limit);
  // Far below the stand-in's `sleep 1000`: no read waits for a hanging host or its child.
  EXPECT_LT(std::chrono::steady_clock::now() - started, 60s);
  if (GetParam().referenced) {
    ASSERT_TRUE(edges.ok()) << edges.error().text;
    std::vector<std::string> names;
    for (const auto& edge : *edges) names.push_back(edge.referenced_name);
    EXPECT_EQ(names, *GetParam().referenced);
  } else {
    EXPECT_FALSE(edges.ok());
  }
  // The private folder is gone in every outcome, and so is anything the program started.
  EXPECT_TRUE(list_tree(tmp.path()).empty());
  if (std::ifstream kid{dir / "argv.log.kid"}) {
    pid_t pid = 0;
    kid >> pid;
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(wait_until_ended(pid, 60s)) << "the program's child " << pid << " is still running";
  }
}

INSTANTIATE_TEST_SUITE_P(Xref, DwgHost, ::testing::ValuesIn(kDwgCases),
                         [](const auto& info) { return info.param.name; });

std::vector<std::string> logged_argv(const std::string& log) {
  std::vector<std::string> args;
  std::string all = dravolint::testing::read_file(log);
  std::size_t start = 0;
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (all[i] == '\n' && i == start) {  // the line feed that ends one run
      ++start;
      continue;
    }
    if (all[i] != '\0') continue;
    args.push_back(all.substr(start, i - start));
    start = i + 1;
  }
  return args;
}

TEST(DwgHost, RunsTheExactCommandLineAndNeverTakesAHostForAnOption) {
  TempDir dir;
  TempDir tmp;
  EnvGuard tmpdir("TMPDIR", tmp.path());
  EnvGuard log("DWGREAD_STANDIN_LOG", dir / "argv.log");
  write_file(dir / "-o.dwg", std::string("JSON\n") + kDwgJson);
  char old_cwd[4096];
  ASSERT_NE(::getcwd(old_cwd, sizeof old_cwd), nullptr);
  ASSERT_EQ(::chdir(dir.path().c_str()), 0);
  auto relative = read_dwg_host(standin_path(), "-o.dwg", kReadLimit);
  ASSERT_EQ(::chdir(old_cwd), 0);
  ASSERT_TRUE(relative.ok()) << relative.error().text;
  auto absolute = read_dwg_host(standin_path(), dir / "-o.dwg", kReadLimit);
  ASSERT_TRUE(absolute.ok()) << absolute.error().text;

  const std::vector<std::string> args = logged_argv(dir / "argv.log");
  ASSERT_EQ(args.size(), 12u);
  for (std::size_t run = 0; run < 2; ++run) {
    const auto* a = &args[run * 6];
    EXPECT_EQ(a[0], standin_path());
    EXPECT_EQ(a[1], "-O");
    EXPECT_EQ(a[2], "json");
    EXPECT_EQ(a[3], "-o");
    EXPECT_EQ(a[4].rfind(tmp.path() + "/dvl-xref-", 0), 0u) << a[4];
    EXPECT_EQ(a[4].substr(a[4].size() - 9), "/out.json");
    EXPECT_EQ(a[5], run == 0 ? "./-o.dwg" : dir / "-o.dwg");
  }
  EXPECT_EQ((*relative)[0].host_path, "-o.dwg");  // the edge keeps the path as listed
}

TEST(DwgHost, OutputIsReadOnlyAsItsOwnRegularFileUnderTheCap) {
  TempDir dir;
  TempDir tmp;
  EnvGuard tmpdir("TMPDIR", tmp.path());
  write_file(dir / "elsewhere.json", kDwgJson);
  write_file(dir / "link.dwg", "LINK\n" + (dir / "elsewhere.json") + "\n");
  EXPECT_FALSE(read_dwg_host(standin_path(), dir / "link.dwg", kReadLimit).ok());
  write_file(dir / "big.dwg", std::string("JSON\n") + kDwgJson);
  EXPECT_FALSE(read_dwg_host(standin_path(), dir / "big.dwg", kReadLimit, 100).ok());
  EXPECT_TRUE(read_dwg_host(standin_path(), dir / "big.dwg", kReadLimit, sizeof kDwgJson).ok());
  EXPECT_TRUE(list_tree(tmp.path()).empty());
  EXPECT_TRUE(dravolint::testing::read_file(dir / "elsewhere.json") == kDwgJson);
}

// A program that puts a link to another folder where its private folder was: the link goes
// with the private folder, and the folder it leads to keeps everything in it.
TEST(DwgHost, APrivateFolderSwappedForALinkGoesAndWhatItLeadsToStays) {
  TempDir dir;
  TempDir tmp;
  EnvGuard tmpdir("TMPDIR", tmp.path());
  build_tree(dir / "other", {"out.json", "keep.dwg", "sub/deeper.dwg"});
  const auto other = list_tree(dir / "other");
  write_file(dir / "swap.dwg", "SWAP\n" + (dir / "other") + "\n");
  (void)read_dwg_host(standin_path(), dir / "swap.dwg", kReadLimit);
  EXPECT_EQ(list_tree(tmp.path()), std::vector<std::string>{});
  EXPECT_EQ(list_tree(dir / "other"), other);
}

// A program may leave more than out.json behind: here a chain of 2,100 folders, deeper than
// any path the system takes whole and than the descriptors a desktop session lets a process
// hold open at once (1,024). The private folder still goes, and the read ends when the
// program does, not at its limit.
TEST(DwgHost, AFolderTreeDeeperThanAnyPathIsRemoved) {
  TempDir dir;
  TempDir tmp;
  EnvGuard tmpdir("TMPDIR", tmp.path());
  write_file(dir / "deep.dwg", std::string("DEEP\n") + kDwgJson);
  rlimit was{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &was), 0);
  rlimit desktop = was;
  desktop.rlim_cur = std::min<rlim_t>(was.rlim_cur, 1024);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &desktop), 0);
  const auto started = std::chrono::steady_clock::now();
  auto edges = read_dwg_host(standin_path(), dir / "deep.dwg", kReadLimit);
  const auto took = std::chrono::steady_clock::now() - started;
  ::setrlimit(RLIMIT_NOFILE, &was);
  EXPECT_LT(took, time_budget(20s));
  ASSERT_TRUE(edges.ok()) << edges.error().text;
  EXPECT_EQ(edges->size(), 4u);
  EXPECT_TRUE(platform::folder_is_empty(tmp.path())) << "the private folder was left behind";
  (void)platform::remove_tree(tmp.path());  // whatever was left behind
}

}  // namespace
}  // namespace dravolint::xref
