/*
 * Reads and writes the reference paths saved in drawings by Windows rules, while looking them up
 * on this machine's POSIX disk. Text-only helpers split a saved path into pieces, find its root,
 * and build a comparison key or a relative form. reference_candidate_path turns a saved path into
 * a path of this machine, and FileLookup then checks that path on disk: it tries each component as
 * spelled and lists the folder only to find a match that differs in case. A FileLookup keeps every
 * folder listing it takes, but the free wrappers each build a new one, so calls through them share
 * no listings.
 */
#include "repath/reference_path.h"

#include <span>

#include "platform/fs.h"
#include "platform/path_text.h"
#include "text/join.h"
#include "text/unicode.h"
#include "text/utf8.h"

namespace dravolint::repath {
namespace {

bool is_separator(char c) {
  return c == '\\' || c == '/';
}
bool is_ascii_letter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

std::string backslashed(std::string_view path) {
  std::string out(path);
  for (char& c : out) {
    if (c == '/') c = '\\';
  }
  return out;
}

}  // namespace

bool is_absolute_reference_path(std::string_view saved) {
  const std::string_view t = text::trim_white_space(saved);
  if (t.size() < 2) return false;
  if (is_ascii_letter(t[0]) && t[1] == ':') return true;
  return (t[0] == '\\' && t[1] == '\\') || (t[0] == '/' && t[1] == '/');
}

std::string strip_verbatim_prefix(std::string_view path) {
  // The UNC form is tested first because it also begins with the plain verbatim prefix; 8 and 4
  // are the lengths of the two prefixes.
  if (path.starts_with("\\\\?\\UNC\\")) return "\\\\" + std::string(path.substr(8));
  if (path.starts_with("\\\\?\\")) return std::string(path.substr(4));
  return std::string(path);
}

std::string path_match_key(std::string_view path) {
  const std::string stripped = strip_verbatim_prefix(path);
  std::string_view rest = stripped;
  std::string prefix;
  bool rooted = false;
  // For "\\srv\share\a\..\b.dwg" the loop below builds the prefix "\\srv\share" and leaves
  // "\a\..\b.dwg"; a missing share ends the prefix after the server.
  if (rest.size() >= 2 && is_separator(rest[0]) && is_separator(rest[1])) {
    // \\server\share: the prefix is the two separators, the server and the share.
    rest.remove_prefix(2);
    prefix = "\\\\";
    for (int part = 0; part < 2 && !rest.empty(); ++part) {
      std::size_t end = 0;
      while (end < rest.size() && !is_separator(rest[end])) ++end;
      if (part == 1) prefix += '\\';
      prefix += rest.substr(0, end);
      rest.remove_prefix(end);
      // Skipping the separator after the server lets the second pass read the share; without it,
      // that pass would stop at once and the share would come out empty.
      if (part == 0 && !rest.empty()) rest.remove_prefix(1);
    }
    rooted = true;
  } else if (rest.size() >= 2 && is_ascii_letter(rest[0]) && rest[1] == ':') {
    prefix = std::string(rest.substr(0, 2));
    rest.remove_prefix(2);
  }
  if (!rest.empty() && is_separator(rest[0])) rooted = true;
  std::vector<std::string_view> kept;
  for (std::string_view piece : path_pieces(rest)) {
    if (piece == ".") continue;
    // A ".." with nothing left to drop is discarded, so the key never climbs above the root:
    // "C:\..\a" keys as "c:\a".
    if (piece == "..") {
      if (!kept.empty()) kept.pop_back();
      continue;
    }
    kept.push_back(piece);
  }
  // Continuing the example, the prefix, one "\" for the root and "b.dwg" give "\\srv\share\b.dwg"
  // before lower-casing; the kept views point into stripped, which outlives them.
  std::string rebuilt = prefix;
  if (rooted) rebuilt += '\\';
  rebuilt += text::join(kept, "\\");
  return text::to_lower(backslashed(text::lossy_utf8(rebuilt)));
}

std::vector<std::string_view> path_pieces(std::string_view path) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  // Running i up to size() inclusive flushes the last piece, and empty runs are skipped, so
  // "\a//b\" gives "a" and "b".
  for (std::size_t i = 0; i <= path.size(); ++i) {
    if (i < path.size() && !is_separator(path[i])) continue;
    if (i > start) pieces.push_back(path.substr(start, i - start));
    start = i + 1;
  }
  return pieces;
}

