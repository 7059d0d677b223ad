// assets/asset_table.h: the page's files, carried inside the program.
//
// The table is made at build time (packaged_page.cmake): each file of ui/ is compressed with
// Brotli and compiled in as bytes, so the program never reads its page from disk and a user
// cannot swap it. Both front ends (the desktop window and the e2e test bridge) serve it
// through `serve_asset`, so the page sees the same answers in both.
#pragma once
#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "result.h"

namespace dravolint::assets {

struct AssetEntry {
  std::string_view path;              // without the leading "/": "index.html", "fonts/OFL.txt"
  const unsigned char* brotli_bytes;  // the file compressed with Brotli
  std::size_t brotli_size;
};

struct Asset {
  std::string path;          // the entry that answered, without the leading "/"
  std::string content_type;  // from the entry's extension
  std::string bytes;         // decompressed
};

// The table compiled into this program (possibly empty when the build found no page).
std::span<const AssetEntry> packaged_assets();

// The content type served for `path`, from its extension; "application/octet-stream" for
// one we do not know. Scripts are text/javascript, or the page's module would not load.
std::string content_type_for(std::string_view path);

// Decodes %XX escapes; a "%" not followed by two hex digits stays as it is.
std::string decode_percent(std::string_view text);

// Finds the file for a request path: a trailing "/" is dropped and escapes decoded; an
// empty path means index.html, otherwise the leading "/" is dropped; then the path itself,
// the path + ".html", the path + "/index.html" and last index.html are tried, so a path the
// page routes itself (such as "/history") still gets the page. Fails only when all four miss
// or the stored bytes do not decompress.
Result<Asset> serve_asset(std::span<const AssetEntry> table, std::string_view request_path);

// Decompresses one Brotli stream, refusing output beyond `limit` bytes.
Result<std::string> brotli_decompress(const unsigned char* data, std::size_t size,
                                      std::size_t limit = 64u << 20);

}  // namespace dravolint::assets
