// What reading one host drawing may cost, whatever the drawing: memory that stays flat in
// the size of the file, and a read that ends with the file as it was when it was opened.
// Each large case runs the reader in a child process of its own and compares the child's
// peak with a floor measured the same way in the same run.
#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "support/child_run.h"
#include "support/temp_dir.h"
#include "support/xref_fixtures.h"
#include "xref/dwgread.h"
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
constexpr std::uint64_t kLarge = std::uint64_t{48} << 20;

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

// The read offset of `path` in process `pid`, once it has the file open; nothing while it
// has not (yet, or any more).
std::optional<std::uint64_t> read_offset(pid_t pid, const std::string& path) {
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  DIR* dir = ::opendir(fds.c_str());
  if (dir == nullptr) return std::nullopt;
  std::optional<std::uint64_t> offset;
  while (dirent* entry = ::readdir(dir)) {
    char target[4096];
    const ssize_t n = ::readlink((fds + "/" + entry->d_name).c_str(), target, sizeof target - 1);
    if (n <= 0 || std::string(target, static_cast<std::size_t>(n)) != path) continue;
    std::ifstream info("/proc/" + std::to_string(pid) + "/fdinfo/" + entry->d_name);
    std::string key;
    std::uint64_t pos = 0;
    if (info >> key >> pos && key == "pos:") offset = pos;
  }
  ::closedir(dir);
  return offset;
}

const std::string kOrdinary = "0\nBLOCK\n2\nDOOR\n70\n0\n0\nENDBLK\n";

struct GrowingCase {
  std::string name;
  std::string tail_at_open;  // after kLarge bytes of ordinary blocks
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
  write_repeated(path, "0\nSECTION\n2\nBLOCKS\n", kOrdinary, kLarge, GetParam().tail_at_open);
  const std::uint64_t size_at_open = std::filesystem::file_size(path);
  const pid_t reader = start_child([&] { return dxf_edges(path); });
  // Appends once the reader is inside the file, well before it reaches the end.
  std::optional<std::uint64_t> offset;
  while (!(offset = read_offset(reader, path))) {
    siginfo_t info{};
    info.si_pid = 0;
    ::waitid(P_PID, static_cast<id_t>(reader), &info, WEXITED | WNOHANG | WNOWAIT);
    if (info.si_pid == reader) break;
    ::sched_yield();
  }
  {
    std::ofstream out(path, std::ios::binary | std::ios::app);
    out << GetParam().appended;
  }
  const ChildRun read = finish_child(reader);
  ASSERT_TRUE(offset) << "the reader finished before the file grew";
  ASSERT_LT(*offset, size_at_open / 2) << "the reader was near the end before the file grew";
  EXPECT_EQ(read.exit_code, GetParam().edges);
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

const LargeExportCase kLargeExportCases[] = {
    // dwgread lists every entity: 2.5 million small objects, about 120 MB.
    {"millions_of_objects", "FLOOD\n2500000\n" + kXrefElement + "\n", 1},
    {"deep_nesting", "NEST\n100000000\n", kUnreadable},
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

}  // namespace
}  // namespace dravolint::xref
