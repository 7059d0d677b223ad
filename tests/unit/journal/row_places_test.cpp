// How a row keeps its places: each folder's identity once in the journal, the rows naming it by
// number; and a journal whose rows kept whole identities carries them over as recorded.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "journal/keys.h"
#include "journal/place_codes.h"
#include "journal/rows.h"
#include "platform/folder_identity.h"
#include "platform/fs.h"
#include "support/journal_fixture.h"

namespace dravolint::journal {
namespace {

using namespace dravolint::testing;

std::size_t copies_in_file(const std::string& path, const std::string& text) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::size_t copies = 0;
  for (std::size_t at = bytes.find(text); at != std::string::npos; at = bytes.find(text, at + 1)) {
    ++copies;
  }
  return copies;
}

class RowPlaces : public JournalFixture {};

// Every row of a batch is in one folder or a few: the folder's identity is written a handful of
// times (its number, the batch's root, their indexes), not twice in each row and twice again in
// the places' indexes.
TEST_F(RowPlaces, AFoldersIdentityIsWrittenOnceHoweverManyRowsNameIt) {
  constexpr int kRows = 200;
  ASSERT_TRUE(platform::make_folders(at("Job A")).ok());
  std::vector<records::RenameItem> items;
  for (int i = 0; i < kRows; ++i) {
    write_file(at("Job A/old " + number(i) + ".dwg"), "x");
    items.push_back({at("Job A/old " + number(i) + ".dwg"), "A-" + number(i) + ".dwg"});
  }
  ASSERT_EQ(rename(items).applied, static_cast<std::size_t>(kRows));
  auto folder = platform::open_folder(at("Job A"));
  ASSERT_TRUE(folder.ok());
  const std::string identity = platform::identity_text(platform::folder_identity(*folder));
  // Everything in the database file, none of it left in the log.
  query_rows(journal(), "PRAGMA wal_checkpoint(TRUNCATE)");
  EXPECT_LT(copies_in_file(journal(), identity), 10u);
  // And the rows still name where their files are.
  EXPECT_EQ(
      query_rows(journal(), "SELECT count(*) FROM renames WHERE " + place_of_column("new_place") +
                                " = '" + identity + "/A-0007.dwg'"),
      std::vector<std::string>{"1"});
  // Each row keeps its file's identity whole, as stored, the time the batch was planned
  // included: an earlier version opening this journal reads each row's proof, never a row it
  // cannot parse, which it would take for one that kept nothing.
  const auto file_ids =
      query_rows(journal(), "SELECT file_id FROM renames WHERE id IN (1, 2) ORDER BY id");
  ASSERT_EQ(file_ids.size(), 2u);
  for (const std::string& file_id : file_ids) {
    const auto recorded = parse_file_id(file_id);
    ASSERT_TRUE(recorded && recorded->planned_ns) << file_id;
  }
}

// A journal whose rows kept their places whole (old_at, new_at): each row keeps the place it
// recorded, a folder long gone included (never a stand-in by path), a refused row stays without
// one, a later batch's claim on a place is found as before, and the indexes of the whole places
// go.
TEST(OpenChangelog, CarriesOverThePlacesAnEarlierJournalRecordedWhole) {
  TempDir dir;
  const std::string path = dir / "changelog.sqlite";
  ASSERT_TRUE(open_changelog(path).ok());
  const std::string gone = "u0123456789abcdef0123456789abcdef:5:6";
  {
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
    Db old(raw);
    // The journal as the earlier form left it.
    ASSERT_TRUE(exec_sql(old.get(),
                         ("DROP INDEX renames_old_place; DROP INDEX renames_new_place;"
                          "ALTER TABLE renames DROP COLUMN old_place;"
                          "ALTER TABLE renames DROP COLUMN new_place; DROP TABLE folders;"
                          "CREATE INDEX renames_old_at ON renames(old_at);"
                          "CREATE INDEX renames_new_at ON renames(new_at);"
                          "INSERT INTO batches(id, root, created_at, status) VALUES"
                          "(1, '/gone', 1, 'applied'), (2, '/elsewhere', 2, 'applied');"
                          "INSERT INTO renames(batch_id, old_path, new_path, size, status, old_at, "
                          "new_at) VALUES"
                          "(1, '/gone/a.dwg', '/gone/A-1.dwg', 1, 'done', '" +
                          gone + "/a.dwg', '" + gone +
                          "/A-1.dwg'),"
                          "(1, '/gone/b.dwg', '/gone/b/c.dwg', 1, 'failed', '', ''),"
                          "(2, '/elsewhere/A-1.dwg', '/elsewhere/A-2.dwg', 1, 'done', '" +
                          gone + "/A-1.dwg', '" + gone + "/A-2.dwg');")
                             .c_str())
                    .ok());
  }
  auto db = open_changelog(path);
  ASSERT_TRUE(db.ok()) << db.error().text;
  EXPECT_EQ(query_rows(path, "SELECT batch_id, status, " + place_of_column("old_place") + ", " +
                                 place_of_column("new_place") + " FROM renames ORDER BY id"),
            (std::vector<std::string>{
                "1|done|" + gone + "/a.dwg|" + gone + "/A-1.dwg",
                "1|failed||",
                "2|done|" + gone + "/A-1.dwg|" + gone + "/A-2.dwg",
            }));
  auto rows = read_undo_rows(raw_db(*db), 1);
  ASSERT_TRUE(rows.ok()) << rows.error().text;
  ASSERT_EQ(rows->size(), 1u);
  EXPECT_EQ(rows->front().later_batch, 2);
  EXPECT_EQ(query_rows(path, "SELECT name FROM sqlite_master WHERE name LIKE 'renames%at'"),
            std::vector<std::string>{});
}

}  // namespace
}  // namespace dravolint::journal
