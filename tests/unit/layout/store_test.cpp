// layouts.json: built-ins, the exact file form, the changes the commands make, damage and
// two writers at once.
#include "layout/store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "layout/layout.h"
#include "records/record_io.h"
#include "support/temp_dir.h"

namespace dravolint::layout {
namespace {

using dravolint::testing::read_file;
using dravolint::testing::TempDir;
using dravolint::testing::write_file;
using records::Layout;
using records::LayoutStore;
using records::Segment;

// Collects layout names in stored order, so tests can check both which layouts exist and where
// each one sits.
std::vector<std::string> names(const LayoutStore& store) {
  std::vector<std::string> out;
  for (const Layout& layout : store.layouts) out.push_back(layout.name);
  return out;
}

// Each test gets a fresh temporary directory with the store at app/layouts.json beneath it; the
// app folder is not made beforehand, so a save must succeed without it.
class Store : public ::testing::Test {
 protected:
  std::string path() const { return data_ / "app/layouts.json"; }
  // Saves one layout and returns the resulting store; a failure is recorded without stopping the
  // test, and an empty store comes back so later checks fail visibly instead of reading an absent
  // value.
  LayoutStore saved(const Layout& layout) {
    auto result = save_layout_in_store(path(), layout);
    EXPECT_TRUE(result.ok()) << result.error().text;
    return result.ok() ? result.value() : LayoutStore{};
  }
  TempDir data_;
};

// A layout whose name is not among the built-ins, so saving it appends rather than replaces.
const Layout kDrawings{
    "Drawings", {Segment::Literal{"Drawings"}, Segment::Field{"Discipline"}}, "Unsorted"};

TEST_F(Store, WritesTheIndentedFormThatReadsBack) {
  const LayoutStore store{
      "x", {file_type_layout(), Layout{"x", {Segment::Field{"F"}, Segment::Literal{"L"}}, "U"}}};
  ASSERT_TRUE(save_layout_store(path(), store).ok());
  EXPECT_EQ(read_file(path()), records::to_indented_json(store));
  EXPECT_EQ(load_layout_store(path()), store);
  struct stat st {};
  ASSERT_EQ(::stat(path().c_str(), &st), 0);
  // The 0777 mask drops the file-type bits and keeps only the permissions, which must allow the
  // owner alone to read and write.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// Loading with no file yields the built-ins, and loading on its own never creates the file.
TEST_F(Store, NoFileGivesTheBuiltinsAndWritesNothing) {
  EXPECT_EQ(load_layout_store(path()), builtin_layout_store());
  EXPECT_FALSE(std::filesystem::exists(path()));
}

// The built-ins hold two layouts, so the first save appends Drawings at index 2; saving it again
// under the same name replaces that entry in place, and each save makes the saved layout active.
TEST_F(Store, SavingReplacesInPlaceOrAppendsAndActivates) {
  saved(kDrawings);
  Layout changed = kDrawings;
  changed.fallback = "Loose";
  const LayoutStore replaced = saved(changed);
  EXPECT_EQ(names(replaced),
            (std::vector<std::string>{"By file type", "By discipline, then project (example)",
                                      "Drawings"}));
  EXPECT_EQ(replaced.layouts[2].fallback, "Loose");
  EXPECT_EQ(replaced.active, "Drawings");
  // Switching away first shows that saving an existing name makes it active again.
  ASSERT_TRUE(set_active_layout_in_store(path(), "By file type").ok());
  const LayoutStore again = saved(changed);
  EXPECT_EQ(names(again).size(), 3u) << "the same name is replaced, not added";
  EXPECT_EQ(again.active, "Drawings");
  EXPECT_EQ(load_layout_store(path()), again);
}

// A name of only spaces counts as missing; the check runs before any write, so the file is never
// created.
TEST_F(Store, AnInvalidLayoutTouchesNothing) {
  auto result = save_layout_in_store(path(), Layout{"  ", {Segment::Ext{}}, "U"});
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().text, "a layout needs a name");
  EXPECT_FALSE(std::filesystem::exists(path()));
}

// After the first delete the example layout is active; deleting it too leaves the file-type layout
// alone and active, and that store is both returned and written.
TEST_F(Store, DeletingTheLastLayoutBringsBackFileType) {
  auto first = delete_layout_from_store(path(), "By file type");
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(first->active, "By discipline, then project (example)");
  auto last = delete_layout_from_store(path(), "By discipline, then project (example)");
  ASSERT_TRUE(last.ok());
  EXPECT_EQ(last.value(), (LayoutStore{"By file type", {file_type_layout()}}));
  EXPECT_EQ(load_layout_store(path()), last.value());
}

TEST_F(Store, DeletingKeepsAnotherActiveAndWritesEvenWhenNothingMatched) {
  saved(kDrawings);
  // Deleting a layout that is not active leaves Drawings active.
  auto deleted = delete_layout_from_store(path(), "By file type");
  ASSERT_TRUE(deleted.ok());
  EXPECT_EQ(deleted->active, "Drawings");
  ::unlink(path().c_str());
  // With the file removed the store starts from the built-ins, and a name that matches nothing
  // still writes them out.
  auto unknown = delete_layout_from_store(path(), "nothing by this name");
  ASSERT_TRUE(unknown.ok());
  EXPECT_EQ(unknown.value(), builtin_layout_store());
  EXPECT_EQ(load_layout_store(path()), builtin_layout_store()) << "written all the same";
  EXPECT_TRUE(std::filesystem::exists(path()));
}

TEST_F(Store, AnUnknownActiveNameWritesNothing) {
  saved(kDrawings);
  const std::string before = read_file(path());
  // A name that differs only in case is unknown, so the store comes back as it was and the bytes
  // on disk stay the same.
  auto result = set_active_layout_in_store(path(), "drawings");  // names compare exactly
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result->active, "Drawings");
  EXPECT_EQ(read_file(path()), before);
  ::unlink(path().c_str());
  // With no file, an unknown name neither fails nor creates one.
  ASSERT_TRUE(set_active_layout_in_store(path(), "nope").ok());
  EXPECT_FALSE(std::filesystem::exists(path()));
}

// An empty list is read as the built-ins but is not counted as damage, so no .corrupt copy
// appears.
TEST_F(Store, AnEmptyListIsTheBuiltinsWithoutACopy) {
  write_file(path(), R"({"active":"x","layouts":[]})");
  EXPECT_EQ(load_layout_store(path()), builtin_layout_store());
  EXPECT_FALSE(std::filesystem::exists(path() + ".corrupt"));
}

struct DamageCase {
  std::string name;
  std::string bytes;
};

// A truncated value, an object without the members, trailing text after a valid object, and an
// invalid UTF-8 byte inside a string.
const DamageCase kDamage[] = {
    {"not_json", "{\"active\":"},
    {"empty_object", "{}"},
    {"trailing_text", R"({"active":"a","layouts":[]} x)"},
    {"not_utf8", "{\"active\":\"\xff\",\"layouts\":[]}"},
};

class DamagedStore : public Store, public ::testing::WithParamInterface<DamageCase> {};

// The damaged bytes move to the first free name: .corrupt is taken, so they land in .corrupt.2;
// the next save then starts from the two built-ins and ends with three.
TEST_P(DamagedStore, IsSetAsideNeverOverAnEarlierCopy) {
  write_file(path() + ".corrupt", "an earlier copy");
  write_file(path(), GetParam().bytes);
  EXPECT_EQ(load_layout_store(path()), builtin_layout_store());
  EXPECT_EQ(read_file(path() + ".corrupt"), "an earlier copy");
  EXPECT_EQ(read_file(path() + ".corrupt.2"), GetParam().bytes);
  const LayoutStore after = saved(kDrawings);
  EXPECT_EQ(names(after).size(), 3u) << "the change starts from the built-ins";
}

INSTANTIATE_TEST_SUITE_P(Layout, DamagedStore, ::testing::ValuesIn(kDamage),
                         [](const auto& i) { return i.param.name; });

TEST_F(Store, AFifoOrAFolderInItsPlaceNeitherHangsNorIsLost) {
  std::filesystem::create_directories(data_ / "app");
  // Opening a FIFO for reading blocks until a writer appears, so load must treat it as absent and
  // fall back to the built-ins; save then puts a regular file in its place.
  ASSERT_EQ(::mkfifo(path().c_str(), 0600), 0);
  EXPECT_EQ(load_layout_store(path()), builtin_layout_store());
  EXPECT_EQ(saved(kDrawings).active, "Drawings");
  EXPECT_EQ(load_layout_store(path()).active, "Drawings");

  ASSERT_EQ(::unlink(path().c_str()), 0);
  // A folder in the file's place is moved aside by save; the loop finds it under whatever name it
  // got by its inside child.
  std::filesystem::create_directories(path() + "/inside");
  EXPECT_EQ(saved(kDrawings).active, "Drawings");
  bool kept = false;
  for (const auto& entry : std::filesystem::directory_iterator(data_ / "app"))
    kept = kept || std::filesystem::exists(entry.path() / "inside");
  EXPECT_TRUE(kept) << "the folder was moved aside, not removed";
}

// Four children each save fifteen distinct names at once; every save reads, changes and writes the
// whole file, so a lost update would drop names. Expected count: 2 built-ins plus 4 × 15 = 62.
TEST_F(Store, TwoProcessesSavingAtOnceLoseNothing) {
  constexpr int kProcesses = 4;
  constexpr int kEach = 15;
  std::vector<pid_t> children;
  for (int p = 0; p < kProcesses; ++p) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit, which skips exit handlers and the flushing of buffers copied
    // from the parent.
    if (child == 0) {
      bool all = true;
      for (int i = 0; i < kEach; ++i) {
        const std::string name = "p" + std::to_string(p) + "-" + std::to_string(i);
        // The save comes before && all, so it still runs after an earlier failure.
        all = save_layout_in_store(path(), Layout{name, {Segment::Ext{}}, "U"}).ok() && all;
      }
      ::_exit(all ? 0 : 1);
    }
    children.push_back(child);
  }
  for (const pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(load_layout_store(path()).layouts.size(), 2u + kProcesses * kEach);
  // No .corrupt copy means no reader ever met a half-written file.
  EXPECT_FALSE(std::filesystem::exists(path() + ".corrupt"));
}

}  // namespace
}  // namespace dravolint::layout
