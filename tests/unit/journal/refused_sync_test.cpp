// An undo whose journal stops taking its marks once every file is back (the disk refuses a sync,
// or a write, of the commit that marks them): History must not go on offering to put back
// files that are back. The next opener that can write settles the marks by what the disk
// shows, by the proof the undo itself asks, and makes the undo's end (the folders the batch
// made go), so the batch reads undone without a second undo; one still reading it while the
// journal's writer holds it sees it partly undone.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/process_lock.h"
#include "support/journal_fixture.h"

namespace dravolint::journal {
namespace {

using namespace dravolint::testing;

// A layer in front of SQLite's own file system layer, made the default in a forked child
// before the journal is opened: once armed, every sync (or every write) of the journal's files
// fails as a disk in trouble fails it.
namespace refusing {

enum class Refuse { nothing, syncs, writes };

sqlite3_vfs* real_vfs = nullptr;
sqlite3_vfs shim_vfs;
sqlite3_io_methods shim_methods;
Refuse refusing = Refuse::nothing;

struct ShimFile {
  sqlite3_file base;
  sqlite3_file* real;  // the real layer's file, right after this struct
};
sqlite3_file* real_of(sqlite3_file* f) {
  return reinterpret_cast<ShimFile*>(f)->real;
}

int shim_open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* out) {
  auto* shim = reinterpret_cast<ShimFile*>(file);
  shim->real = reinterpret_cast<sqlite3_file*>(shim + 1);
  shim->base.pMethods = nullptr;
  const int rc = real_vfs->xOpen(real_vfs, name, shim->real, flags, out);
  if (shim->real->pMethods == nullptr) return rc;
  const sqlite3_io_methods& m = *shim->real->pMethods;
  shim_methods.iVersion = m.iVersion;
  shim_methods.xClose = [](sqlite3_file* f) { return real_of(f)->pMethods->xClose(real_of(f)); };
  shim_methods.xRead = [](sqlite3_file* f, void* d, int n, sqlite3_int64 o) {
    return real_of(f)->pMethods->xRead(real_of(f), d, n, o);
  };
  shim_methods.xWrite = [](sqlite3_file* f, const void* d, int n, sqlite3_int64 o) {
    if (refusing == Refuse::writes) return SQLITE_FULL;
    return real_of(f)->pMethods->xWrite(real_of(f), d, n, o);
  };
  shim_methods.xTruncate = [](sqlite3_file* f, sqlite3_int64 size) {
    return real_of(f)->pMethods->xTruncate(real_of(f), size);
  };
  shim_methods.xSync = [](sqlite3_file* f, int flags) {
    if (refusing == Refuse::syncs) return SQLITE_IOERR_FSYNC;
    return real_of(f)->pMethods->xSync(real_of(f), flags);
  };
  shim_methods.xFileSize = [](sqlite3_file* f, sqlite3_int64* size) {
    return real_of(f)->pMethods->xFileSize(real_of(f), size);
  };
  shim_methods.xLock = [](sqlite3_file* f, int lock) {
    return real_of(f)->pMethods->xLock(real_of(f), lock);
  };
  shim_methods.xUnlock = [](sqlite3_file* f, int lock) {
    return real_of(f)->pMethods->xUnlock(real_of(f), lock);
  };
  shim_methods.xCheckReservedLock = [](sqlite3_file* f, int* out) {
    return real_of(f)->pMethods->xCheckReservedLock(real_of(f), out);
  };
  shim_methods.xFileControl = [](sqlite3_file* f, int op, void* arg) {
    return real_of(f)->pMethods->xFileControl(real_of(f), op, arg);
  };
  shim_methods.xSectorSize = [](sqlite3_file* f) {
    return real_of(f)->pMethods->xSectorSize(real_of(f));
  };
  shim_methods.xDeviceCharacteristics = [](sqlite3_file* f) {
    return real_of(f)->pMethods->xDeviceCharacteristics(real_of(f));
  };
  shim_methods.xShmMap = [](sqlite3_file* f, int page, int size, int extend, void volatile** p) {
    return real_of(f)->pMethods->xShmMap(real_of(f), page, size, extend, p);
  };
  shim_methods.xShmLock = [](sqlite3_file* f, int offset, int n, int flags) {
    return real_of(f)->pMethods->xShmLock(real_of(f), offset, n, flags);
  };
  shim_methods.xShmBarrier = [](sqlite3_file* f) { real_of(f)->pMethods->xShmBarrier(real_of(f)); };
  shim_methods.xShmUnmap = [](sqlite3_file* f, int remove) {
    return real_of(f)->pMethods->xShmUnmap(real_of(f), remove);
  };
  shim_methods.xFetch = [](sqlite3_file* f, sqlite3_int64 o, int n, void** p) {
    return real_of(f)->pMethods->xFetch(real_of(f), o, n, p);
  };
  shim_methods.xUnfetch = [](sqlite3_file* f, sqlite3_int64 o, void* p) {
    return real_of(f)->pMethods->xUnfetch(real_of(f), o, p);
  };
  shim->base.pMethods = &shim_methods;
  return rc;
}

// In a forked child only: the layer becomes the default, refusing nothing yet.
void install() {
  real_vfs = sqlite3_vfs_find(nullptr);
  shim_vfs = *real_vfs;
  shim_vfs.zName = "dravolint-refusing";
  shim_vfs.szOsFile = static_cast<int>(sizeof(ShimFile)) + real_vfs->szOsFile;
  shim_vfs.xOpen = shim_open;
  shim_vfs.pNext = nullptr;
  sqlite3_vfs_register(&shim_vfs, 1);
}

}  // namespace refusing

using refusing::Refuse;

struct RefusedCase {
  std::string name;
  std::string_view kind;  // a rename batch, or a move batch that made folders
  Refuse refuse;
  // A file put back is replaced, after the undo stopped, by another saved under its old name:
  // not the batch's file, so its row still stands.
  bool one_replaced;
};

const RefusedCase kRefusedCases[] = {
    {"rename_sync_refused", kKindRename, Refuse::syncs, false},
    {"move_sync_refused", kKindReorg, Refuse::syncs, false},
    {"move_write_refused", kKindReorg, Refuse::writes, false},
    {"move_one_file_replaced_since", kKindReorg, Refuse::writes, true},
};

constexpr int kFiles = 6;

using RefusedUndoMarks = JournalCases<RefusedCase>;

TEST_P(RefusedUndoMarks, AreSettledByTheNextWriterWithoutASecondUndo) {
  const RefusedCase& c = GetParam();
  std::vector<records::RenameItem> renames;
  std::vector<records::MoveItem> moves;
  for (int i = 1; i <= kFiles; ++i) {
    const std::string name = "plan " + number(i) + ".DWG";
    write_file(at(name), "file " + number(i));
    renames.push_back({at(name), "A-" + number(i) + ".dwg"});
    moves.push_back(
        {at(name), at("Sheets/G" + std::to_string(i % 2) + "/A-" + number(i) + ".dwg")});
  }
  const auto before = list_tree(tree_.path());
  const records::ApplyResult applied = c.kind == kKindRename ? rename(renames) : move(moves);
  ASSERT_EQ(applied.applied, static_cast<std::uint64_t>(kFiles));

  // The undo, in a child whose journal refuses from the first file put back on: every file goes
  // back, and then its marks cannot be committed.
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    refusing::install();
    auto undone = undo_batch(journal(), applied.batch_id, [&](UndoStep step, std::int64_t) {
      if (step == UndoStep::after_move) refusing::refusing = c.refuse;
    });
    const std::string stopped = "Put back " + std::to_string(kFiles) + " of " +
                                std::to_string(kFiles) + " files, then stopped.";
    ::_exit(!undone.ok() && undone.error().text.starts_with(stopped) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << "the undo did not stop after putting every file back: " << status;
  std::int64_t standing = 0;
  if (c.one_replaced) {
    ASSERT_EQ(std::remove(at("plan 0001.DWG").c_str()), 0);
    write_file(at("plan 0001.DWG"), "file 0001");
    standing = 1;
  }

  {
    // While a writer holds the journal, a reader settles nothing: the batch reads partly
    // undone, never as one whose changes all stand.
    auto writer = platform::ProcessLock::take(journal() + ".lock", std::chrono::seconds(0), {});
    ASSERT_TRUE(writer.ok() && writer->has_value());
    auto held = query_batches(journal());
    ASSERT_TRUE(held.ok()) << held.error().text;
    EXPECT_EQ(held->front().status, "partial");
  }
  auto listed = query_batches(journal());
  ASSERT_TRUE(listed.ok()) << listed.error().text;
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ(listed->front().status, standing == 0 ? "rolledback" : "partial");
  EXPECT_EQ(listed->front().done, standing);
  EXPECT_EQ(listed->front().undone, kFiles - standing);
  auto preview = preview_undo(journal(), applied.batch_id, kHistorySearchCap);
  ASSERT_TRUE(preview.ok()) << preview.error().text;
  EXPECT_EQ(preview->total, standing);
  EXPECT_EQ(preview->restorable, 0);
  if (standing == 0) {
    // The undo's end is made too: the folders the batch made are gone.
    EXPECT_EQ(list_tree(tree_.path()), before);
  }
  // Undoing it again finds nothing left to put back.
  auto again = undo_batch(journal(), applied.batch_id);
  ASSERT_TRUE(again.ok()) << again.error().text;
  EXPECT_EQ(again->applied, 0u);
}
INSTANTIATE_TEST_SUITE_P(Journal, RefusedUndoMarks, ::testing::ValuesIn(kRefusedCases),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace dravolint::journal
