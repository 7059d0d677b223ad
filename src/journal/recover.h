// journal/recover.h: settling batches whose writer stopped part-way. Private to journal/.
//
// A batch being applied is `underway` from the commit before its first move until its last
// group of rows is marked, and a whole group of rows goes in_progress before the first of its
// files moves. When the
// process applying it dies, those rows are in doubt: some files moved, most did not. Left
// so, a later batch over the same files changes the disk under them, and an undo of the
// first batch would then take the later batch's renames for its own. So as soon as a
// process can tell the writer is gone (it takes the apply lock, which every writer holds
// for as long as it writes), each in-doubt row is settled against the disk:
//
//   new path | old path | row becomes
//   present  | absent   | done     (the file moved)
//   absent   | present  | pending  (it never moved: as if never begun; nothing resumes it)
//   absent   | absent   | failed   (the file is at neither path: nothing to move back)
//   present  | present  | failed   (cannot tell which is the batch's file: never taken
//                                   for moved)
//
// Presence is judged without following links. Only rows that really moved stay for undo.
// Then every row of the batch still pending was never tried (failed, "stopped"), and the batch
// is `stopped`: undone like an applied one. A `planned` batch (an apply stopped before its
// first move, or an earlier version's, which wrote no underway) is settled alike. A batch no
// file of which moved (no row done, none whose file the disk cannot place) changed nothing:
// it is `notapplied`, as an apply that ends so says, never left planned as if still to run.
//
// An undo that died or stopped while it moved files (undo_underway: killed, or its marks lost
// to a commit whose sync the disk refused) leaves rows done whose files are back: each one the
// undo's judge finds back, by the proof the undo asks (journal/keys.h prove_file), is rolled
// back (a file left under both names by a link and an unlink first loses its new name). Where
// no row then stands, the undo's end is made as the undo makes it (the empty folders the batch
// made removed) and the batch reads undone; else it reads partly undone.
#pragma once
#include <sqlite3.h>

#include <string_view>

#include "result.h"

namespace dravolint::journal {

// What an in-doubt row becomes, given where its file is now (the table above).
std::string_view settled_status(bool new_path_present, bool old_path_present);

// Settles every in_progress row of every batch in doubt (above), in one write transaction,
// what every undo that died or stopped left, and the notes of folders a dead undo was about to
// make (journal/folder_log.h). The caller holds the
// apply lock and is the first holder in its process, so no such batch or undo has a living
// writer.
Status settle_interrupted_batches(sqlite3* db);

}  // namespace dravolint::journal
