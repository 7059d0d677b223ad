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
// Apply also records the folders a batch made (made_dirs), so that its undo removes those,
// when empty, and never a folder the user made.
#pragma once
#include <cstdint>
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
  // `batch_id` is the batch being applied or undone; with `records_made`, each folder made is
  // kept as made by it (apply), and each folder removed is no longer (both).
  FolderLog(sqlite3* db, std::int64_t batch_id, bool records_made)
      : db_(db), batch_id_(batch_id), records_made_(records_made) {}

  // The events to hand a FoldersBeneathRoot. This log must outlive it.
  FoldersBeneathRoot::Events events();

 private:
  void made(const std::string& path, const platform::FolderIdentity& id);
  void removed(const std::string& path, const platform::FolderIdentity& id);

  sqlite3* db_;
  std::int64_t batch_id_;
  bool records_made_;
  PathKeys keys_;
};

// The folders batch `batch_id` made and still holds as its own, by path as made.
Result<std::vector<std::string>> read_made_dirs(sqlite3* db, std::int64_t batch_id);

// Whether the batch records the folders it made (every batch written by this program does;
// older journals' batches do not).
bool batch_keeps_made_dirs(sqlite3* db, std::int64_t batch_id);

}  // namespace dravolint::journal
