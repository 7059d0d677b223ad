// tests/unit/assets/asset_table_test.cpp
#include "assets/asset_table.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace dravolint::assets {
namespace {

// A small table compressed exactly as the build compresses the page.
class SmallTable {
 public:
  // Compresses each file at quality 11, Brotli's highest, with the default window. The buffer is
  // sized at the encoder's worst case plus 16 bytes, then shrunk to what was written.
  SmallTable(std::initializer_list<std::pair<std::string, std::string>> files) {
    for (const auto& [path, content] : files) {
      std::string packed(BrotliEncoderMaxCompressedSize(content.size()) + 16, '\0');
      std::size_t size = packed.size();
      const bool ok =
          BrotliEncoderCompress(11, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, content.size(),
                                reinterpret_cast<const uint8_t*>(content.data()), &size,
                                reinterpret_cast<uint8_t*>(packed.data()));
      EXPECT_TRUE(ok);
      packed.resize(size);
      paths_.push_back(path);
      packed_.push_back(std::move(packed));
    }
    // Entries are built only after every string is stored, because they point into paths_ and
    // packed_; pushing more strings could move those buffers. The table must outlive any span
    // taken from table().
    for (std::size_t i = 0; i < paths_.size(); ++i) {
      entries_.push_back({paths_[i], reinterpret_cast<const unsigned char*>(packed_[i].data()),
                          packed_[i].size()});
    }
  }
  std::span<const AssetEntry> table() const { return entries_; }

