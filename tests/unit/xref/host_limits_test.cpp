// What reading one host drawing may cost, whatever the drawing: memory that stays flat in
// the size of the file, and a read that ends with the file as it was when it was opened.
// Each large case runs the reader in a child process of its own and compares the child's
// peak with a floor measured the same way in the same run.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "records/xref.h"
#include "support/child_run.h"
#include "support/temp_dir.h"
#include "support/xref_fixtures.h"
#include "xref/dwgread.h"
#include "xref/graph.h"
#include "xref/hosts.h"

namespace dravolint::xref {
namespace {

using namespace dravolint::testing;

// The child's answer: how many edges the host gave, or kUnreadable.
constexpr int kUnreadable = 200;

int dxf_edges(const std::string& path, std::uint64_t cap = kDxfHostCap) {
  auto edges = read_dxf_host(path, cap);
  return edges.ok() ? static_cast<int>(edges->size()) : kUnreadable;
}

// What a reading may cost above the floor: the reader's own buffers, not the drawing.
constexpr std::int64_t kFlatKb = 16 << 10;
// The size of a large drawing, which matters to the peak alone: where peaks are measured, a
// drawing three times past kFlatKb shows whether memory follows the file. The sanitizer
// build measures none, so there a drawing of a few reader buffers takes the same road to the
// same answer at a small part of the cost.
constexpr std::uint64_t kLarge =
    kPeaksMeaningful ? std::uint64_t{48} << 20 : std::uint64_t{2} << 20;

const std::string kBinary{"AutoCAD Binary DXF\r\n\x1a\0", 22};
using namespace std::string_literals;

struct LargeDxfCase {
  std::string name;
  std::string head;
  std::string body;  // repeated to pass kLarge bytes
  std::string tail;
};

const std::string kTextTail =
    "0\nBLOCK\n2\nXR\n70\n4\n1\n..\\x.dwg\n0\nENDBLK\n0\nENDSEC\n0\nEOF\n";

const LargeDxfCase kLargeDxfCases[] = {
    {"ordinary_blocks", "0\nSECTION\n2\nBLOCKS\n",
     "0\nBLOCK\n2\nDOOR_SINGLE_900\n70\n0\n0\nENDBLK\n", kTextTail},
    {"ordinary_blocks_with_long_names", "0\nSECTION\n2\nBLOCKS\n",
     "0\nBLOCK\n2\n" + std::string(200, 'N') + "\n70\n2\n1\nnot-a-path\n0\nENDBLK\n", kTextTail},
    {"binary_ordinary_blocks", kBinary + "\0\0SECTION\0\x02\0BLOCKS\0"s,
     "\0\0BLOCK\0\x02\0WINDOW_1200\0\x46\0\0\0\0\0ENDBLK\0"s,
     "\0\0BLOCK\0\x02\0XR\0\x46\0\x04\0\x01\0x.dwg\0\0\0ENDBLK\0\0\0ENDSEC\0\0\0EOF\0"s},
};

void PrintTo(const LargeDxfCase& c, std::ostream* out) {
  *out << c.name;
}

class LargeDxf : public ::testing::TestWithParam<LargeDxfCase> {};

TEST_P(LargeDxf, OrdinaryBlocksCostNothing) {
  TempDir dir;
  write_file(dir / "small.dxf", dxf_host({{"XR", "x.dwg"}}));
  write_repeated(dir / "large.dxf", GetParam().head, GetParam().body, kLarge, GetParam().tail);
  const ChildRun floor = run_in_child([&] { return dxf_edges(dir / "small.dxf"); });
  const ChildRun large = run_in_child([&] { return dxf_edges(dir / "large.dxf"); });
  ASSERT_EQ(floor.exit_code, 1);
  ASSERT_EQ(large.exit_code, 1) << "the one reference block at the end";
  if (!kPeaksMeaningful) GTEST_SKIP() << "peaks are not measured in a sanitizer build";
  EXPECT_LT(large.peak_kb, floor.peak_kb + kFlatKb)
      << "a " << (kLarge >> 20) << " MB drawing peaked at " << large.peak_kb
      << " KB, a small one at " << floor.peak_kb << " KB";
}

INSTANTIATE_TEST_SUITE_P(Xref, LargeDxf, ::testing::ValuesIn(kLargeDxfCases),
                         [](const auto& info) { return info.param.name; });

// The file that descriptor `fd` of process `pid` has open, or "" when it cannot be told.
std::string open_file(pid_t pid, std::uint64_t fd) {
  const std::string link = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
  char target[4096];
  const ssize_t n = ::readlink(link.c_str(), target, sizeof target);
  return n > 0 ? std::string(target, static_cast<std::size_t>(n)) : std::string();
}

struct HeldRun {
  ChildRun run;
  bool held = false;  // whether the child reached a read of the file and was held there
};

// Runs `work` in a child that is held at its first read() of `path`: the file is open and its
// size taken, and nothing of it read yet. `while_held` runs then, and the child goes on to
// its end. The child is traced, stopping at each system call until that read, so the hold
// never depends on how fast either side runs.
HeldRun run_held_at_first_read(const std::string& path, const std::function<int()>& work,
                               const std::function<void()>& while_held) {
  constexpr int kUntraceable = 201;
  ::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(kUntraceable);
    ::raise(SIGSTOP);
    ::_exit(work());
  }
  HeldRun held;
  if (pid < 0) {
    ADD_FAILURE() << "fork failed";
    return held;
  }
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status)) {
    ADD_FAILURE() << "the child could not be traced";
    return held;
  }
  ::ptrace(PTRACE_SETOPTIONS, pid, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL);
  long pass_signal = 0;
  while (::ptrace(PTRACE_SYSCALL, pid, nullptr, pass_signal) == 0) {
    pass_signal = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status)) break;  // it ended
    if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
      pass_signal = WSTOPSIG(status);  // a signal of its own: delivered as it would be
      continue;
    }
    __ptrace_syscall_info call{};
    if (::ptrace(PTRACE_GET_SYSCALL_INFO, pid, sizeof call, &call) <= 0 ||
        call.op != PTRACE_SYSCALL_INFO_ENTRY || call.entry.nr != SYS_read ||
        open_file(pid, call.entry.args[0]) != path) {
      continue;
    }
    while_held();
    held.held = true;
    ::ptrace(PTRACE_DETACH, pid, nullptr, 0);
    break;
  }
  if (held.held) {
    held.run = finish_child(pid);
  } else if (WIFEXITED(status)) {
    held.run.exit_code = WEXITSTATUS(status);  // already waited for: ended before any read
  }
  return held;
}