std::size_t path_root_piece_count(std::string_view path) {
  std::size_t i = 0;
  while (i < path.size() &&
         (path[i] == ' ' || path[i] == '\t' || path[i] == '\r' || path[i] == '\n'))
    ++i;
  const std::string_view rest = path.substr(i);
  // Only these four white-space characters are skipped. On this machine the single root piece is
  // the first folder under "/".
  if (rest.size() >= 2 &&
      ((rest[0] == '\\' && rest[1] == '\\') || (rest[0] == '/' && rest[1] == '/')))
    return 2;
  return 1;
}

std::optional<std::string> relative_reference_path(std::string_view folder,
                                                   std::string_view target) {
  const auto f = path_pieces(folder);
  const auto t = path_pieces(target);
  if (f.empty() || t.empty()) return std::nullopt;
  // Roots must have the same shape and equal pieces, ignoring ASCII case, so "/srv/a" and
  // "/home/b" get no relative form; a bare host name's folder "" has no pieces and gets none
  // either.
  const std::size_t r = path_root_piece_count(folder);
  if (path_root_piece_count(target) != r || f.size() < r || t.size() < r) return std::nullopt;
  for (std::size_t i = 0; i < r; ++i) {
    if (!text::ascii_iequals(f[i], t[i])) return std::nullopt;
  }
  // Folder "/srv/P/Sheets" and target "/srv/P/Xrefs/Base.dwg" share 2 pieces, so one ".." leaves
  // Sheets and the result is "..\Xrefs\Base.dwg"; a target inside the folder gets ".\Base.dwg",
  // and a target equal to the folder gets ".\" alone.
  std::size_t common = 0;
  while (common < f.size() && common < t.size() && text::ascii_iequals(f[common], t[common]))
    ++common;
  std::string out;
  for (std::size_t i = common; i < f.size(); ++i) out += out.empty() ? ".." : "\\..";
  const bool climbed = !out.empty();
  for (std::size_t i = common; i < t.size(); ++i) {
    if (!out.empty()) out += '\\';
    out += t[i];
  }
  if (!climbed) out = ".\\" + out;
  return out;
}

std::optional<std::string> host_folder_text(std::string_view host_path) {
  // "/srv/x.dwg" gives "/srv", "x.dwg" gives "" and "/x.dwg" gives "/"; "/" and "" give nothing.
  if (host_path.empty()) return std::nullopt;
  const std::size_t slash = host_path.rfind('/');
  if (slash == std::string_view::npos) return std::string();
  if (slash == 0) return host_path.size() > 1 ? std::optional<std::string>("/") : std::nullopt;
  return std::string(host_path.substr(0, slash));
}

std::optional<std::string> format_reference_path(std::string_view host_path, std::string_view,
                                                 std::string_view target) {
  // The saved text plays no part here; a host with no folder passes "", which
  // relative_reference_path answers with nothing.
  const std::optional<std::string> folder = host_folder_text(host_path);
  return relative_reference_path(folder ? *folder : std::string(), target);
}

