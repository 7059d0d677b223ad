/*
 * Tests open_changelog and create_batch on real SQLite files. Opening builds missing folders and
 * the whole schema in WAL mode, upgrades older layouts in place (adding kind and filling in row
 * places), and must succeed when eight processes open a new journal at once. A file standing where
 * the data folder should be gives a readable error. create_batch must write a planned batch of
 * pending rows in item order, or nothing at all. Results are read back through query_rows on its
 * own connection, mostly after the test's connection has been closed.
 */
#include "journal/journal.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "journal/place_codes.h"
#include "journal/sqlite.h"
#include "platform/folder_identity.h"
#include "platform/fs.h"
#include "support/journal_probe.h"
#include "support/temp_dir.h"

namespace dravolint::journal {
namespace {

using dravolint::testing::query_rows;
using dravolint::testing::TempDir;
using dravolint::testing::write_file;

// One "table.column:type:notnull" string per column of every table, ordered by table name and then
// column position. "notnull" is quoted because NOTNULL is an SQLite keyword. INTEGER PRIMARY KEY
// ids read 0 because they are declared without NOT NULL.
std::vector<std::string> schema_of(const std::string& path) {
  return query_rows(path,
                    "SELECT m.name || '.' || p.name || ':' || p.type || ':' || p.\"notnull\" "
                    "FROM sqlite_master m, pragma_table_info(m.name) p "
                    "WHERE m.type='table' ORDER BY m.name, p.cid");
}

TEST(OpenChangelog, CreatesMissingFoldersAndTheWholeSchema) {
  TempDir dir;
  const std::string path = dir / "data/deeper/changelog.sqlite";
  auto db = open_changelog(path);
  ASSERT_TRUE(db.ok()) << db.error().text;
  db = Error{"closed"};  // closes the connection
  EXPECT_EQ(schema_of(path), (std::vector<std::string>{
                                 "batches.id:INTEGER:0",
                                 "batches.root:TEXT:1",
                                 "batches.created_at:INTEGER:1",
                                 "batches.status:TEXT:1",
                                 "batches.kind:TEXT:1",
                                 "batches.root_id:TEXT:0",
                                 "batches.made_kept:INTEGER:1",
                                 "batches.undo_underway:INTEGER:1",
                                 "batches.planned_ns:INTEGER:0",
                                 "folder_owners.key:TEXT:0",
                                 "folder_owners.batch_id:INTEGER:1",
                                 "folders.id:INTEGER:0",
                                 "folders.identity:TEXT:1",
                                 "gone_dirs.key:TEXT:0",
                                 "gone_dirs.folder_id:TEXT:1",
                                 "made_dirs.id:INTEGER:0",
                                 "made_dirs.batch_id:INTEGER:1",
                                 "made_dirs.path:TEXT:1",
                                 "made_dirs.key:TEXT:1",
                                 "made_dirs.folder_id:TEXT:0",
                                 "made_dirs.at:TEXT:0",
                                 "made_dirs.taken_over:INTEGER:1",
                                 "pruned_dirs.id:INTEGER:0",
                                 "pruned_dirs.batch_id:INTEGER:1",
                                 "pruned_dirs.path:TEXT:1",
                                 "pruned_dirs.owner:INTEGER:0",
                                 "pruned_dirs.folder_id:TEXT:0",
                                 "pruned_dirs.made_again:INTEGER:1",
                                 "pruned_dirs.at:TEXT:0",
                                 "renames.id:INTEGER:0",
                                 "renames.batch_id:INTEGER:1",
                                 "renames.old_path:TEXT:1",
                                 "renames.new_path:TEXT:1",
                                 "renames.size:INTEGER:1",
                                 "renames.status:TEXT:1",
                                 "renames.old_key:TEXT:0",
                                 "renames.new_key:TEXT:0",
                                 "renames.old_at:TEXT:0",
                                 "renames.new_at:TEXT:0",
                                 "renames.reason:TEXT:0",
                                 "renames.file_id:TEXT:0",
                                 "renames.old_place:TEXT:0",
                                 "renames.new_place:TEXT:0",
                             }));
  // WAL mode is stored in the file itself, so a fresh connection reports it.
  EXPECT_EQ(query_rows(path, "PRAGMA journal_mode"), std::vector<std::string>{"wal"});
}

// The old layout has batches without kind; the upgrade adds the column and fills existing rows
// with rename.
TEST(OpenChangelog, UpgradesAJournalWithoutKindAndKeepsItsBatches) {
  TempDir dir;
  const std::string path = dir / "changelog.sqlite";
  {
    sqlite3* raw = nullptr;
    // The old layout is built with raw SQL outside open_changelog, and the connection is wrapped
    // in Db so it closes when the block ends.
    ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
    Db old(raw);
    ASSERT_TRUE(exec_sql(old.get(),
                         "CREATE TABLE batches (id INTEGER PRIMARY KEY, root TEXT NOT NULL, "
                         "created_at INTEGER NOT NULL, status TEXT NOT NULL);"
                         "INSERT INTO batches(root, created_at, status) "
                         "VALUES('/old/root', 1700000000, 'applied');")
                    .ok());
  }
  ASSERT_TRUE(open_changelog(path).ok());
  EXPECT_EQ(query_rows(path, "SELECT id, root, created_at, status, kind FROM batches"),
            std::vector<std::string>{"1|/old/root|1700000000|applied|rename"});
  // A second open finds the column and changes nothing.
  const auto before = schema_of(path);
  ASSERT_TRUE(open_changelog(path).ok());
  EXPECT_EQ(schema_of(path), before);
  EXPECT_EQ(query_rows(path, "SELECT count(*) FROM batches"), std::vector<std::string>{"1"});
}

// A journal from before folders' identities were kept: its rows get the identity of the
// folder their paths name where it stands (however the path spelled it), and a stand-in by
// path where it does not, so an undo still finds a later batch's claim on them. A row an older
// copy of the program writes after the upgrade gets its places at the next open.
TEST(OpenChangelog, GivesTheRowsOfAnOlderJournalTheirPlaces) {
  TempDir dir;
  const std::string path = dir / "changelog.sqlite";
  const std::string job = dir / "job";
  ASSERT_TRUE(platform::make_folders(job + "/sub").ok());
  // The first row's paths reach the job folder through "/./" and "/sub/../", and the second row's
  // paths name a folder that does not exist.
  const std::string insert_rows =
      "INSERT INTO renames(batch_id, old_path, new_path, size, status) VALUES"
      "(1, '" +
      job + "/./a.dwg', '" + job +
      "/sub/../A-1.dwg', 1, 'done'),"
      "(1, '/gone/b.dwg', '/gone/B-1.dwg', 1, 'done');";
  {
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
    Db old(raw);
    ASSERT_TRUE(
        exec_sql(old.get(),
                 ("CREATE TABLE batches (id INTEGER PRIMARY KEY, root TEXT NOT NULL, "
                  "created_at INTEGER NOT NULL, status TEXT NOT NULL, kind TEXT NOT NULL "
                  "DEFAULT 'rename', root_id TEXT);"
                  "CREATE TABLE renames (id INTEGER PRIMARY KEY, batch_id INTEGER NOT "
                  "NULL, old_path TEXT NOT NULL, new_path TEXT NOT NULL, size INTEGER NOT "
                  "NULL, status TEXT NOT NULL);"
                  "INSERT INTO batches(root, created_at, status) VALUES('/j', 1, 'applied');" +
                  insert_rows)
                     .c_str())
            .ok());
  }
  auto opened = platform::open_folder(job);
  ASSERT_TRUE(opened.ok());
  const std::string job_id = platform::identity_text(platform::folder_identity(*opened));
  // Rows under the job folder get its identity plus the file name, however the path reached it.
  // Rows under the missing folder get a place built from their path. made_kept reads 0.
  const std::vector<std::string> expected{
      job_id + "/a.dwg|" + job_id + "/A-1.dwg|0",
      "p:\x1fgone/b.dwg|p:\x1fgone/B-1.dwg|0",
  };
  auto shown = [&] {
    // One result row per rename, since the journal holds a single batch; the places are read
    // through the SQL that place_of_column gives.
    auto rows =
        query_rows(path, "SELECT " + place_of_column("old_place") + ", " +
                             place_of_column("new_place") + ", made_kept FROM renames, batches");
    return rows;
  };
  ASSERT_TRUE(open_changelog(path).ok());
  EXPECT_EQ(shown(), expected);

  // An older copy writes the same rows again after the upgrade, without places.
  {
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
    Db old(raw);
    // The rows are rewritten without places, and the next open must give them the same places as
    // before.
    ASSERT_TRUE(exec_sql(old.get(), ("DELETE FROM renames;" + insert_rows).c_str()).ok());
  }
  ASSERT_TRUE(open_changelog(path).ok());
  EXPECT_EQ(shown(), expected);
}

// The first use of a journal is often several processes at once (the window and a few
// dravolint-invoke calls). Each must find the schema whole, and none may fail on a column
// another has just added.
TEST(OpenChangelog, EightProcessesOpeningANewJournalAtOnceAllSucceed) {
  constexpr int kRounds = 10;
  constexpr int kProcesses = 8;
  for (int round = 0; round < kRounds; ++round) {
    TempDir dir;
    const std::string path = dir / "changelog.sqlite";
    // The pipe is a starting gate. Each child blocks in read until every copy of the write end is
    // closed, which happens when the parent closes its own after forking them all.
    int start[2];
    ASSERT_EQ(::pipe(start), 0);
    std::vector<pid_t> children;
    for (int i = 0; i < kProcesses; ++i) {
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        ::close(start[1]);
        char go;
        (void)::read(start[0], &go, 1);  // returns when the parent closes its end: all at once
        auto changelog = open_changelog(path);
        if (!changelog.ok()) {
          std::fprintf(stderr, "open: %s\n", changelog.error().text.c_str());
          ::_exit(1);
        }
        auto listed = query_batches(path);
        if (!listed.ok()) {
          std::fprintf(stderr, "list: %s\n", listed.error().text.c_str());
          ::_exit(1);
        }
        ::_exit(0);
      }
      children.push_back(child);
    }
    ::close(start[0]);
    ::close(start[1]);
    for (pid_t child : children) {
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "round " << round;
    }
    // After each round, batches must hold the kind column exactly once.
    EXPECT_EQ(
        query_rows(path, "SELECT count(*) FROM pragma_table_info('batches') WHERE name='kind'"),
        std::vector<std::string>{"1"});
  }
}

TEST(OpenChangelog, AFileInPlaceOfTheDataFolderIsReported) {
  TempDir dir;
  // A plain file named data blocks creating the folder the journal needs, so the open fails with
  // the OS error text.
  write_file(dir / "data", "not a folder");
  auto db = open_changelog(dir / "data/changelog.sqlite");
  ASSERT_FALSE(db.ok());
  EXPECT_EQ(db.error().text, "create data dir: Not a directory (os error 20)");
}

TEST(CreateBatch, WritesOnePlannedBatchWithPendingRowsInItemOrder) {
  TempDir dir;
  const std::string path = dir / "changelog.sqlite";
  auto db = open_changelog(path);
  ASSERT_TRUE(db.ok());
  // The rows are kept in item order, not sorted by path, and a size of 0 is accepted.
  const std::vector<PlannedRename> items = {{"/p/c.dwg", "/p/C-1.dwg", 30},
                                            {"/p/a.dwg", "/p/A-1.dwg", 10},
                                            {"/p/b.dwg", "/p/B-1.dwg", 0}};
  auto id = create_batch(*db, kKindReorg, "/p", items);
  ASSERT_TRUE(id.ok()) << id.error().text;
  // The first batch in a new journal gets id 1.
  EXPECT_EQ(id.value(), 1);
  db = Error{"closed"};  // closes the connection
  EXPECT_EQ(query_rows(path, "SELECT id, root, status, kind FROM batches"),
            std::vector<std::string>{"1|/p|planned|reorg"});
  EXPECT_EQ(query_rows(path,
                       "SELECT batch_id, old_path, new_path, size, status FROM renames "
                       "ORDER BY id"),
            (std::vector<std::string>{"1|/p/c.dwg|/p/C-1.dwg|30|pending",
                                      "1|/p/a.dwg|/p/A-1.dwg|10|pending",
                                      "1|/p/b.dwg|/p/B-1.dwg|0|pending"}));
  const auto created = query_rows(path, "SELECT created_at FROM batches");
  const std::int64_t now = unix_seconds_now();
  // created_at is set by create_batch from the clock and must lie within five seconds of now.
  EXPECT_LE(now - std::stoll(created.front()), 5);
}

TEST(CreateBatch, AFailingRowLeavesNoTraceOfTheBatch) {
  TempDir dir;
  const std::string path = dir / "changelog.sqlite";
  auto db = open_changelog(path);
  ASSERT_TRUE(db.ok());
  // The trigger aborts the third row's insert with its own message, after the batch row and two
  // rows have gone in.
  ASSERT_TRUE(
      exec_sql(raw_db(*db),
               "CREATE TRIGGER refuse_third BEFORE INSERT ON renames "
               "WHEN NEW.old_path='/p/3.dwg' BEGIN SELECT RAISE(ABORT, 'row refused'); END;")
          .ok());
  auto id = create_batch(
      *db, kKindRename, "/p",
      {{"/p/1.dwg", "/p/a.dwg", 1}, {"/p/2.dwg", "/p/b.dwg", 1}, {"/p/3.dwg", "/p/c.dwg", 1}});
  ASSERT_FALSE(id.ok());
  // The trigger's message comes back as the error text, and the batch and both earlier rows are
  // rolled back.
  EXPECT_EQ(id.error().text, "row refused");
  // Autocommit back at 1 shows the connection is not left inside an open transaction.
  EXPECT_EQ(sqlite3_get_autocommit(raw_db(*db)), 1) << "the transaction must be closed";
  db = Error{"closed"};  // closes the connection
  EXPECT_EQ(query_rows(path, "SELECT count(*) FROM batches"), std::vector<std::string>{"0"});
  EXPECT_EQ(query_rows(path, "SELECT count(*) FROM renames"), std::vector<std::string>{"0"});
}

}  // namespace
}  // namespace dravolint::journal