 private:
  std::vector<std::string> paths_;
  std::vector<std::string> packed_;
  std::vector<AssetEntry> entries_;
};

// Built once on first use and shared by every test below.
const SmallTable& page_table() {
  static const SmallTable table({
      {"index.html", "<!doctype html><title>Dravolint</title>"},
      {"main.js", "export const x = 1;"},
      {"styles.css", "body{}"},
      {"logo-tile.svg", "<svg/>"},
      {"fonts/montserrat-600-latin.woff2", std::string("wOF2\0\x01", 6)},
      {"fonts/OFL.txt", "SIL Open Font License"},
      {"docs.html", "docs page"},
      {"guide/index.html", "guide page"},
  });
  return table;
}

struct LookupCase {
  std::string name;
  std::string request;
  std::string served_path;  // the entry that answers
  std::string content_type;
};

// Requests are decoded and stripped of a trailing slash, then tried as given, with .html, and as a
// folder's index.html. Anything unmatched, an upper-case name or a ".." escape falls back to
// index.html.
const LookupCase kLookupCases[] = {
    {"root", "/", "index.html", "text/html; charset=utf-8"},
    {"empty", "", "index.html", "text/html; charset=utf-8"},
    {"page_route_falls_back_to_page", "/history", "index.html", "text/html; charset=utf-8"},
    {"script_as_module_type", "/main.js", "main.js", "text/javascript; charset=utf-8"},
    {"style_sheet", "/styles.css", "styles.css", "text/css; charset=utf-8"},
    {"logo", "/logo-tile.svg", "logo-tile.svg", "image/svg+xml"},
    {"font", "/fonts/montserrat-600-latin.woff2", "fonts/montserrat-600-latin.woff2", "font/woff2"},
    {"licence_text", "/fonts/OFL.txt", "fonts/OFL.txt", "text/plain; charset=utf-8"},
    {"trailing_slash_dropped", "/main.js/", "main.js", "text/javascript; charset=utf-8"},
    {"escapes_decoded", "/fonts%2FOFL.txt", "fonts/OFL.txt", "text/plain; charset=utf-8"},
    {"escaped_letters", "/m%61in.js", "main.js", "text/javascript; charset=utf-8"},
    {"html_suffix_tried", "/docs", "docs.html", "text/html; charset=utf-8"},
    {"folder_index_tried", "/guide", "guide/index.html", "text/html; charset=utf-8"},
    {"folder_index_with_slash", "/guide/", "guide/index.html", "text/html; charset=utf-8"},
    {"no_parent_escape", "/../../etc/passwd", "index.html", "text/html; charset=utf-8"},
    {"case_matters", "/MAIN.JS", "index.html", "text/html; charset=utf-8"},
};

class ServeAsset : public testing::TestWithParam<LookupCase> {};

TEST_P(ServeAsset, AnswersFromTheTable) {
  const LookupCase& c = GetParam();
  auto got = serve_asset(page_table().table(), c.request);
  ASSERT_TRUE(got.ok()) << got.error().text;
  EXPECT_EQ(got->path, c.served_path);
  EXPECT_EQ(got->content_type, c.content_type);
}

// Each case's name becomes its test name.
INSTANTIATE_TEST_SUITE_P(Assets, ServeAsset, testing::ValuesIn(kLookupCases),
                         [](const auto& info) { return info.param.name; });

TEST(ServeAssetTest, ServesTheDecompressedBytes) {
  auto page = serve_asset(page_table().table(), "/");
  ASSERT_TRUE(page.ok());
  // The bytes served are the decompressed content, not the Brotli stream.
  EXPECT_EQ(page->bytes, "<!doctype html><title>Dravolint</title>");
  auto font = serve_asset(page_table().table(), "/fonts/montserrat-600-latin.woff2");
  ASSERT_TRUE(font.ok());
  EXPECT_EQ(font->bytes, std::string("wOF2\0\x01", 6));  // binary bytes survive, NUL included
}

TEST(ServeAssetTest, MissFailsWhenThereIsNoPage) {
  // With no index.html in the table, a miss cannot fall back and fails; an empty table fails even
  // for the root.
  const SmallTable no_page({{"main.js", "1"}});
  auto got = serve_asset(no_page.table(), "/history");
  ASSERT_FALSE(got.ok());
  EXPECT_FALSE(serve_asset({}, "/").ok());
}

TEST(ServeAssetTest, DamagedEntryIsAnErrorNotGarbage) {
  // Bytes that are no valid Brotli stream must give an error.
  const unsigned char junk[] = {0xff, 0xff, 0xff, 0xff, 0x00, 0x11};
  const AssetEntry entries[] = {{"index.html", junk, sizeof junk}};
  EXPECT_FALSE(serve_asset(entries, "/").ok());
  // A cut-off stream is refused as well.
  const SmallTable whole({{"index.html", std::string(5000, 'x') + "end"}});
  const AssetEntry cut[] = {
      {"index.html", whole.table()[0].brotli_bytes, whole.table()[0].brotli_size - 2}};
  EXPECT_FALSE(serve_asset(cut, "/").ok());
}

TEST(BrotliDecompress, RefusesOutputBeyondTheLimit) {
  const SmallTable big({{"a.txt", std::string(200000, 'a')}});
  const AssetEntry& e = big.table()[0];
  EXPECT_TRUE(brotli_decompress(e.brotli_bytes, e.brotli_size).ok());
  // The default limit admits 200000 bytes of output; a limit of 1000 refuses the same stream.
  EXPECT_FALSE(brotli_decompress(e.brotli_bytes, e.brotli_size, 1000).ok());
}

TEST(DecodePercent, KeepsMalformedEscapes) {
  // Malformed escapes stay as literal text, hex digits are read in either case (%2f and %2F), and
  // decoded bytes are not checked as UTF-8.
  const std::pair<std::string, std::string> cases[] = {
      {"a%20b", "a b"},       {"%", "%"},       {"%4", "%4"}, {"%zz", "%zz"}, {"100%", "100%"},
      {"%C3%A9", "\xC3\xA9"}, {"%2f%2F", "//"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(decode_percent(in), out) << in;
}

TEST(ContentTypeFor, UnknownAndUpperCaseExtensions) {
  EXPECT_EQ(content_type_for("a/b.JS"), "text/javascript; charset=utf-8");
  EXPECT_EQ(content_type_for("noext"), "application/octet-stream");
  // The extension is matched case-insensitively and only within the last path segment, so
  // "dir.js/file" has none.
  EXPECT_EQ(content_type_for("dir.js/file"), "application/octet-stream");
}

// The table built into this program comes from ui/: every file it holds answers, with its
// own type, and the page itself is among them once the page is in the tree.
TEST(PackagedAssets, EveryEntryDecompresses) {
  // Every packaged entry must be found under its own path and decompress to something non-empty.
  for (const AssetEntry& entry : packaged_assets()) {
    auto got = serve_asset(packaged_assets(), "/" + std::string(entry.path));
    ASSERT_TRUE(got.ok()) << entry.path;
    EXPECT_EQ(got->path, entry.path);
    EXPECT_FALSE(got->bytes.empty()) << entry.path;
  }
}

// The program carries exactly the page's seven files, the script bundled into one.
TEST(PackagedAssets, HoldsTheSevenPageFiles) {
  std::vector<std::string> paths;
  for (const AssetEntry& entry : packaged_assets()) paths.emplace_back(entry.path);
  // Sorted so the comparison does not depend on table order.
  std::sort(paths.begin(), paths.end());
  const std::vector<std::string> expected{"fonts/OFL.txt",
                                          "fonts/montserrat-600-latin.woff2",
                                          "fonts/montserrat-800-latin.woff2",
                                          "index.html",
                                          "logo-tile.svg",
                                          "main.js",
                                          "styles.css"};
  EXPECT_EQ(paths, expected);
  auto page = serve_asset(packaged_assets(), "/");
  ASSERT_TRUE(page.ok());
  EXPECT_NE(page->bytes.find("<title>Dravolint</title>"), std::string::npos);
  auto script = serve_asset(packaged_assets(), "/main.js");
  ASSERT_TRUE(script.ok());
  EXPECT_EQ(script->content_type, "text/javascript; charset=utf-8");
  // One bundle: the page's modules are inlined, so no import statement is left to fetch.
  EXPECT_EQ(script->bytes.find("from \"./"), std::string::npos);
}

}  // namespace
}  // namespace dravolint::assets
