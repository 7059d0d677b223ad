/*
 * Tests how scan_xref_hosts finds and reads the host drawings under a folder: DXF hosts by their
 * exact extension, then DWG hosts through the program at standin_path() or the DWGREAD variable.
 * It checks the counts of scanned, skipped and unreadable hosts. Smaller tests pin
 * make_xref_edge's naming rule, the two host filters and the component-wise path order behind the
 * scan's order.
 */
#include "xref/hosts.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <thread>

#include "platform/path_text.h"
#include "support/temp_dir.h"
#include "support/xref_fixtures.h"

namespace dravolint::xref {
namespace {

using namespace dravolint::testing;
using namespace std::chrono_literals;

// Builds the content of a .dwg host: a JSON line followed by an object list holding one
// BLOCK_HEADER flagged blkisxref, with the given block name and saved path.
std::string dwg_host(const std::string& name, const std::string& path) {
  return "JSON\n{\"OBJECTS\":[{\"object\":\"BLOCK_HEADER\",\"blkisxref\":1,\"name\":\"" + name +
         "\",\"xref_pname\":\"" + path + "\"}]}";
}

std::vector<std::string> hosts_of(const HostScan& scan) {
  std::vector<std::string> names;
  for (const auto& edge : scan.edges) names.push_back(edge.host_name + ">" + edge.referenced_name);
  return names;
}

TEST(ScanHosts, ReadsDxfHostsThenDwgHostsEachInPathOrder) {
  TempDir dir;
  NoDwgread none;
  write_file(dir / "b/z.DWG", dwg_host("Z", "z.dwg"));
  write_file(dir / "a.dwg", dwg_host("A", "a.dwg"));
  write_file(dir / "a-b/x.dxf", dxf_host({{"X2", "x2.dwg"}}));
  write_file(dir / "a/x.dxf", dxf_host({{"X1", "x1.dwg"}, {"X1b", "..\\x1b.pdf"}}));
  write_file(dir / "plan.DXF", dxf_host({{"P", "p.dwg"}}));
  write_file(dir / "notes.dwg.bak", dwg_host("N", "n.dwg"));
  write_file(dir / ".dwg", dwg_host("N", "n.dwg"));
  write_file(dir / "plan.dxfx", dxf_host({{"N", "n.dwg"}}));
  auto scan = scan_xref_hosts(dir.path(), plain_ruleset(), standin_path(), 5s);
  // DXF hosts come first, then DWG hosts, each in component order: a/x.dxf precedes a-b/x.dxf,
  // although a plain string compare would put a-b/ first because '-' sorts before '/'.
  // notes.dwg.bak, .dwg and plan.dxfx are not hosts, which leaves 5 scanned.
  EXPECT_EQ(hosts_of(scan),
            (std::vector<std::string>{"x.dxf>x1.dwg", "x.dxf>x1b.pdf", "x.dxf>x2.dwg",
                                      "plan.DXF>p.dwg", "a.dwg>a.dwg", "z.DWG>z.dwg"}));
  EXPECT_EQ(scan.edges[0].host_path, dir / "a/x.dxf");
  EXPECT_EQ(scan.hosts_scanned, 5u);
  EXPECT_EQ(scan.hosts_unreadable, 0u);
  EXPECT_EQ(scan.dwg_hosts_skipped, 0u);
  EXPECT_TRUE(scan.dwgread_available);
}

TEST(ScanHosts, WithoutDwgreadDwgHostsAreSkippedNotFailed) {
  TempDir dir;
  NoDwgread none;
  write_file(dir / "a.dwg", dwg_host("A", "a.dwg"));
  write_file(dir / "b.dwg", dwg_host("B", "b.dwg"));
  write_file(dir / "sub/notes.DWG", dwg_host("C", "c.dwg"));
  write_file(dir / "plan.dxf", dxf_host({{"S", "..\\base\\site.dwg"}, {"GRID", ""}}));
  auto scan = scan_xref_hosts(dir.path(), plain_ruleset(), std::nullopt, 5s);
  // All three .dwg files, including the upper-case one in a subfolder, count as skipped. GRID has
  // no saved path, so its edge takes the block name and keeps an empty raw_path.
  EXPECT_EQ(hosts_of(scan), (std::vector<std::string>{"plan.dxf>site.dwg", "plan.dxf>GRID"}));
  EXPECT_EQ(scan.edges[1].raw_path, "");
  EXPECT_EQ(scan.hosts_scanned, 1u);
  EXPECT_EQ(scan.dwg_hosts_skipped, 3u);
  EXPECT_FALSE(scan.dwgread_available);
}

TEST(ScanHosts, DwgreadFoundWithoutDwgHosts) {
  TempDir dir;
  NoDwgread none;
  write_file(dir / "plan.dxf", dxf_host({}));
  EnvGuard chosen("DWGREAD", standin_path());
  // Because DWGREAD is set after NoDwgread, dwgread is available although no path is passed; with
  // no DWG host in the folder, nothing is skipped.
  auto scan = scan_xref_hosts(dir.path(), plain_ruleset(), std::nullopt, 5s);
  EXPECT_TRUE(scan.dwgread_available);
  EXPECT_EQ(scan.dwg_hosts_skipped, 0u);
  EXPECT_EQ(scan.hosts_scanned, 1u);
}

TEST(ScanHosts, FailingDwgreadCountsEveryDwgHostUnreadable) {
  TempDir dir;
  TempDir tmp;
  EnvGuard tmpdir("TMPDIR", tmp.path());
  write_file(dir / "a.dwg", "EXIT1\n");
  write_file(dir / "b.dwg", "EXIT1\n");
  write_file(dir / "c.dxf", dxf_host({{"C", "c.dwg"}}));
  // Each DWG host whose read fails counts as unreadable, not scanned; the empty TMPDIR shows the
  // failed runs leave no file behind.
  auto scan = scan_xref_hosts(dir.path(), plain_ruleset(), standin_path(), 5s);
  EXPECT_EQ(scan.hosts_unreadable, 2u);
  EXPECT_EQ(scan.hosts_scanned, 1u);
  EXPECT_TRUE(scan.dwgread_available);
  EXPECT_TRUE(dravolint::testing::list_tree(tmp.path()).empty());
}

// What is not a readable regular file never blocks the scan and never counts as read.
TEST(ScanHosts, FifosDevicesAndBrokenHostsAreUnreadable) {
  TempDir dir;
  NoDwgread none;
  ASSERT_EQ(::mkfifo((dir / "pipe.dxf").c_str(), 0644), 0);
  ASSERT_EQ(::symlink((dir / "pipe.dxf").c_str(), (dir / "to-pipe.dxf").c_str()), 0);
  ASSERT_EQ(::symlink("/dev/zero", (dir / "zero.dxf").c_str()), 0);
  ASSERT_EQ(::symlink("/dev/null", (dir / "null.dxf").c_str()), 0);
  write_file(dir / "letter.dxf", "Dear client,\nplease find attached\n");
  write_file(dir / "cut.dxf", dxf_host({{"A", "a.dwg"}}).substr(0, 30));
  write_file(dir / "good.dxf", dxf_host({{"G", "g.dwg"}}));
  const auto started = std::chrono::steady_clock::now();
  // A blocking open of the fifo would wait for a writer, so the scan must end within 5s. The fifo,
  // the link to it, the two device links, the letter and the cut file make the six unreadable
  // hosts.
  auto scan = scan_xref_hosts(dir.path(), plain_ruleset(), std::nullopt, 5s);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
  EXPECT_EQ(hosts_of(scan), std::vector<std::string>{"good.dxf>g.dwg"});
  EXPECT_EQ(scan.hosts_scanned, 1u);
  EXPECT_EQ(scan.hosts_unreadable, 6u);
  // Each one is named, in host order, with the reader's reason.
  std::vector<std::string> named;
  for (const records::XrefUnreadableHost& host : scan.unreadable) {
    named.push_back(host.host_path.substr(dir.path().size() + 1));
    EXPECT_FALSE(host.reason.empty()) << host.host_path;
  }
  // The list is in host path order, so letter.dxf is at index 1, which the reason check below
  // relies on.
  EXPECT_EQ(named, (std::vector<std::string>{"cut.dxf", "letter.dxf", "null.dxf", "pipe.dxf",
                                             "to-pipe.dxf", "zero.dxf"}));
  ASSERT_EQ(scan.unreadable.size(), 6u);
  EXPECT_EQ(scan.unreadable[1].reason.rfind("not a readable DXF drawing", 0), 0u)
      << scan.unreadable[1].reason;
}

TEST(ScanHosts, NamesThatAreNotUtf8AndIgnoredFolders) {
  TempDir dir;
  NoDwgread none;
  write_file(dir / "bad\xff.dxf", dxf_host({{"A", "a.dwg"}}));
  write_file(dir / "_old/skip.dxf", dxf_host({{"S", "s.dwg"}}));
  auto scan = scan_xref_hosts(dir.path(), plain_ruleset({"_old"}), std::nullopt, 5s);
  ASSERT_EQ(scan.edges.size(), 1u);
  // A name that is not UTF-8 is shown as ? in host_name. host_path keeps the path_as_text form,
  // whose shown part renders the bad byte as U+FFFD, and skip.dxf under _old is never read.
  EXPECT_EQ(scan.edges[0].host_name, "?");
  // The host's path is the audit's for it: one no other file has.
  EXPECT_EQ(scan.edges[0].host_path, platform::path_as_text(dir / "bad\xff.dxf"));
  EXPECT_EQ(platform::shown_part(scan.edges[0].host_path), dir.path() + "/bad\uFFFD.dxf");
  EXPECT_EQ(scan.hosts_scanned, 1u);
}

struct EdgeRuleCase {
  std::string block;
  std::string saved;
  std::optional<std::string> referenced;
};

TEST(EdgeRule, ReferencedNameIsTheLastComponentOrTheBlock) {
  const EdgeRuleCase cases[] = {
      {"SITE", "..\\base\\site.dwg", "site.dwg"},
      {"SITE", "../base/site.dwg", "site.dwg"},
      {"SITE", "C:\\x/y\\plan v2.dwg", "plan v2.dwg"},
      {"GRID", "", "GRID"},
      {"", "plan.dwg", "plan.dwg"},
      {"ENDS", "..\\xrefs\\", std::nullopt},
      {"", "", std::nullopt},
  };
  // The name is the last component after either separator, so C:\x/y\plan v2.dwg gives plan
  // v2.dwg. An empty saved path falls back to the block. A trailing separator, or two empty texts,
  // give no edge.
  for (const EdgeRuleCase& c : cases) {
    auto edge = make_xref_edge("/d/host.dxf", c.block, c.saved);
    ASSERT_EQ(edge.has_value(), c.referenced.has_value()) << c.saved;
    if (edge) {
      EXPECT_EQ(edge->referenced_name, *c.referenced);
      EXPECT_EQ(edge->raw_path, c.saved);
      EXPECT_EQ(edge->block, c.block);
      EXPECT_EQ(edge->host_name, "host.dxf");
    }
  }
}

TEST(HostFilters, PickHostsByTheirExactExtension) {
  const std::pair<const char*, int> cases[] = {
      {"/d/plan.dxf", 1},  {"/d/plan.DXF", 1}, {"/d/notes.DWG", 2}, {"/d/notes.dwg.bak", 0},
      {"/d/plan.dxfx", 0}, {"/d/.dwg", 0},     {"/d.dwg/plan", 0},  {"/d/plan.d\xffg", 0},
  };
  // kind 1 means only next_dxf_host accepts the path, 2 means only next_dwg_host does, and 0 means
  // neither.
  for (const auto& [path, kind] : cases) {
    EXPECT_EQ(next_dxf_host(path).has_value(), kind == 1) << path;
    EXPECT_EQ(next_dwg_host(path).has_value(), kind == 2) << path;
  }
}

TEST(PathOrder, ComparesComponentByComponent) {
  // A shorter component that is a prefix of the other sorts first, so a precedes a-b and ab.dxf.
  // B.dxf before a.dxf shows that case is kept in the compare, and equal paths are not less.
  EXPECT_TRUE(path_component_less("/r/a/x.dxf", "/r/a-b/x.dxf"));
  EXPECT_TRUE(path_component_less("/r/a/x.dxf", "/r/ab.dxf"));
  EXPECT_TRUE(path_component_less("/r/B.dxf", "/r/a.dxf"));
  EXPECT_FALSE(path_component_less("/r/a.dxf", "/r/a.dxf"));
}

}  // namespace
}  // namespace dravolint::xref
