// repath/reference_path.h: the paths that drawings store for their references, as text.
//
// A saved reference path keeps its Windows meaning, because AutoCAD reads it: "\" and "/"
// both separate, "C:" and "\\server\share" form roots, "\\?\" marks a verbatim path. None of
// these texts is ever handed to std::filesystem, which on Linux takes "\" and "C:" for
// ordinary characters. This machine's own paths (the hosts, the files of a batch) are POSIX
// paths; where a saved path is looked at on disk it is joined to its host's folder with its
// separators turned into "/". A drive or UNC path names nothing here and is never looked at.
//   relative_reference_path("/srv/P/Sheets", "/srv/P/Xrefs/Base.dwg")  // "..\Xrefs\Base.dwg"
#pragma once
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace dravolint::repath {

// Trimmed of white space, the text begins with a drive ("C:") or with two separators
// ("\\srv" or "//srv"). Empty, "\x.dwg", "/x.dwg" and bare names are not absolute.
bool is_absolute_reference_path(std::string_view saved);

// "\\?\UNC\srv\a" -> "\\srv\a"; "\\?\C:\a" -> "C:\a"; anything else unchanged.
std::string strip_verbatim_prefix(std::string_view path);

// The key under which two Windows spellings of one file compare equal: verbatim prefix
// dropped, "." and ".." resolved lexically (never above the root), "/" as "\", repeated and
// trailing separators gone, lower-cased by the full Unicode mapping. Touches no disk.
std::string path_match_key(std::string_view path);

// The non-empty runs between separators ("\" or "/"), in order.
std::vector<std::string_view> path_pieces(std::string_view path);

// 2 when the text (after leading white space) begins with two separators (server and share),
// else 1 (a drive, or the first piece).
std::size_t path_root_piece_count(std::string_view path);

// `target` written relative to `folder` with "\" between pieces (".\" first when it lies in
// the folder), or nothing when either has no pieces or their roots differ (ASCII case
// ignored in the comparison).
std::optional<std::string> relative_reference_path(std::string_view folder,
                                                   std::string_view target);

// The folder part of a path of this machine: "" for a bare name, nothing for "" or "/".
std::optional<std::string> host_folder_text(std::string_view host_path);

// The new saved path for a reference of `host_path` whose file is now `target` (a path of
// this machine): relative to the host's folder, in every style of saved path. A path of
// this machine in backslash form would mean nothing to AutoCAD on the drawing's own
// machine, so where no relative form exists there is no new path.
std::optional<std::string> format_reference_path(std::string_view host_path, std::string_view saved,
                                                 std::string_view target);

// Where a saved path leads on this machine: the host's folder joined with the saved text,
// its separators as "/". Nothing for an empty or blank text, an absolute (drive or UNC)
// path and a path rooted at a single separator ("\x.dwg", drive-relative on Windows).
std::optional<std::string> reference_candidate_path(std::string_view host_path,
                                                    std::string_view saved);

// Looks references up on disk as is_file_ignoring_case does, keeping each folder listing it
// takes for as long as it lives: one check of many references lists each folder once, not
// once for every reference that is missing from it. Make one per check; a listing is not
// refreshed.
class FileLookup {
 public:
  bool is_file_ignoring_case(const std::string& path);
  bool reference_target_exists(std::string_view host_path, std::string_view saved);

 private:
  // Lower-cased name -> the names of the folder that lower to it.
  using Names = std::unordered_map<std::string, std::vector<std::string>>;
  // The names of `folder`, or nothing when it cannot be listed.
  const std::optional<Names>& names_in(const std::string& folder);
  bool leads_to_file(const std::string& at, std::span<const std::string_view> rest);

  std::unordered_map<std::string, std::optional<Names>> listings_;
};

// Whether the absolute `path` names an entry here that is not a folder, links followed, when
// letter case is ignored as Windows ignores it: each component is taken as spelled, else as
// an entry of its folder that differs from it in letter case only (full Unicode lower-case
// mapping). ".." steps are resolved on the text first, as Windows does. Every error reads
// as false.
bool is_file_ignoring_case(const std::string& path);

// True when the saved path leads to an entry of this machine that is not a folder, links
// followed, whatever the letter case of the saved path and of the names on disk: AutoCAD
// resolves it on Windows. False for every path that cannot be looked at here, and for
// every error.
bool reference_target_exists(std::string_view host_path, std::string_view saved);

// realpath() of `path`, or `fallback` when it cannot be resolved.
std::string canonical_path_text(const std::string& path, const std::string& fallback);

}  // namespace dravolint::repath
