// journal/folder_log.h: what the program does to folders, kept in the journal with the rows.
// Private to journal/.
//
// A row knows its folders by identity (journal/keys.h). Three things the program does to
// folders change which folder is which, and each is written to the journal before it is done
// on disk, in the transactions that record the rows:
// - apply makes the folders a move batch's files go into: noted before they are made (their
//   identity empty), their identity written with the rows marked done, settled on the next open
//   when the process died between (journal/recover.h);
// - a move batch removes the folders its moves emptied: every one noted with the identity it
//   had before the first is removed;
// - an undo of that batch puts the folders back: where the folder that was removed still
//   stands nothing changes; otherwise the folder now at its path, whether the undo made it or
//   the user did, takes the removed folder's place in every row, batch and record that knew it,
//   before any file moves back. Only a folder the undo made itself takes over the record of who
//   made it: a user's folder stays the user's.
// An undo removes, when empty, only a folder whose identity its batch, or a batch undone since,
// made: never one the user made at the same path.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "journal/apply_hook.h"
#include "journal/file_ops.h"
#include "journal/keys.h"
#include "journal/sqlite.h"
#include "result.h"

namespace dravolint::journal {

// The folders one apply of a move batch makes.
class MadeFolders {
 public:
  MadeFolders(sqlite3* db, std::int64_t batch_id) : db_(db), batch_id_(batch_id) {}

  // The events to hand the FoldersBeneathRoot that makes them. This must outlive it.
  FoldersBeneathRoot::Events events();
  // Notes the folders (lexical paths) about to be made; inside the caller's transaction.
  Status about_to_make(const std::vector<std::string>& paths);
  // Writes the identity of each folder made since the last call; inside the caller's
  // transaction.
  Status record_made();
  // Drops the notes of folders never made, or made and removed again because nothing moved
  // into them; inside the caller's transaction.
  Status forget_unmade();

 private:
  sqlite3* db_;
  std::int64_t batch_id_;
  std::map<std::string, std::int64_t> noted_;  // path -> its row
  std::map<std::string, std::string> made_;    // path -> identity, not yet written
  std::vector<std::string> removed_;
};

// A folder the program made at `path` (identity `folder_id`), where a move batch still applied
// had removed a folder: the folder made takes the removed one's place everywhere, the record
// of who made it included (it is that folder again, not a new one). Inside the caller's
// transaction. True when it took a removed folder's place. One per run of folders made: its
// statements are prepared once.
class TakeOverRemoved {
 public:
  explicit TakeOverRemoved(sqlite3* db) : db_(db) {}
  // `at` is where the folder made is (journal/keys.h), or the empty text where not known.
  Result<bool> operator()(const std::string& path, const std::string& folder_id,
                          const std::string& at);

 private:
  sqlite3* db_;
  Stmt removed_;
};

// Notes every folder of `candidates` (paths beneath `folders`' root, deepest first) that
// stands, with its identity, as removed by batch `batch_id`, in one transaction; then removes
// each that is empty, deepest first. A folder that stays (not empty, or refused) is named in
// `messages` only when something other than its content kept it. Never fails: a folder not
// removed costs nothing but its tidying.
void prune_folders(sqlite3* db, std::int64_t batch_id, FoldersBeneathRoot& folders,
                   const std::vector<std::string>& candidates, std::vector<std::string>& messages,
                   const ApplyHook& hook);

// What stands now for each folder batch `batch_id` removed, as the undo finds it: by identity,
// the identity of the folder now at its path ("" when none stands there: the undo makes it).
using StandIns = std::map<std::string, std::string>;

// Reads, without changing anything, which of the batch's removed folders no longer stand and
// what stands at their paths: what its undo will hand over.
Result<StandIns> find_stand_ins(sqlite3* db, std::int64_t batch_id, FoldersBeneathRoot& folders);

// A folder a row of the batch was moved or renamed from, which no longer stands.
struct GoneFolder {
  std::string path;
  std::string folder_id;  // the identity the row recorded
};

// Puts back the folders batch `batch_id` removed, and the folders of `gone` that a batch still
// applied removed (a later batch, or one whose undo removed the folder it had made there
// again), shallowest first, and hands each one's identity over to the folder at its path,
// committed before it returns. Only a folder a batch removed (a prune it journalled) is handed
// over: a folder of `gone` the user renamed or removed keeps its identity wherever it went.
// Where this makes a folder, it is noted first as about to be made (`about_to_make` hears of
// the moment after that note and before the first make), so that one made by an undo that died
// before handing over is still known for the undo's own when the undo runs again; a make that
// fails takes its note back in the same run, and one never reached is taken back on the next
// open (settle_folder_notes). `handed`, where given, hears each identity handed over (from,
// to), in the order they were.
//
// With `own_later`, the batch's own rows and its notes of removed folders keep the identities
// they had, for hand_over_own to give them once the undo is over (where anything of the batch
// is left to undo); until then the undo judges the rows by their places as `handed` gives them.
// An undo that dies before then finds its removed folders' notes not handed over, and hands
// them over in full when it runs again.
using HandedOver = std::vector<std::pair<std::string, std::string>>;
Status restore_pruned_folders(sqlite3* db, std::int64_t batch_id, FoldersBeneathRoot& folders,
                              const std::vector<GoneFolder>& gone = {},
                              HandedOver* handed = nullptr, bool own_later = false,
                              const std::function<void()>& about_to_make = {});

// Takes back the notes that the undo made again a folder batch `batch_id` removed, for each
// folder it made this run (`folders`) that stands no more (made, then removed again because
// nothing came back into it): a folder made later at that path is not the undo's. Inside the
// caller's transaction.
Status forget_unmade_again(sqlite3* db, std::int64_t batch_id, FoldersBeneathRoot& folders);

// Settles the notes of folders an undo was about to make when its process died: where a folder
// stands at the path now, the undo made it; where none does, the note is taken back. In one
// transaction of its own, and only where there is any such note.
Status settle_folder_notes(sqlite3* db);

// Folders removed (by a batch, or by an undo), by the identity each had. On a disk that keeps
// no generation the next folder made may be given a removed folder's inode number, and so its
// very identity: every note of a removed folder there (its rows' places, its removal, who made
// it) is given a name of its own that no folder has (kRetiredPrefix), which the undo that makes
// the folder again hands over to the folder it makes, as it does any removed folder's.
// Inside the caller's transaction.
Status retire_removed_folders(sqlite3* db, const std::vector<std::string>& removed_ids);

// Hands the identities of `handed` over, in order, in batch `batch_id`'s own rows and notes of
// removed folders only (what restore_pruned_folders left to it), in one transaction.
Status hand_over_own(sqlite3* db, std::int64_t batch_id, const HandedOver& handed);

// The folders an undo of `batch_id` removes when they are empty, deepest first: from each folder
// the batch made and each folder of its rows' `targets`, climbing towards the root of `folders`
// while the folder standing there is one this batch or a batch undone since made.
Result<std::vector<std::string>> folders_to_unmake(sqlite3* db, std::int64_t batch_id,
                                                   FoldersBeneathRoot& folders,
                                                   const std::vector<std::string>& targets);

// The rows an earlier version wrote whose folder did not stand when they were first given
// places (a stand-in, journal/keys.h) take the identity of the folder at that path once one
// stands there: what they are matched by from then on.
Status resolve_stand_ins(sqlite3* db);

// Whether the batch records the folders it made (every batch written by this program does;
// older journals' batches do not, and their undo leaves empty folders rather than guess).
bool batch_keeps_made_dirs(sqlite3* db, std::int64_t batch_id);

}  // namespace dravolint::journal
