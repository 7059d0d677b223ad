// assets/asset_table.cpp
#include "assets/asset_table.h"

#include <brotli/decode.h>

#include <array>
#include <cstdint>
#include <memory>
#include <utility>

#include "text/unicode.h"

namespace dravolint::assets {
namespace {

// Deleter that lets unique_ptr destroy the Brotli decoder on every return path of
// brotli_decompress.
struct DecoderFree {
  void operator()(BrotliDecoderState* s) const noexcept { BrotliDecoderDestroyInstance(s); }
};

// Value of one hex digit in either case, or -1, which decode_percent takes as "not an escape".
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Linear search by exact path; the first matching entry wins, and nullptr means the candidate is
// absent.
const AssetEntry* find_entry(std::span<const AssetEntry> table, std::string_view path) {
  for (const AssetEntry& entry : table) {
    if (entry.path == path) return &entry;
  }
  return nullptr;
}

}  // namespace

std::string content_type_for(std::string_view path) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 10> kTypes{{
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".mjs", "text/javascript; charset=utf-8"},
      {".css", "text/css; charset=utf-8"},
      {".svg", "image/svg+xml"},
      {".woff2", "font/woff2"},
      {".txt", "text/plain; charset=utf-8"},
      {".json", "application/json"},
      {".png", "image/png"},
      {".ico", "image/x-icon"},
  }};
  // Only the last component is searched for a dot, so "v1.2/readme" has no extension and
  // "a/b.min.js" gives ".js", matched ignoring case.
  const std::size_t slash = path.rfind('/');
  const std::string_view base = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const std::size_t dot = base.rfind('.');
  if (dot != std::string_view::npos) {
    const std::string_view ext = base.substr(dot);
    for (const auto& [known, type] : kTypes) {
      if (text::ascii_iequals(ext, known)) return std::string(type);
    }
  }
  return "application/octet-stream";
}

std::string decode_percent(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Both hex digits must exist: "%41" becomes byte 0x41, while "%4" or "%zz" is copied as is and
    // scanning resumes at the next byte.
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = hex_value(text[i + 1]);
      const int lo = hex_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

Result<std::string> brotli_decompress(const unsigned char* data, std::size_t size,
                                      std::size_t limit) {
  std::unique_ptr<BrotliDecoderState, DecoderFree> state(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!state) return Error{"packaged page: out of memory"};
  std::string out;
  // Output goes through a fixed 64 KiB buffer, so each stream call writes at most that much before
  // it is appended and checked against the limit.
  std::array<std::uint8_t, 64 * 1024> chunk{};
  std::size_t available_in = size;
  const std::uint8_t* next_in = data;
  for (;;) {
    std::size_t available_out = chunk.size();
    std::uint8_t* next_out = chunk.data();
    const BrotliDecoderResult r = BrotliDecoderDecompressStream(
        state.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
    out.append(reinterpret_cast<const char*>(chunk.data()), chunk.size() - available_out);
    // Checked after every chunk, so a stream that keeps expanding stops at most one chunk past the
    // limit.
    if (out.size() > limit) return Error{"packaged page: file too large"};
    if (r == BROTLI_DECODER_RESULT_SUCCESS) {
      // A finished stream must have used all its input; leftover bytes fail rather than being
      // ignored.
      if (available_in != 0) return Error{"packaged page: trailing bytes after the data"};
      return out;
    }
    if (r == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) continue;
    if (r == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT) return Error{"packaged page: truncated data"};
    return Error{std::string("packaged page: ") +
                 BrotliDecoderErrorString(BrotliDecoderGetErrorCode(state.get()))};
  }
}

Result<Asset> serve_asset(std::span<const AssetEntry> table, std::string_view request_path) {
  std::string_view raw = request_path;
  // Only one trailing slash is dropped, so "/docs/" becomes "docs" and then tries "docs",
  // "docs.html" and "docs/index.html".
  if (!raw.empty() && raw.back() == '/') raw.remove_suffix(1);
  std::string path = decode_percent(raw);
  if (path.empty()) {
    path = "index.html";
  } else if (path.front() == '/') {
    path.erase(0, 1);
  }
  // The last candidate makes any unmatched path serve index.html when the table holds it, so "not
  // found" is reached only when index.html is missing too.
  const std::string candidates[] = {path, path + ".html", path + "/index.html", "index.html"};
  for (const std::string& candidate : candidates) {
    const AssetEntry* entry = find_entry(table, candidate);
    if (entry == nullptr) continue;
    // The first candidate present is decompressed with the default limit; if that fails, the error
    // returns at once and later candidates are not tried.
    auto bytes = brotli_decompress(entry->brotli_bytes, entry->brotli_size);
    if (!bytes.ok()) return bytes.error();
    return Asset{std::string(entry->path), content_type_for(entry->path), std::move(bytes.value())};
  }
  return Error{"not found: " + std::string(request_path)};
}

}  // namespace dravolint::assets
