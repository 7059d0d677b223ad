// A journal that cannot be written or cannot be read: History still reads from a data folder
// the system refuses to write in, and a damaged journal is named with its path, set aside
// whole (never removed) and said so, and a new journal starts in its place.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "journal/history.h"
#include "support/journal_fixture.h"
#include "support/read_only_folder.h"

namespace dravolint::journal {
namespace {

using namespace dravolint::testing;

using ReadOnlyDataFolder = JournalFixture;

// Opening for writing needs the log and its index beside the journal, which a folder the
// system refuses to write in cannot take: each read opens the journal read-only instead.
TEST_F(ReadOnlyDataFolder, HistoryListsSearchesAndPreviewsTheUndo) {
  build_tree(tree_.path(), {"a.dwg", "b.dwg"});
  const std::int64_t id = rename({{at("a.dwg"), "A-1.dwg"}, {at("b.dwg"), "B-1.dwg"}}).batch_id;
  auto listed = query_batches(journal());
  ASSERT_TRUE(listed.ok()) << listed.error().text;
  auto found = search_history(journal(), records::SearchFilters{}, kHistorySearchCap);
  ASSERT_TRUE(found.ok()) << found.error().text;
  auto preview = preview_undo(journal(), id, kHistorySearchCap);
  ASSERT_TRUE(preview.ok()) << preview.error().text;
  const auto data_before = list_tree(data_.path());

  ReadOnlyFolder read_only(data_.path());
  auto listed_ro = query_batches(journal());
  ASSERT_TRUE(listed_ro.ok()) << listed_ro.error().text;
  EXPECT_EQ(listed_ro.value(), listed.value());
  auto found_ro = search_history(journal(), records::SearchFilters{}, kHistorySearchCap);
  ASSERT_TRUE(found_ro.ok()) << found_ro.error().text;
  EXPECT_EQ(found_ro.value(), found.value());
  auto preview_ro = preview_undo(journal(), id, kHistorySearchCap);
  ASSERT_TRUE(preview_ro.ok()) << preview_ro.error().text;
  EXPECT_EQ(preview_ro.value(), preview.value());
  EXPECT_EQ(list_tree(data_.path()), data_before);
}

struct Damage {
  std::string name;
  std::string engine;  // what the database engine says of it
  bool by_apply;       // met by an apply, else by a read of History
};

class DamagedJournal : public JournalFixture, public ::testing::WithParamInterface<Damage> {
 protected:
  // The journal's bytes made damaged as `name` says; returns them.
  std::string damage(const std::string& name) {
    if (name.starts_with("not_a_database")) {
      write_file(journal(), std::string(4096, 'x'));
      write_file(journal() + "-wal", "log");
      return read_file(journal());
    }
    // A real journal whose first page, past its header, is overwritten: the schema is lost.
    build_tree(tree_.path(), {"old.dwg"});
    rename({{at("old.dwg"), "OLD-1.dwg"}});
    std::string bytes = read_file(journal());
    EXPECT_GT(bytes.size(), 8192u);
    for (std::size_t i = 100; i < 8192; ++i) bytes[i] = '\xff';
    write_file(journal(), bytes);
    return bytes;
  }
};

TEST_P(DamagedJournal, IsNamedSetAsideWholeAndANewOneStarts) {
  const Damage& c = GetParam();
  const std::string bytes = damage(c.name);
  build_tree(tree_.path(), {"a.dwg"});

  const Error refused = c.by_apply
                            ? apply_rename_items(journal(), {{at("a.dwg"), "A-1.dwg"}}).error()
                            : query_batches(journal()).error();
  EXPECT_EQ(refused.text, "The change journal " + journal() + " is damaged and can't be read (" +
                              c.engine + "), so it was set aside as " + journal() +
                              ".corrupt and a new, empty journal starts in its place: the "
                              "batches it held can no longer be undone from History. The file "
                              "is kept so it can be repaired or sent to support.");
  EXPECT_EQ(read_file(journal() + ".corrupt"), bytes);
  if (c.name.starts_with("not_a_database")) {
    // The log goes with its journal: one left behind would be read into the new journal.
    EXPECT_EQ(read_file(journal() + ".corrupt-wal"), "log");
    EXPECT_FALSE(platform::is_present(journal() + "-wal"));
  }
  EXPECT_TRUE(platform::is_present(at("a.dwg")));  // nothing moved on a journal set aside

  auto listed = query_batches(journal());
  ASSERT_TRUE(listed.ok()) << listed.error().text;
  EXPECT_TRUE(listed->empty());
  EXPECT_EQ(rename({{at("a.dwg"), "A-1.dwg"}}).applied, 1u);
  EXPECT_EQ(read_file(journal() + ".corrupt"), bytes);
}

INSTANTIATE_TEST_SUITE_P(
    Journal, DamagedJournal,
    ::testing::Values(Damage{"not_a_database", "file is not a database", false},
                      Damage{"not_a_database_met_by_an_apply", "file is not a database", true},
                      Damage{"malformed", "database disk image is malformed", false},
                      Damage{"malformed_met_by_an_apply", "database disk image is malformed",
                             true}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace dravolint::journal