const std::string kOrdinary = "0\nBLOCK\n2\nDOOR\n70\n0\n0\nENDBLK\n";

struct GrowingCase {
  std::string name;
  std::string tail_at_open;  // after the ordinary blocks
  std::string appended;      // written while the reader is inside the file
  int edges;                 // or kUnreadable
};

const GrowingCase kGrowingCases[] = {
    // A drawing still being exported: its end arrives after the open, and is not waited for.
    {"ends_after_the_open", "", kTextTail, kUnreadable},
    // A drawing complete at the open, with more written after it: read as it was.
    {"complete_at_the_open", kTextTail, "0\nSECTION\n2\nBLOCKS\n" + kTextTail, 1},
};

void PrintTo(const GrowingCase& c, std::ostream* out) {
  *out << c.name;
}

class GrowingDxf : public ::testing::TestWithParam<GrowingCase> {};

TEST_P(GrowingDxf, IsReadAsItWasWhenOpened) {
  TempDir dir;
  const std::string path = dir / "export.dxf";
  // Several reader buffers of ordinary blocks: a reader that followed the file would still
  // have them all to read when the file grows.
  write_repeated(path, "0\nSECTION\n2\nBLOCKS\n", kOrdinary, std::uint64_t{1} << 20,
                 GetParam().tail_at_open);
  const HeldRun read = run_held_at_first_read(
      path, [&] { return dxf_edges(path); },
      [&] {
        std::ofstream out(path, std::ios::binary | std::ios::app);
        out << GetParam().appended;
      });
  ASSERT_TRUE(read.held) << "the reader never read the file (it ended with " << read.run.exit_code
                         << ")";
  EXPECT_EQ(read.run.exit_code, GetParam().edges);
}

