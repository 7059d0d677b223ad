// platform/cad_files.h: the files CAD programs keep beside the drawings they have open.
//
// CAD writes `<drawing>.dwl` and `<drawing>.dwl2` beside every drawing it has open and
// keeps autosaves as `.sv$`; office programs keep `~$<document>` owner files. None of them
// is a file to name, and renaming or moving one, or the drawing it guards, under the
// running program breaks that program's lock: the drawing moves away beneath it and its
// next save writes a second copy at the old name.
//   platform::is_lock_or_autosave_name("site plan.dwl") == true
//   platform::cad_lock_names("site plan.dwg") == {"site plan.dwl", "site plan.dwl2"}
#pragma once
#include <sys/stat.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fs.h"
#include "platform/inotify.h"

namespace dravolint::platform {

// A lock or autosave file kept by a running program: a name ending in ".dwl", ".dwl2" or
// ".sv$", or beginning with "~$" (ASCII letter case aside). Left alone under every
// standard, whatever its own ignore list says. Only a file is one: a folder of such a name
// is a folder like any other.
bool is_lock_or_autosave_name(std::string_view name);

// The names of the lock files CAD keeps beside the drawing `name` while it is open: its
// stem with ".dwl" and with ".dwl2". None for a file that is not a drawing (".dwg", ".dxf",
// ".dwt" or ".dws", ASCII letter case aside).
std::vector<std::string> cad_lock_names(std::string_view name);

// The CAD locks among one folder's entries, from a listing the caller has already made (the
// walk's): what the drawings of that folder are asked about without looking at the disk
// again. Only a regular file is a lock: a folder or a link of that name is not.
class ListedLocks {
 public:
  ListedLocks() = default;
  explicit ListedLocks(const std::vector<DirEntry>& entries);
  bool empty() const { return locks_.empty(); }
  // The names, as they were listed, of the locks of the drawing `name` (cad_lock_names,
  // compared in composed form without regard to letter case), in the order listed.
  std::vector<std::string> of(std::string_view name) const;

 private:
  std::multimap<std::string, std::string> locks_;  // folded name -> name as it stands
};

// Finds the lock CAD keeps beside a drawing, in whatever letter case it stands on disk: a
// Windows user who opens "plan.dwg" on a share for "Plan.dwg" leaves "plan.dwl" beside
// "Plan.dwg". Meant to live for one batch, asked right before each move: a folder is listed
// once (by the identity of the folder held open), however many of its drawings are asked
// about, and what is added to it later is still seen at the next question. On a local disk
// the kernel tells of each name made in a folder listed (inotify), which the batch's own
// moves cost one read per question; where other machines change files unseen by the kernel
// (a share, FUSE), or no more folders can be watched, a folder whose change time moved since
// its listing is listed again.
class CadLocks {
 public:
  CadLocks() = default;
  CadLocks(CadLocks&&) = default;
  CadLocks& operator=(CadLocks&&) = default;

  // The name, as it stands in `folder`, of a lock of the drawing `name` (cad_lock_names,
  // compared in composed form without regard to letter case, as names are folded
  // everywhere). Only a regular file is a lock: a folder or a link of that name is not. The
  // usual spellings are looked at now, at every call; another spelling is looked for among
  // the folder's lock-like names, listed once and kept up to date, and checked to stand
  // still. Nothing for a file that is not a drawing, or has no lock.
  std::optional<std::string> beside(const OpenFolder& folder, std::string_view name);

 private:
  // The lock-like regular files of one folder listed: folded name -> name as it stands.
  struct Listed {
    std::multimap<std::string, std::string> names;
    int watch = -1;                // the inotify watch that keeps `names` up to date, if any
    struct timespec changed = {};  // without a watch: the folder's change time when listed
    bool stale = false;            // to be listed again at the next question
    std::uint64_t asked = 0;       // when it was last asked about (a count of questions)
  };
  Listed& current(const OpenFolder& folder);
  void list(const OpenFolder& folder, Listed& listed);
  bool watch(const OpenFolder& folder, Listed& listed);
  void take_notes();

  std::map<FileId, Listed> listed_;
  std::map<int, FileId> watched_;  // by watch descriptor
  std::optional<Inotify> notes_;
  bool notes_tried_ = false;
  std::uint64_t questions_ = 0;
};

}  // namespace dravolint::platform
