// journal/undo_judge.h: what an undo does with one row now. Private to journal/.
//
// The undo and its preview ask this one judge, so that the rows the preview calls restorable
// are the rows the undo restores: the batch's folder (the very one, by identity), each row's
// folders reached beneath it without following a link and held to the identities the row
// recorded, the later batches' claims, the names taken, the drawings open in CAD.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "journal/file_ops.h"
#include "journal/folder_log.h"
#include "journal/keys.h"
#include "journal/rows.h"

namespace dravolint::journal {

struct Verdict {
  // Empty when the undo moves the file back now; else the keyword (records::NotDone).
  std::string reason;
  std::string message;  // the journal's note when it does not
  std::int64_t later_batch = 0;
  std::optional<std::string> lock = std::nullopt;  // "in use" by CAD: the lock beside it
  // The file already stands at its old place and nothing at the new one: the row is settled
  // without a move, and counts as neither restored nor left.
  bool already_back = false;
  // The row's folders as the judge reached them (empty where it did not): the undo moves
  // between these, so a folder is not reached twice per row.
  FoldersBeneathRoot::Held from = nullptr;
  FoldersBeneathRoot::Held old = nullptr;
  // The file stands under both names, one inode with two links: a move made as a hard link
  // then an unlink stopped between the two. The undo takes back the new name only; the file
  // stays under its old one.
  bool second_name = false;
  platform::FileId file = {};  // the file both names are (with second_name)

  bool restorable() const { return reason.empty() && !already_back; }
};

class UndoJudge {
 public:
  // Judges beneath `folders`; `stand_ins` (a preview's) says which folders the undo will hand
  // over first (journal/folder_log.h); an undo hands them over before it judges.
  explicit UndoJudge(FoldersBeneathRoot& folders, StandIns stand_ins = {})
      : folders_(folders), stand_ins_(std::move(stand_ins)) {}

  // Reads only: makes nothing, moves nothing.
  Verdict judge(const UndoRow& undo);

 private:
  // Whether the folder held open takes new names (a read-only mount does not), asked once per
  // folder; `why` is the system's error where it does not.
  bool takes_new_names(const platform::OpenFolder& folder, int& why);

  // Whether `folder` is the folder `place` recorded (or what will stand in for it); a place
  // without a real identity (an older journal's stand-in) is taken at its path.
  bool is_recorded(const platform::OpenFolder& folder, const std::string& place);

  // What stands at `name` in `folder`, for the proof of a file: on a FUSE share read from the
  // share itself, past what the kernel and the share's program keep of it (the preview and the
  // undo ask alike, so they answer alike). Elsewhere one statx, as any look at a name.
  std::optional<platform::FileLinks> links_in(const platform::OpenFolder& folder,
                                              const std::string& name) {
    return ids_.on_fuse(folder) ? platform::file_links_fresh_in(folder, name)
                                : platform::file_links_in(folder, name);
  }

  // What stands in `folder`, as the proof of a file asks it (journal/keys.h prove_file).
  FileNow now_in(const platform::OpenFolder& folder, const platform::FileLinks& links) {
    return file_now(links, ids_.keeps_numbers(folder));
  }

  // Whether `place` recorded a folder known by what its mount serves, and the folder now
  // (`now_id`) is known so too but serves something else: another export, or another path
  // on it (a remount of another source at the same mount point).
  bool serves_elsewhere(const std::string& place, const std::string& now_id) const;

  // Whether `folder` is the folder `place` recorded, known by a generation the disk keeps: a
  // file born in it since the batch is a save of the batch's drawing (journal/keys.h).
  bool tells_apart(const platform::OpenFolder& folder, const std::string& place);

  FoldersBeneathRoot& folders_;
  StandIns stand_ins_;
  HeldFolderIds ids_;
  std::map<platform::FileId, int> writable_;  // 0 where it takes new names, else the error
  // Whether the folder's disk keeps the flags by which the system holds a file, asked once per
  // folder: its files are each asked whether they are held.
  std::map<platform::FileId, bool> holds_kept_;
  ComposedNames composed_;
};

// Whether `name` in `folder` is taken by something other than the file now at `current` in
// `current_folder`. Presence is judged without following links: a dangling link still holds
// the name. A name that is the current file itself under another letter case does not count.
bool old_name_taken(const platform::OpenFolder& folder, const std::string& name,
                    const platform::OpenFolder& current_folder, const std::string& current);

// What an undo of one batch works on: its rows (newest first), the new path of every row
// (whatever its status: the folders to tidy), and the folder it was carried out beneath, held
// open. That folder is the very one the batch recorded: where its path now leads elsewhere (the
// project folder was renamed back, a bind mount it was reached through is gone), the folder is
// looked for where other batches reached it, and the rows' paths are taken from there.
struct UndoGround {
  std::unique_ptr<FoldersBeneathRoot> folders;
  std::vector<UndoRow> rows;
  std::vector<std::string> targets;
  std::string recorded_root;  // as the batch reached it
  std::string root;           // as it is reached now
  // Whether a later batch has any row done or in progress (so that a row may have a claim).
  bool later_rows = true;

  // The batch's rows read again (after the undo handed folders over), taken from the root as
  // it is reached now.
  Status reread(sqlite3* db, std::int64_t batch_id);
  // The rows' places as the hand-overs left them in the journal, without reading the rows
  // again: only where no later batch holds a row, so that no claim can have changed. The
  // caller holds the apply lock, so that none comes to hold one meanwhile.
  void take_handed(const HandedOver& handed);
};
Result<UndoGround> undo_ground(sqlite3* db, const BatchRecord& batch);

// How an undo ends, whether the undo itself ends it or, once the undo stopped with every file
// back, the next holder of the apply lock (journal/recover.h): the same folders go, and the
// batch is marked alike.
//
// Beneath `ground`: the folders made again for files that then stayed removed, and, for a move
// batch that records the folders it made, those that stand empty removed (deepest first;
// `before_tidy` is told before each). Answers the identities of the folders removed.
Result<std::vector<std::string>> tidy_after_undo(sqlite3* db, const BatchRecord& batch,
                                                 UndoGround& ground,
                                                 const std::function<void()>& before_tidy);
// In the caller's transaction: the folders `removed_ids` noted gone, and the batch marked
// `status` with its undo no longer moving files.
Status note_undo_end(sqlite3* db, std::int64_t batch_id, FoldersBeneathRoot& folders,
                     const std::vector<std::string>& removed_ids, std::string_view status);

}  // namespace dravolint::journal
