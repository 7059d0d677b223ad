/*
 * Byte-level helpers for absolute paths that use '/' as separator: parent folder and last
 * component, joining, UTF-8 checking and repair, lower-casing through ICU with the root locale,
 * lexical normalisation and a containment test. utf8_sequence_length is the one decoder:
 * is_valid_utf8 walks a text with it, and lossy_utf8 copies the good sequences and puts U+FFFD in
 * place of each bad byte.
 */
#include "engine/path_text.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <cstdint>
#include <vector>

namespace dravolint::engine {
namespace {

// The length of the valid UTF-8 sequence at `i`, or 0 when the bytes there are not one
// (overlong forms, surrogates and values past U+10FFFF included).
std::size_t utf8_sequence_length(std::string_view text, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(text[k]); };
  const std::uint8_t b0 = byte(i);
  if (b0 < 0x80) return 1;
  std::size_t length = 0;
  // low and high bound the second byte only, and the lead byte narrows them: E0 80 80 (an overlong
  // form) and F4 90 80 80 (past U+10FFFF) both fail on their second byte.
  std::uint8_t low = 0x80, high = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3;
    if (b0 == 0xE0) low = 0xA0;
    if (b0 == 0xED) high = 0x9F;  // UTF-16 surrogates are not characters
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4;
    if (b0 == 0xF0) low = 0x90;
    if (b0 == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  // A sequence cut short by the end of the text is invalid; no byte past the end is read.
  if (i + length > text.size()) return 0;
  if (byte(i + 1) < low || byte(i + 1) > high) return 0;
  for (std::size_t k = 2; k < length; ++k) {
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
  }
  return length;
}

}  // namespace

std::optional<std::string> parent_folder(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return std::nullopt;
  // A slash at index 0 makes the root the parent: "/a" gives "/", while "/" itself has no parent.
  if (slash == 0) {
    if (path.size() == 1) return std::nullopt;
    return std::string("/");
  }
  return std::string(path.substr(0, slash));
}

std::string_view last_component(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string join_path(std::string_view folder, std::string_view name) {
  std::string joined(folder);
  // An empty folder still gives a rooted path: join_path("", "x") and join_path("/", "x") both
  // give "/x".
  if (joined.empty() || joined.back() != '/') joined += '/';
  joined += name;
  return joined;
}

bool is_valid_utf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = utf8_sequence_length(text, i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

std::string lossy_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = utf8_sequence_length(text, i);
    if (length == 0) {
      out += "\xEF\xBF\xBD";
      // Only one byte is replaced at a time, so the next byte is tried again as a possible lead
      // byte.
      ++i;
    } else {
      out.append(text, i, length);
      i += length;
    }
  }
  return out;
}

std::string lower_text(std::string_view text) {
  std::string out;
  icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())))
      .toLower(icu::Locale::getRoot())
      .toUTF8String(out);
  return out;
}

bool is_acceptable_path(std::string_view path) {
  return !path.empty() && path.front() == '/' && path.find('\0') == std::string_view::npos &&
         is_valid_utf8(path);
}

std::optional<std::string> normalize_lexically(std::string_view path) {
  if (path.empty() || path.front() != '/') return std::nullopt;
  std::vector<std::string_view> parts;
  std::size_t pos = 1;
  while (pos <= path.size()) {
    std::size_t slash = path.find('/', pos);
    if (slash == std::string_view::npos) slash = path.size();
    const std::string_view part = path.substr(pos, slash - pos);
    pos = slash + 1;
    // Empty parts from repeated or trailing slashes, and "." parts, vanish: "/a//./b/" gives
    // "/a/b".
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // A ".." with nothing left to remove would climb above the root, so the whole path is
      // refused: "/a/../.." gives nullopt.
      if (parts.empty()) return std::nullopt;
      parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  std::string out;
  for (const std::string_view part : parts) {
    out += '/';
    out += part;
  }
  return out.empty() ? std::string("/") : out;
}

bool lies_inside(std::string_view path, std::string_view root) {
  // Every absolute path except "/" itself lies inside the root folder.
  if (root == "/") return path.size() > 1 && path.front() == '/';
  // The byte after the prefix must be '/', so "/data2" is not inside "/data", and "/data" is not
  // inside itself.
  return path.size() > root.size() && path.substr(0, root.size()) == root &&
         path[root.size()] == '/';
}

}  // namespace dravolint::engine
