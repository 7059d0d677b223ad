#include "xref/dxf_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "support/xref_fixtures.h"
#include "xref/hosts.h"

namespace dravolint::xref {

void PrintTo(const DxfBlock& b, std::ostream* out) {
  *out << "{" << b.name << ", " << b.flags << ", " << b.xref_path << "}";
}

namespace {

using namespace dravolint::testing;

struct Ref {
  std::string block;
  std::string raw_path;
  std::string referenced_name;
  bool operator==(const Ref&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Ref& r) {
  return out << "{" << r.block << ", " << r.raw_path << ", " << r.referenced_name << "}";
}

std::vector<Ref> refs_of(const std::vector<records::XrefEdge>& edges) {
  std::vector<Ref> refs;
  for (const auto& e : edges) refs.push_back({e.block, e.raw_path, e.referenced_name});
  return refs;
}

// The references a list of blocks gives, by the same rule as a host read.
std::vector<Ref> refs_of(const std::vector<DxfBlock>& blocks) {
  std::vector<Ref> refs;
  for (const DxfBlock& b : blocks) {
    if ((b.flags & 4) == 0) continue;
    if (auto edge = make_xref_edge("/h/x.dxf", b.name, b.xref_path)) {
      refs.push_back({edge->block, edge->raw_path, edge->referenced_name});
    }
  }
  return refs;
}

// Every fixture holds the same blocks: SITE (flags 4), NOPATH (no saved path, an ATTDEF
// inside with a code 1 of its own), PLAIN8 (flags 8 only), GRID_OV (flags 12), ENDSEP (a
// path ending in "\") and a name and path outside Windows-1252.
const std::vector<Ref> kFixtureRefs = {
    {"SITE", "..\\base\\site.dwg", "site.dwg"},
    {"NOPATH", "", "NOPATH"},
    {"GRID_OV", "grid.dwg", "grid.dwg"},
    {"Ω-PLAN", "..\\планы\\Ω-plan.dwg", "Ω-plan.dwg"},
};

const char* const kFixtures[] = {
    "r12.dxf", "r2000.dxf", "r2010.dxf", "r2018.dxf", "r12_binary.dxf", "r2013_binary.dxf",
};

class DxfFixture : public ::testing::TestWithParam<const char*> {};

TEST_P(DxfFixture, GivesExactlyTheReferenceBlocks) {
  auto edges = read_dxf_host(fixture_path(GetParam()));
  ASSERT_TRUE(edges.ok()) << edges.error().text;
  EXPECT_EQ(refs_of(*edges), kFixtureRefs);
  for (const auto& edge : *edges) {
    EXPECT_EQ(edge.host_name, GetParam());
    EXPECT_EQ(edge.host_path, fixture_path(GetParam()));
  }
}

// A drawing cut short anywhere is refused or, once its BLOCKS section is whole, gives every
// reference: never a part of them, never a crash. Each fixture's cuts are read as kCutShares
// cases, a share every kCutShares-th byte: reading every cut of a fixture takes minutes under
// the sanitizers, and shares in a row fall in different shards of the program's run.
constexpr int kCutShares = 4;

class DxfFixtureCuts : public ::testing::TestWithParam<std::tuple<const char*, int>> {};

TEST_P(DxfFixtureCuts, CutAtEveryByteIsRefusedOrWhole) {
  const auto [fixture, share] = GetParam();
  const std::string bytes = fixture_bytes(fixture);
  std::size_t whole_from = bytes.size();
  for (auto length = static_cast<std::size_t>(share); length < bytes.size(); length += kCutShares) {
    auto blocks = read_dxf_xref_blocks(std::string_view(bytes).substr(0, length));
    if (!blocks.ok()) continue;
    ASSERT_EQ(refs_of(*blocks), kFixtureRefs) << "cut at " << length;
    whole_from = std::min(whole_from, length);
  }
  // Reading stops after the BLOCKS section: the entities that follow are never needed, so
  // cuts of every share inside them read whole.
  EXPECT_LT(whole_from, bytes.size());
}

INSTANTIATE_TEST_SUITE_P(Xref, DxfFixtureCuts,
                         ::testing::Combine(::testing::ValuesIn(kFixtures),
                                            ::testing::Range(0, kCutShares)),
                         [](const auto& info) {
                           std::string name = std::get<0>(info.param);
                           for (char& c : name)
                             if (c == '.') c = '_';
                           return name + "_share_" + std::to_string(std::get<1>(info.param) + 1) +
                                  "_of_" + std::to_string(kCutShares);
                         });

// A slow pipe or network disk hands the bytes over a few at a time; the reading is the same.
TEST_P(DxfFixture, ReadsTheSameWhateverPiecesTheBytesComeIn) {
  const std::string bytes = fixture_bytes(GetParam());
  for (std::size_t step : {1, 2, 3, 5, 7}) {
    std::size_t offset = 0;
    const ByteSource trickle = [&](char* buffer, std::size_t room) -> Result<std::size_t> {
      const std::size_t n = std::min({room, step, bytes.size() - offset});
      std::memcpy(buffer, bytes.data() + offset, n);
      offset += n;
      return n;
    };
    auto blocks = read_dxf_xref_blocks(trickle);
    ASSERT_TRUE(blocks.ok()) << "pieces of " << step << ": " << blocks.error().text;
    EXPECT_EQ(refs_of(*blocks), kFixtureRefs) << "pieces of " << step;
  }
}

INSTANTIATE_TEST_SUITE_P(Xref, DxfFixture, ::testing::ValuesIn(kFixtures), [](const auto& info) {
  std::string name = info.param;
  for (char& c : name)
    if (c == '.') c = '_';
  return name;
});

std::string text_dxf(const std::string& header, const std::string& blocks) {
  return header + "0\nSECTION\n2\nBLOCKS\n" + blocks +
         "0\nENDSEC\n0\nSECTION\n2\nENTITIES\n0\nENDSEC\n0\nEOF\n";
}
std::string block(const std::string& body) {
  return "0\nBLOCK\n" + body + "0\nENDBLK\n";
}
std::string version(const std::string& acadver) {
  return "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\n" + acadver + "\n0\nENDSEC\n";
}
const std::string kBinary{"AutoCAD Binary DXF\r\n\x1a\0", 22};
const std::string kDxb{"AutoCAD DXB 1.0\r\n\x1a\0", 19};

using namespace std::string_literals;

struct ReadCase {
  std::string name;
  std::string bytes;
  std::optional<std::vector<DxfBlock>> expected;  // nothing: refused
};

const ReadCase kReadCases[] = {
    {"crlf_lines",
     "0\r\nSECTION\r\n2\r\nBLOCKS\r\n0\r\nBLOCK\r\n2\r\nA\r\n70\r\n4\r\n1\r\nx\\a."
     "dwg\r\n0\r\nENDBLK\r\n0\r\nENDSEC\r\n",
     std::vector<DxfBlock>{{"A", 4, "x\\a.dwg"}}},
    {"byte_order_mark", "\xEF\xBB\xBF" + text_dxf("", block("2\nA\n70\n4\n1\na.dwg\n")),
     std::vector<DxfBlock>{{"A", 4, "a.dwg"}}},
    {"padded_codes_and_comments",
     text_dxf("999\nmade by hand\n", block("  2\nA\n 70\n     12\n999\nnote\n  1\na.dwg\n")),
     std::vector<DxfBlock>{{"A", 12, "a.dwg"}}},
    {"attdef_code_1_is_not_the_path",
     text_dxf("", block("2\nB\n70\n4\n0\nATTDEF\n1\nC:\\trap.dwg\n2\nTAG\n")),
     std::vector<DxfBlock>{{"B", 4, ""}}},
    {"windows_1252_before_ac1021", text_dxf(version("AC1015"), block("2\n\x80\xE9\x81\n70\n4\n")),
     std::vector<DxfBlock>{{"€é\u0081", 4, ""}}},
    {"escapes_before_ac1021",
     text_dxf(version("AC1018"), block("2\n\\U+03A9\\U+d800\\U+12\n70\n4\n")),
     std::vector<DxfBlock>{{"Ω\uFFFD\\U+12", 4, ""}}},
    {"utf8_from_ac1021", text_dxf(version("AC1021"), block("2\nΩ\xFF\\U+03A9\n70\n4\n")),
     std::vector<DxfBlock>{{"Ω\uFFFD\\U+03A9", 4, ""}}},
    {"no_blocks_but_eof", "0\nSECTION\n2\nENTITIES\n0\nENDSEC\n0\nEOF\n", std::vector<DxfBlock>{}},
    {"after_blocks_nothing_is_read",
     "0\nSECTION\n2\nBLOCKS\n" + block("2\nA\n70\n4\n") + "0\nENDSEC\nrubbish",
     std::vector<DxfBlock>{{"A", 4, ""}}},
    {"only_reference_blocks_are_kept",
     text_dxf("", block("2\nP\n70\n0\n") + block("2\nX\n70\n4\n1\nx.dwg\n") +
                      block("2\nE\n70\n8\n1\ne.dwg\n") + block("2\nO\n70\n12\n") +
                      block("2\nN\n1\nn.dwg\n")),
     std::vector<DxfBlock>{{"X", 4, "x.dwg"}, {"O", 12, ""}}},
    {"dxb_has_no_blocks", kDxb + std::string("\x01\x02\x03\x00", 4), std::vector<DxfBlock>{}},
    {"binary_short_codes",
     kBinary + "\0SECTION\0\x02"
               "BLOCKS\0\0BLOCK\0\x02"
               "A\0\x46\x04\x00\x01x.dwg\0\0ENDSEC\0"s,
     std::vector<DxfBlock>{{"A", 4, "x.dwg"}}},
    {"empty_file", "", std::nullopt},
    {"not_dxf_at_all", "Hello, this is a letter.\nRegards\n", std::nullopt},
    {"no_blocks_and_no_eof", "0\nSECTION\n2\nENTITIES\n0\nENDSEC\n", std::nullopt},
    {"stops_inside_blocks", "0\nSECTION\n2\nBLOCKS\n" + block("2\nA\n70\n4\n1\na.dwg\n"),
     std::nullopt},
    {"stops_after_a_code_line", "0\nSECTION\n2\nBLOCKS\n0\n", std::nullopt},
    {"flags_not_a_number", text_dxf("", block("2\nA\n70\nfour\n")), std::nullopt},
    {"group_outside_a_section", "2\nBLOCKS\n0\nEOF\n", std::nullopt},
    {"line_longer_than_the_cap",
     text_dxf("", block("2\n" + std::string(kDxfLineCap + 10, 'x') + "\n70\n4\n")), std::nullopt},
    // A reference's texts are kept whole up to kXrefTextCap bytes of UTF-8, never cut.
    {"longest_kept_path",
     text_dxf("", block("2\nX\n70\n4\n1\n" + std::string(kXrefTextCap, 'p') + "\n")),
     std::vector<DxfBlock>{{"X", 4, std::string(kXrefTextCap, 'p')}}},
    {"path_longer_than_kept",
     text_dxf("", block("2\nX\n70\n4\n1\n" + std::string(kXrefTextCap + 1, 'p') + "\n")),
     std::nullopt},
    {"name_longer_than_kept",
     text_dxf("", block("2\n" + std::string(kXrefTextCap + 1, 'n') + "\n70\n4\n")), std::nullopt},
    // Counted as kept: each of these bytes decodes to three ("\u2026").
    {"path_longer_once_decoded",
     text_dxf(version("AC1015"),
              block("2\nX\n70\n4\n1\n" + std::string(kXrefTextCap / 3 + 1, '\x85') + "\n")),
     std::nullopt},
    {"long_texts_of_an_ordinary_block_are_passed_over",
     text_dxf("", block("2\n" + std::string(kXrefTextCap + 1, 'n') + "\n70\n0\n1\n" +
                        std::string(kXrefTextCap + 1, 'p') + "\n") +
                      block("2\nX\n70\n4\n")),
     std::vector<DxfBlock>{{"X", 4, ""}}},
    {"binary_unknown_code", kBinary + "\0SECTION\0\x50zz"s, std::nullopt},
    {"binary_stops_inside_a_value",
     kBinary + "\0SECTION\0\x02"
               "BLO"s,
     std::nullopt},
};

void PrintTo(const ReadCase& c, std::ostream* out) {
  *out << c.name;
}

class DxfRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(DxfRead, GivesTheBlocksOrRefuses) {
  auto blocks = read_dxf_xref_blocks(GetParam().bytes);
  if (!GetParam().expected) {
    EXPECT_FALSE(blocks.ok()) << "read " << blocks->size() << " blocks";
    return;
  }
  ASSERT_TRUE(blocks.ok()) << blocks.error().text;
  EXPECT_EQ(*blocks, *GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Xref, DxfRead, ::testing::ValuesIn(kReadCases),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace dravolint::xref