std::optional<std::string> reference_candidate_path(std::string_view host_path,
                                                    std::string_view saved) {
  if (text::trim_white_space(saved).empty() || is_absolute_reference_path(saved))
    return std::nullopt;
  // The blank test above ensures that front() has a character to read.
  if (saved.front() == '\\') return std::nullopt;  // drive-relative on Windows: which drive?
  // Backslashes become "/" for the POSIX join below, so "..\Xrefs\B.dwg" becomes "../Xrefs/B.dwg".
  std::string slashed(saved);
  for (char& c : slashed) {
    if (c == '\\') c = '/';
  }
  if (slashed.front() == '/') return slashed;  // a POSIX path saved by a Mac or Linux program
  const std::optional<std::string> folder = host_folder_text(host_path);
  // Host "/srv/P/Sheets/A.dwg" gives the folder "/srv/P/Sheets" to join with the saved text; a
  // bare host name has folder "", which is joined as ".".
  return platform::join_path(folder && !folder->empty() ? *folder : ".", slashed);
}

const std::optional<FileLookup::Names>& FileLookup::names_in(const std::string& folder) {
  // The first sight of a folder inserts an empty entry; a failed listing leaves that entry empty,
  // so the folder is never listed again. The returned reference stays valid while later calls
  // insert, because unordered_map insertion does not move existing elements.
  auto [at, fresh] = listings_.try_emplace(folder);
  if (!fresh) return at->second;
  auto listing = platform::list_folder(folder, platform::FinalLink::follow);
  if (!listing.ok()) return at->second;
  Names& names = at->second.emplace();
  for (platform::DirEntry& entry : listing->entries) {
    std::string lower = text::to_lower(entry.name);
    // Names that differ only by case share one key, and each is kept as spelled.
    names[std::move(lower)].push_back(std::move(entry.name));
  }
  return at->second;
}

// Whether `rest` leads from the folder `at` to an entry that is not a folder, each component
// taken as spelled or as any entry of its folder that differs from it in letter case only.
// Twins (names that differ only by case, which a Windows folder cannot hold side by side)
// are each tried, so the answer never hangs on which of them the listing gives first.
bool FileLookup::leads_to_file(const std::string& at, std::span<const std::string_view> rest) {
  // rest is never empty here, because is_file_ignoring_case passes at least one part and the
  // recursion descends only while more parts remain.
  const std::string_view part = rest.front();
  const bool last = rest.size() == 1;
  const auto found_at = [&](const std::string& path) {
    return last ? platform::is_file(path)
                : platform::is_folder(path) && leads_to_file(path, rest.subspan(1));
  };
  // The spelling as given is tried first, so the folder is listed only when that spelling misses.
  if (found_at(platform::join_path(at, part))) return true;
  const std::optional<Names>& names = names_in(at);
  if (!names) return false;
  const auto twins = names->find(text::to_lower(part));
  if (twins == names->end()) return false;
  for (const std::string& name : twins->second) {
    // The exact spelling was already tried above, so it is skipped among its twins.
    if (name != part && found_at(platform::join_path(at, name))) return true;
  }
  return false;
}

bool FileLookup::is_file_ignoring_case(const std::string& path) {
  if (platform::is_file(path)) return true;
  // Only a normalized path that starts at "/" and has at least one more part gets the
  // case-ignoring walk; any other path gets only the exact check above.
  const auto normal = platform::normalize_lexically(path);
  if (!normal) return false;
  const std::vector<std::string_view> parts = platform::path_components(*normal);
  if (parts.size() < 2 || parts.front() != "/") return false;
  return leads_to_file("/", std::span(parts).subspan(1));
}

bool FileLookup::reference_target_exists(std::string_view host_path, std::string_view saved) {
  const std::optional<std::string> candidate = reference_candidate_path(host_path, saved);
  return candidate && is_file_ignoring_case(*candidate);
}

bool is_file_ignoring_case(const std::string& path) {
  return FileLookup().is_file_ignoring_case(path);
}

bool reference_target_exists(std::string_view host_path, std::string_view saved) {
  return FileLookup().reference_target_exists(host_path, saved);
}

std::string canonical_path_text(const std::string& path, const std::string& fallback) {
  auto canonical = platform::canonical_path(path);
  return canonical.ok() ? *canonical : fallback;
}

}  // namespace dravolint::repath