INSTANTIATE_TEST_SUITE_P(Xref, GrowingDxf, ::testing::ValuesIn(kGrowingCases),
                         [](const auto& info) { return info.param.name; });

TEST(DxfCap, NothingPastTheCapIsRead) {
  TempDir dir;
  const std::string host = dxf_host({{"XR", "x.dwg"}});
  write_file(dir / "plan.dxf", host + std::string(1000, '\n'));
  EXPECT_EQ(dxf_edges(dir / "plan.dxf", host.size()), 1) << "the drawing ends within the cap";
  EXPECT_EQ(dxf_edges(dir / "plan.dxf", host.find("0\nENDSEC")), kUnreadable)
      << "the end of the BLOCKS section lies past the cap";
}

int dwg_edges(const std::string& host) {
  auto edges = read_dwg_host(standin_path(), host, std::chrono::seconds(30));
  return edges.ok() ? static_cast<int>(edges->size()) : kUnreadable;
}

struct LargeExportCase {
  std::string name;
  std::string host;  // the stand-in's instruction
  int edges;
};

const std::string kXrefElement =
    R"({"object":"BLOCK_HEADER","blkisxref":1,"name":"SITE","xref_pname":"..\\site.dwg"})";

// As with kLarge, the size of an export matters to the peak alone.
const std::string kObjects = kPeaksMeaningful ? "2500000" : "50000";
const std::string kNesting = kPeaksMeaningful ? "100000000" : "1000000";

const LargeExportCase kLargeExportCases[] = {
    // dwgread lists every entity: 2.5 million small objects, about 120 MB.
    {"millions_of_objects", "FLOOD\n" + kObjects + "\n" + kXrefElement + "\n", 1},
    {"deep_nesting", "NEST\n" + kNesting + "\n", kUnreadable},
};

void PrintTo(const LargeExportCase& c, std::ostream* out) {
  *out << c.name;
}

class LargeExport : public ::testing::TestWithParam<LargeExportCase> {};

TEST_P(LargeExport, CostsNoMoreThanASmallOne) {
  TempDir dir;
  TempDir tmp;
  EnvGuard tmpdir("TMPDIR", tmp.path());
  write_file(dir / "small.dwg", "JSON\n{\"OBJECTS\":[" + kXrefElement + "]}");
  write_file(dir / "large.dwg", GetParam().host);
  const ChildRun floor = run_in_child([&] { return dwg_edges(dir / "small.dwg"); });
  const ChildRun large = run_in_child([&] { return dwg_edges(dir / "large.dwg"); });
  ASSERT_EQ(floor.exit_code, 1);
  ASSERT_EQ(large.exit_code, GetParam().edges);
  EXPECT_TRUE(dravolint::testing::list_tree(tmp.path()).empty());
  if (!kPeaksMeaningful) GTEST_SKIP() << "peaks are not measured in a sanitizer build";
  EXPECT_LT(large.peak_kb, floor.peak_kb + kFlatKb)
      << "a large export peaked at " << large.peak_kb << " KB, a small one at " << floor.peak_kb
      << " KB";
}

INSTANTIATE_TEST_SUITE_P(Xref, LargeExport, ::testing::ValuesIn(kLargeExportCases),
                         [](const auto& info) { return info.param.name; });

// What the map of a folder costs, answer included, when one drawing is nearly all reference
// texts: its peak above a small folder's, as a multiple of the drawing's size. The answer
// writes each edge twice (in the edges and under its reference) and a bare name twice more
// (as the edge's name and the reference's), so it alone is up to five times the texts; what
// is held beside it must not multiply that again.
// The child's answer: 1 when the drawing was read, 2 when it was unreadable.
int graph_answer(const std::string& root) {
  auto graph = build_xref_graph(root, plain_ruleset(), std::nullopt);
  if (!graph.ok()) return 0;
  const std::string answer = records::xref_graph_to_json(*graph);
  if (answer.empty()) return 0;
  return graph->hosts_unreadable == 0 && graph->hosts_scanned == 1 ? 1 : 2;
}

// A large drawing as sized for peaks, so reference texts of 60 KiB fill it with hundreds.
constexpr std::uint64_t kTextsLarge =
    kPeaksMeaningful ? std::uint64_t{24} << 20 : std::uint64_t{2} << 20;

