#include "platform/path_text.h"

#include <vector>

#include "text/unicode.h"
#include "text/utf8.h"

namespace dravolint::platform {

std::optional<std::string_view> parent_folder_view(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return std::nullopt;
  if (slash == 0) {
    if (path.size() == 1) return std::nullopt;
    return path.substr(0, 1);
  }
  return path.substr(0, slash);
}

std::optional<std::string> parent_folder(std::string_view path) {
  const auto folder = parent_folder_view(path);
  if (!folder) return std::nullopt;
  return std::string(*folder);
}

std::string_view last_component(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view without_trailing_slashes(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  return path;
}

std::string_view extension_of(std::string_view path) {
  const std::string_view name = last_component(path);
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  return name.substr(dot + 1);
}

namespace {

// The component of `path` at or after `pos`, as path_components takes them, with `pos` moved
// past it; nullopt when none is left. (The leading "/" of an absolute path is not one of them.)
std::optional<std::string_view> next_component(std::string_view path, std::size_t& pos) {
  while (pos <= path.size()) {
    std::size_t slash = path.find('/', pos);
    if (slash == std::string_view::npos) slash = path.size();
    const std::string_view part = path.substr(pos, slash - pos);
    pos = slash + 1;
    if (part.empty() || part == ".") continue;
    return part;
  }
  return std::nullopt;
}

}  // namespace

std::vector<std::string_view> path_components(std::string_view path) {
  std::vector<std::string_view> parts;
  if (!path.empty() && path.front() == '/') parts.push_back("/");
  std::size_t pos = 0;
  while (const auto part = next_component(path, pos)) parts.push_back(*part);
  return parts;
}

bool has_climb(std::string_view path) {
  std::size_t pos = 0;
  while (const auto part = next_component(path, pos)) {
    if (*part == "..") return true;
  }
  return false;
}

std::string join_path(std::string_view folder, std::string_view name) {
  // Sized once: the walk joins one path per entry, and a second allocation here doubles
  // the work of a scan's memory.
  std::string joined;
  joined.reserve(folder.size() + 1 + name.size());
  joined += folder;
  if (joined.empty() || joined.back() != '/') joined += '/';
  joined += name;
  return joined;
}

std::string path_as_text(std::string_view path) {
  if (text::is_valid_utf8(path)) return std::string(path);
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = text::lossy_utf8(path);
  out.reserve(out.size() + 1 + 2 * path.size());
  out += '\0';
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    out += kHex[byte >> 4];
    out += kHex[byte & 0xF];
  }
  return out;
}

std::string_view shown_part(std::string_view path_text) {
  return path_text.substr(0, path_text.find('\0'));
}

bool is_acceptable_path(std::string_view path) {
  return !path.empty() && path.front() == '/' && path.find('\0') == std::string_view::npos &&
         text::is_valid_utf8(path);
}

namespace {

bool is_reserved_device_name(std::string_view name) {
  std::string stem(name.substr(0, name.find('.')));
  for (char& c : stem) c = text::ascii_upper_char(c);
  if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL") return true;
  return stem.size() == 4 && (stem.compare(0, 3, "COM") == 0 || stem.compare(0, 3, "LPT") == 0) &&
         stem[3] >= '1' && stem[3] <= '9';
}

}  // namespace

bool is_invalid_new_name(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return true;
  if (name.find_first_of("/\\:?*\"<>|") != std::string_view::npos) return true;
  if (name.back() == '.' || name.back() == ' ') return true;
  // The one definition of a control character (C0, DEL and C1) that every name the
  // program writes is held to.
  if (text::has_control_or_invalid(name)) return true;
  return is_reserved_device_name(name);
}

bool holds_invalid_name(std::string_view relative) {
  for (const std::string_view name : path_components(relative)) {
    if (is_invalid_new_name(name)) return true;
  }
  return false;
}

bool same_components(std::string_view a, std::string_view b) {
  // Compared a component at a time, as path_components would give them: asked of every file
  // a batch renames, where two lists of parts each time cost more than the comparison.
  const bool a_absolute = !a.empty() && a.front() == '/';
  const bool b_absolute = !b.empty() && b.front() == '/';
  if (a_absolute != b_absolute) return false;
  std::size_t at_a = 0;
  std::size_t at_b = 0;
  for (;;) {
    const auto part_a = next_component(a, at_a);
    const auto part_b = next_component(b, at_b);
    if (!part_a || !part_b) return !part_a && !part_b;
    if (*part_a != *part_b) return false;
  }
}

bool is_lexically_normal(std::string_view path) {
  if (path.empty() || path.front() != '/') return false;
  if (path.size() == 1) return true;
  if (path.back() == '/') return false;
  for (std::size_t start = 1; start <= path.size();) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    const std::string_view part = path.substr(start, slash - start);
    if (part.empty() || part == "." || part == "..") return false;
    start = slash + 1;
  }
  return true;
}

std::optional<std::string> normalize_lexically(std::string_view path) {
  // Nearly every path the journal and the walk hand over is written so already.
  if (is_lexically_normal(path)) return std::string(path);
  if (path.empty() || path.front() != '/') return std::nullopt;
  std::vector<std::string_view> parts;
  for (const std::string_view part : path_components(path)) {
    if (part == "/") continue;  // the first: the path is absolute
    if (part == "..") {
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
  if (root == "/") return path.size() > 1 && path.front() == '/';
  return path.size() > root.size() && path.substr(0, root.size()) == root &&
         path[root.size()] == '/';
}

}  // namespace dravolint::platform
