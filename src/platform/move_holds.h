// platform/move_holds.h: why a planned move would be refused, asked of the disk before the
// user confirms it.
//
// A dry run that ticks a move the apply then refuses makes the user count and confirm files
// that will not move. The same facts the apply meets are asked here: a CAD lock beside the
// drawing, a file the system will not let go of (immutable or append-only), and a folder
// that takes no new names, the file's own or the nearest one already there on its way.
//   platform::MoveHolds holds;
//   if (auto held = holds.of("/jobs/A/plan.dwg", "/jobs/dwg/plan.dwg")) ... held->reason
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/cad_files.h"
#include "platform/fs.h"

namespace dravolint::platform {

// Why a move would be refused, in NotDone's words: "in use" (with the lock, as it stands),
// "held by system" (the file itself is immutable or append-only) or "read-only" (a folder
// takes no new names or lets none go).
struct MoveHold {
  std::string reason;
  std::string lock_file;  // "in use": the lock beside the drawing
};

// Each folder is asked about once: listed for its locks only when one of its drawings is
// asked about, and whether it takes new names once. The answer of now: the apply asks again.
class MoveHolds {
 public:
  // Why moving the file `path` to `new_path` (absolute paths) would be refused; nothing when
  // the disk shows no reason. A lock comes first: it is what the apply asks first.
  std::optional<MoveHold> of(const std::string& path, const std::string& new_path);

 private:
  bool takes_names(const std::string& folder);
  // The nearest folder of `folder` and its parents that is there.
  std::string nearest_present(std::string folder);

  std::unordered_map<std::string, ListedLocks> locks_;  // by folder
  std::unordered_map<std::string, bool> takes_;         // by folder
};

// How the system holds a file or folder against any change of its names: immutable (nothing
// changes) or append-only (a folder takes new names but lets none go; a file keeps its
// name). Root is held too: no permission lifts it. `none` where the disk keeps no such flags.
enum class SystemHold { none, immutable, append_only };

// The hold on `path` itself, not following a link. Asked through statx, without opening it.
SystemHold system_hold(const std::string& path);
// The hold on the entry `name` of `folder` (not following a link), or on `folder` itself
// when `name` is empty.
SystemHold system_hold_in(const OpenFolder& folder, const std::string& name);
// Whether the disk of `folder` says of its files whether the system holds them: false on a
// disk that keeps no such flags (tmpfs, most shares), where system_hold_in always answers
// `none`.
bool keeps_system_holds(const OpenFolder& folder);
// The same, asked of the folder at `path` (a link to it followed) without opening it.
bool keeps_system_holds(const std::string& path);
// "immutable" or "append-only"; empty for `none`.
std::string_view system_hold_text(SystemHold hold);

// Whether the system refuses any change to the file `path` itself (not following a link):
// immutable or append-only.
bool is_held_by_system(const std::string& path);

// The questions of renames in one folder, asked of it held open: whether it takes new names
// (as takes_new_names), whether its disk keeps system holds (as keeps_system_holds), and then
// of each file in it whether the system holds it (as is_held_by_system), by its name from the
// folder, so no file's question walks the whole path again. Where the folder cannot be
// opened, or after close(), each question is asked by path as those functions ask it.
//   platform::FolderRenameFacts facts("/jobs/A");
//   if (facts.keeps_system_holds() && facts.holds("/jobs/A/plan.dwg")) ...
class FolderRenameFacts {
 public:
  FolderRenameFacts() = default;  // asks nothing; every answer is "takes names, keeps none"
  explicit FolderRenameFacts(const std::string& path);
  // The same of a folder already open as `folder` (a walk's listing, say), whose statx told
  // `attributes` and `attributes_mask`: neither opened nor asked its flags again. `path` is
  // its path, for what is asked by path where its disk does not report the flags.
  FolderRenameFacts(const std::string& path, Fd folder, std::uint64_t attributes,
                    std::uint64_t attributes_mask);

  bool takes_new_names() const { return takes_new_names_; }
  bool keeps_system_holds() const { return keeps_system_holds_; }
  // Whether the system holds the file `path` of the folder (its path as the folder's path
  // and its name joined).
  bool holds(const std::string& path) const;
  // Lets the folder go: a scan holds open only the folders whose files it is judging.
  void close() { folder_ = Fd(); }

 private:
  // Answers the two folder questions from the held folder and what its statx said (`said`
  // false where statx failed).
  void ask(const std::string& path, bool said, std::uint64_t attributes,
           std::uint64_t attributes_mask);

  Fd folder_;
  bool takes_new_names_ = true;
  bool keeps_system_holds_ = false;
};

}  // namespace dravolint::platform
