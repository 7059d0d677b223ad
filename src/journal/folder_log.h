// journal/folder_log.h: what the program did to folders, kept in the journal. Private to
// journal/.
//
// A batch knows the folder it was carried out beneath by its identity (rows.h), and a move
// batch removes the folders its moves emptied. When a later step of the program makes such a
// folder again (an undo restoring it, or a move into it), the new folder has a new identity;
// it is still the folder the earlier batches changed, and they must still be undone there. So
// every folder the program removes is noted by its key (journal/keys.h) with the identity it
// had, and every folder it makes at a noted key takes that identity's place in every batch
// that knew it. A folder the user removes and makes again is never noted: it stays another
// folder.
//
// Apply also records the folders a batch made (made_dirs), and for each key which batch made
// the folder standing there (folder_owners; a move batch that removes a folder keeps that, and
// its undo gives the folder made again back to that batch). An undo removes, when empty, the
// folders its batch made and those the program made for batches undone since, never a folder
// the user made.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "journal/file_ops.h"
#include "journal/keys.h"
#include "journal/sqlite.h"
#include "platform/folder_identity.h"
#include "result.h"

namespace dravolint::journal {

class FolderLog {
 public:
  // What the operation is: applying `batch_id` (its folders made are its own), removing the
  // folders its moves emptied, or undoing it.
  enum class Mode { apply, prune, undo };
  FolderLog(sqlite3* db, std::int64_t batch_id, Mode mode)
      : db_(db), batch_id_(batch_id), mode_(mode) {}

  // The events to hand a FoldersBeneathRoot. This log must outlive it.
  FoldersBeneathRoot::Events events();

  // An undo is about to make `path` again, a folder its batch removed, which batch `owner` had
  // made (0: the user's).
  void restoring(const std::string& path, std::int64_t owner) {
    restoring_[lexical_key(path)] = owner;  // folders are made by their lexical paths
  }

 private:
  void made(const std::string& path, const platform::FolderIdentity& id);
  void removed(const std::string& path, const platform::FolderIdentity& id);
  void set_owner(const std::string& key, std::int64_t owner);

  sqlite3* db_;
  std::int64_t batch_id_;
  Mode mode_;
  PathKeys keys_;
  std::map<std::string, std::int64_t> restoring_;
};

// A folder a move batch removed, and the batch that had made it (0: the user's).
struct PrunedFolder {
  std::string path;
  std::int64_t owner = 0;
};
Result<std::vector<PrunedFolder>> read_pruned_folders(sqlite3* db, std::int64_t batch_id);

// The folders an undo of `batch_id` removes when they are empty, deepest first: from each folder
// the batch made and each folder of its rows' `targets`, climbing towards `root` (spelled as the
// batch spells it) while the folder was made by this batch or by a batch undone since.
Result<std::vector<std::string>> folders_to_unmake(sqlite3* db, std::int64_t batch_id,
                                                   const std::string& root,
                                                   const std::vector<std::string>& targets);

// Whether the batch records the folders it made (every batch written by this program does;
// older journals' batches do not).
bool batch_keeps_made_dirs(sqlite3* db, std::int64_t batch_id);

}  // namespace dravolint::journal