struct TextHeavyCase {
  std::string name;
  std::string file;  // "plan.dxf" or "plan.dwg"
  std::string head;
  std::string body;  // repeated to pass kTextsLarge bytes
  std::string tail;
  int answer;             // 1: read, 2: unreadable
  std::int64_t multiple;  // the most the peak may rise, in drawing sizes
};

std::string xref_block(const std::string& path) {
  return "0\nBLOCK\n2\nX\n70\n4\n1\n" + path + "\n0\nENDBLK\n";
}
std::string xref_object(const std::string& path) {
  return R"({"object":"BLOCK_HEADER","blkisxref":1,"name":"X","xref_pname":")" + path + "\"}";
}

const std::string kDxfHead = "0\nSECTION\n2\nBLOCKS\n";
const std::string kDxfTail = xref_block("x.dwg") + "0\nENDSEC\n0\nEOF\n";
const std::string kBare(60 << 10, 'p');  // a saved path that is all file name

// A saved path of 60 KiB deep in folders.
const std::string kFoldered = [] {
  std::string path;
  while (path.size() < (60 << 10)) path += "folder/";
  return path + "x.dwg";
}();
const std::string kDwgHead = "JSON\n{\"OBJECTS\":[";
const std::string kDwgTail = xref_object("x.dwg") + "]}";

const TextHeavyCase kTextHeavyCases[] = {
    // Read: each text is kept and written as it stands.
    {"dxf_long_bare_paths", "plan.dxf", kDxfHead, xref_block(kBare), kDxfTail, 1, 10},
    {"dxf_long_paths_in_folders", "plan.dxf", kDxfHead, xref_block(kFoldered), kDxfTail, 1, 4},
    {"dwg_long_bare_paths", "plan.dwg", kDwgHead, xref_object(kBare) + ",", kDwgTail, 1, 10},
    {"dwg_long_paths_in_folders", "plan.dwg", kDwgHead, xref_object(kFoldered) + ",", kDwgTail, 1,
     4},
    // Unreadable: every byte of these texts would be written as a six-byte escape, twice over.
    {"dxf_paths_of_control_characters", "plan.dxf", kDxfHead,
     xref_block(std::string(60 << 10, '\x01')), kDxfTail, 2, 3},
    // Unreadable: a text longer than any kept, on the longest line the reader takes.
    {"dxf_longest_lines", "plan.dxf", kDxfHead, xref_block(std::string(250 << 10, 'p')), kDxfTail,
     2, 1},
};

void PrintTo(const TextHeavyCase& c, std::ostream* out) {
  *out << c.name;
}

class TextHeavyHost : public ::testing::TestWithParam<TextHeavyCase> {};

TEST_P(TextHeavyHost, MapCostsASmallMultipleOfTheDrawing) {
  TempDir small;
  TempDir large;
  TempDir tmp;
  EnvGuard tmpdir("TMPDIR", tmp.path());
  EnvGuard dwgread("DWGREAD", standin_path());
  const TextHeavyCase& c = GetParam();
  write_file(small / c.file, c.head + c.tail);
  write_repeated(large / c.file, c.head, c.body, kTextsLarge, c.tail);
  const auto size_kb = static_cast<std::int64_t>(std::filesystem::file_size(large / c.file) >> 10);
  const ChildRun floor = run_in_child([&] { return graph_answer(small.path()); });
  const ChildRun heavy = run_in_child([&] { return graph_answer(large.path()); });
  ASSERT_EQ(floor.exit_code, 1);
  ASSERT_EQ(heavy.exit_code, c.answer);
  if (!kPeaksMeaningful) GTEST_SKIP() << "peaks are not measured in a sanitizer build";
  EXPECT_LT(heavy.peak_kb - floor.peak_kb, c.multiple * size_kb)
      << "a " << (size_kb >> 10) << " MB drawing peaked at " << heavy.peak_kb
      << " KB, a small one at " << floor.peak_kb << " KB";
}

INSTANTIATE_TEST_SUITE_P(Xref, TextHeavyHost, ::testing::ValuesIn(kTextHeavyCases),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace dravolint::xref
