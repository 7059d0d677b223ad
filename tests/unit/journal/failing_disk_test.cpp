// The disk holding the change journal refuses a flush or a write part-way through an apply,
// for a reason SQLite reports only as "disk I/O error": a failing disk (EIO), or a full one
// whose error number is gone by the time SQLite tells it. The apply's words say how far it
// got in plain words about the disk, never the engine's bare message, and the batch can be
// undone. The disk is a stand-in for SQLite's own: a file system layer (VFS) wrapped around the
// default one, which fails every flush once armed.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cerrno>
#include <string>
#include <vector>

#include "support/journal_fixture.h"

namespace dravolint::journal {
namespace {

using namespace dravolint::testing;

// The default VFS with every file's flush failing while `armed`, as a disk that cannot keep
// what it was given does; `lost_errno` is what the VFS then says the system's error was.
struct FailingFlushes {
  static inline sqlite3_vfs* real = nullptr;
  static inline sqlite3_vfs vfs{};
  static inline sqlite3_io_methods methods{};
  static inline bool armed = false;
  static inline int lost_errno = 0;

  struct File {
    sqlite3_file base;
    sqlite3_file* inner() { return reinterpret_cast<sqlite3_file*>(this + 1); }
  };
  static sqlite3_file* inner(sqlite3_file* f) { return reinterpret_cast<File*>(f)->inner(); }

  static int open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* out) {
    auto* file = reinterpret_cast<File*>(f);
    file->base.pMethods = nullptr;
    const int rc = real->xOpen(real, name, file->inner(), flags, out);
    if (file->inner()->pMethods != nullptr) file->base.pMethods = &methods;
    return rc;
  }
  static int close(sqlite3_file* f) { return inner(f)->pMethods->xClose(inner(f)); }
  static int read(sqlite3_file* f, void* b, int n, sqlite3_int64 at) {
    return inner(f)->pMethods->xRead(inner(f), b, n, at);
  }
  static int write(sqlite3_file* f, const void* b, int n, sqlite3_int64 at) {
    return inner(f)->pMethods->xWrite(inner(f), b, n, at);
  }
  static int truncate(sqlite3_file* f, sqlite3_int64 n) {
    return inner(f)->pMethods->xTruncate(inner(f), n);
  }
  static int sync(sqlite3_file* f, int flags) {
    if (armed) {
      errno = lost_errno;
      return SQLITE_IOERR_FSYNC;
    }
    return inner(f)->pMethods->xSync(inner(f), flags);
  }
  static int size(sqlite3_file* f, sqlite3_int64* n) {
    return inner(f)->pMethods->xFileSize(inner(f), n);
  }
  static int lock(sqlite3_file* f, int l) { return inner(f)->pMethods->xLock(inner(f), l); }
  static int unlock(sqlite3_file* f, int l) { return inner(f)->pMethods->xUnlock(inner(f), l); }
  static int reserved(sqlite3_file* f, int* r) {
    return inner(f)->pMethods->xCheckReservedLock(inner(f), r);
  }
  static int control(sqlite3_file* f, int op, void* arg) {
    return inner(f)->pMethods->xFileControl(inner(f), op, arg);
  }
  static int sector(sqlite3_file* f) { return inner(f)->pMethods->xSectorSize(inner(f)); }
  static int traits(sqlite3_file* f) {
    return inner(f)->pMethods->xDeviceCharacteristics(inner(f));
  }
  static int shm_map(sqlite3_file* f, int page, int size, int extend, void volatile** out) {
    return inner(f)->pMethods->xShmMap(inner(f), page, size, extend, out);
  }
  static int shm_lock(sqlite3_file* f, int offset, int n, int flags) {
    return inner(f)->pMethods->xShmLock(inner(f), offset, n, flags);
  }
  static void shm_barrier(sqlite3_file* f) { inner(f)->pMethods->xShmBarrier(inner(f)); }
  static int shm_unmap(sqlite3_file* f, int remove) {
    return inner(f)->pMethods->xShmUnmap(inner(f), remove);
  }
  static int last_error(sqlite3_vfs*, int, char*) { return armed ? lost_errno : 0; }

  // Made the default VFS for the connections opened from here on.
  static void install() {
    if (real != nullptr) return;
    real = sqlite3_vfs_find(nullptr);
    vfs = *real;
    vfs.zName = "failing-flushes";
    vfs.szOsFile = static_cast<int>(sizeof(File)) + real->szOsFile;
    vfs.pAppData = nullptr;
    vfs.xOpen = open;
    vfs.xGetLastError = last_error;
    methods = {};
    methods.iVersion = 2;  // shared memory for the log, no memory-mapped reads
    methods.xClose = close;
    methods.xRead = read;
    methods.xWrite = write;
    methods.xTruncate = truncate;
    methods.xSync = sync;
    methods.xFileSize = size;
    methods.xLock = lock;
    methods.xUnlock = unlock;
    methods.xCheckReservedLock = reserved;
    methods.xFileControl = control;
    methods.xSectorSize = sector;
    methods.xDeviceCharacteristics = traits;
    methods.xShmMap = shm_map;
    methods.xShmLock = shm_lock;
    methods.xShmBarrier = shm_barrier;
    methods.xShmUnmap = shm_unmap;
    sqlite3_vfs_register(&vfs, 1);
  }
  static void remove() {
    armed = false;
    if (real == nullptr) return;
    sqlite3_vfs_unregister(&vfs);
    sqlite3_vfs_register(real, 1);
    real = nullptr;
  }
};

struct FailingDiskCase {
  std::string name;
  int lost_errno;  // what the system says the error was, when SQLite asks
};

class ApplyOnAFailingJournalDisk : public JournalFixture,
                                   public ::testing::WithParamInterface<FailingDiskCase> {
 protected:
  void SetUp() override { FailingFlushes::install(); }
  void TearDown() override { FailingFlushes::remove(); }
};

TEST_P(ApplyOnAFailingJournalDisk, SaysHowFarItGotInWordsAboutTheDisk) {
  constexpr int kFiles = 600;
  std::vector<PlannedRename> planned;
  for (int i = 1; i <= kFiles; ++i) {
    write_file(at("p" + number(i) + ".dwg"), "x");
    planned.push_back({at("p" + number(i) + ".dwg"), at("P-" + number(i) + ".dwg"), 0});
  }
  const auto before = list_tree(tree_.path());
  std::int64_t id = 0;
  std::string said;
  {
    auto db = open_changelog(journal());
    ASSERT_TRUE(db.ok()) << db.error().text;
    id = create_batch(*db, kKindRename, tree_.path(), planned).value();
    FailingFlushes::lost_errno = GetParam().lost_errno;
    std::vector<std::string> messages;
    auto counts = apply_batch(*db, id, false, messages, [](ApplyStep step, std::int64_t) {
      if (step == ApplyStep::after_chunk) FailingFlushes::armed = true;
    });
    ASSERT_FALSE(counts.ok());
    said = counts.error().text;
    FailingFlushes::armed = false;
  }
  static_assert(kRowsPerCommit == 512);
  EXPECT_EQ(said,
            "Renamed 512 of 600 files, then stopped. The disk holding Dravolint's change "
            "journal (" +
                data_.path() +
                ") could not save it: it may be full or failing. Free some space on it or "
                "check the disk, then try again (disk I/O error). The 512 renamed files "
                "can be put back: undo batch #" +
                std::to_string(id) + " in History.");
  auto undone = undo_batch(journal(), id);
  ASSERT_TRUE(undone.ok()) << undone.error().text;
  EXPECT_EQ(list_tree(tree_.path()), before);
}

INSTANTIATE_TEST_SUITE_P(Disks, ApplyOnAFailingJournalDisk,
                         ::testing::Values(FailingDiskCase{"Failing", EIO},
                                           FailingDiskCase{"FullButErrnoLost", 0}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace dravolint::journal
