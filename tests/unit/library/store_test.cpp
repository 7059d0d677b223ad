/*
 * Tests the ruleset store: a JSON file that holds a list of named standards and the name of the
 * active one. Tests that touch disk seed or create rulesets.json in a fresh TempDir, call one
 * library function (save, load, delete, set active, import or export), then check the returned
 * store, the exact bytes on disk and the folder tree. Reads fall back to the built-ins when the
 * file is missing, empty or unreadable, and an unreadable file is moved aside to a ".corrupt" name
 * that later saves must leave alone. One test installs a process-wide store read observer and
 * clears it afterwards, and another lowers the process file-size limit and ignores SIGXFSZ,
 * restoring both before it checks anything.
 */
#include "library/store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "library/ruleset_file.h"
#include "platform/json_store.h"
#include "rules/builtins.h"
#include "support/standards.h"
#include "support/temp_dir.h"

namespace dravolint::library {
namespace {

using namespace dravolint::testing;
using records::Ruleset;
using records::RulesetSource;
using records::RulesetStore;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

// Names the tests expect among the built-ins; kGeneral is the active name after any fallback to
// the built-ins. The em dash in kIso must match byte for byte, since a loaded standard takes the
// built-in source only by exact name.
constexpr const char* kGeneral = "Lowercase-dashed (general)";
constexpr const char* kIso = "ISO 19650 (UK) file naming \u2014 AEC(UK) protocol";

// Keeps store order and duplicates, so ElementsAre can check both.
std::vector<std::string> names_of(const RulesetStore& store) {
  std::vector<std::string> names;
  for (const Ruleset& r : store.rulesets) names.push_back(r.name);
  return names;
}

// Copies tidy_standard and overrides only name and source, so every standard made here has Tidy's
// fields and separator. It defaults to custom, the source a user-made standard carries.
Ruleset named(std::string name, RulesetSource source = RulesetSource::custom) {
  Ruleset r = tidy_standard();
  r.name = std::move(name);
  r.source = source;
  return r;
}

// rulesets.json exactly as the store writes it: two-space indent, every key, no final
// line feed. Covers every field kind, a clean-up rule, a title and an absent title.
constexpr const char* kGoldenStore = R"({
  "active": "Office",
  "rulesets": [
    {
      "name": "Office",
      "source": "custom",
      "separator": "-",
      "fields": [
        {
          "name": "Project",
          "kind": {
            "type": "text"
          },
          "case": "upper",
          "optional": false
        },
        {
          "name": "Kind",
          "kind": {
            "type": "literal",
            "value": "DWG"
          },
          "case": "asis",
          "optional": false
        },
        {
          "name": "Discipline",
          "kind": {
            "type": "enum",
            "allowed": [
              "A",
              "S"
            ]
          },
          "case": "upper",
          "optional": false
        },
        {
          "name": "Sheet",
          "kind": {
            "type": "sequence",
            "digits": 3
          },
          "case": "asis",
          "optional": false
        },
        {
          "name": "Zone",
          "kind": {
            "type": "regex",
            "pattern": "^Z[0-9]$"
          },
          "case": "asis",
          "optional": false
        },
        {
          "name": "Issued",
          "kind": {
            "type": "date",
            "pattern": "YYYYMMDD"
          },
          "case": "asis",
          "optional": false
        },
        {
          "name": "Rev",
          "kind": {
            "type": "revision",
            "prefix": "R",
            "letters": false,
            "digits": 1
          },
          "case": "upper",
          "optional": true
        }
      ],
      "lowercase_ext": true,
      "allowed_ext": [
        "dwg",
        "pdf"
      ],
      "apply_ext": [],
      "ignore": [
        "*.bak"
      ],
      "transforms": [
        {
          "find": "\\s+",
          "replace": "-",
          "all": true
        }
      ],
      "title": {
        "name": "Title",
        "separator": "_",
        "case": "asis",
        "optional": true
      }
    },
    {
      "name": "Tidy",
      "source": "custom",
      "separator": "_",
      "fields": [
        {
          "name": "Name",
          "kind": {
            "type": "text"
          },
          "case": "lower",
          "optional": false
        }
      ],
      "lowercase_ext": false,
      "allowed_ext": [],
      "apply_ext": [],
      "ignore": [],
      "transforms": [],
      "title": null
    }
  ]
})";

// The first test requires this store to serialise to exactly kGoldenStore, so any change to
// office_standard or tidy_standard needs the golden text changed with it.
RulesetStore golden_store() {
  return RulesetStore{"Office", {office_standard(), tidy_standard()}};
}

TEST(SaveRulesetStore, WritesTheGoldenBytesAndReadsThemBack) {
  TempDir dir;
  const std::string path = dir / "data/deeper/rulesets.json";  // the folders do not exist yet
  // ASSERT rather than EXPECT, so a failed save stops the test before reading a file that was
  // never written.
  ASSERT_TRUE(save_ruleset_store(path, golden_store()).ok());
  // Comparing whole bytes pins key order, indentation and the missing final line feed, not just
  // the parsed content.
  EXPECT_EQ(read_file(path), kGoldenStore);
  // The round trip must give back an equal store, so no field is lost between save and load.
  EXPECT_EQ(load_ruleset_store(path), golden_store());
  // Only the store itself is left: no temporary file.
  EXPECT_THAT(list_tree(dir / "data/deeper"), ElementsAre(StartsWith("rulesets.json:")));
}

TEST(LoadRulesetStore, MissingFileGivesTheBuiltInsAndWritesNothing) {
  TempDir dir;
  // With no file, the load returns the built-in presets with kGeneral active.
  const RulesetStore store = load_ruleset_store(dir / "rulesets.json");
  EXPECT_EQ(store.rulesets, rules::builtin_presets());
  EXPECT_EQ(store.active, kGeneral);
  // An empty tree shows the fallback load created neither the store nor its folder.
  EXPECT_TRUE(list_tree(dir.path()).empty());
}

TEST(LoadRulesetStore, EmptyListGivesTheBuiltInsAndLeavesTheFile) {
  TempDir dir;
  const std::string path = dir / "rulesets.json";
  const std::string text = R"({"active": "Mine", "rulesets": []})";
  write_file(path, text);
  // The reporting variant also returns set_aside_path, which is filled only when a file was moved
  // aside.
  const RulesetStoreLoad load = load_ruleset_store_reporting(path);
  EXPECT_EQ(load.store.rulesets, rules::builtin_presets());
  // An empty list parses, so it counts as readable: nothing is set aside and the file stays as
  // written, though its active name "Mine" names no standard.
  EXPECT_FALSE(load.set_aside_path.has_value());
  EXPECT_EQ(read_file(path), text);
}

// name becomes the gtest parameter suffix, so it may hold only letters, digits and underscores;
// text is written to the store verbatim.
struct CorruptCase {
  std::string name;
  std::string text;
};

// Cases the loader must treat as unreadable: a truncated document, a missing "active" key, text
// after the object, bytes that are not UTF-8, and a leading byte order mark.
const CorruptCase kCorruptCases[] = {
    {"invalid_json", R"({"active": "x", "rulesets": [)"},
    {"missing_active", R"({"rulesets": [{"name": "a", "separator": "-", "fields": []}]})"},
    {"text_after_the_object", R"({"active": "a", "rulesets": []} x)"},
    {"not_utf8", "{\"active\": \"\xff\", \"rulesets\": []}"},
    {"byte_order_mark", "\xEF\xBB\xBF{\"active\": \"a\", \"rulesets\": []}"},
};

// The fixture adds nothing but the CorruptCase parameter.
class CorruptStore : public ::testing::TestWithParam<CorruptCase> {};

// An unreadable store is moved aside before the built-ins take its place, so the first
// save cannot destroy the user's standards.
TEST_P(CorruptStore, IsSetAsideAndTheBuiltInsLoad) {
  TempDir dir;
  const std::string path = dir / "rulesets.json";
  write_file(path, GetParam().text);
  const RulesetStoreLoad load = load_ruleset_store_reporting(path);
  EXPECT_EQ(load.store.rulesets, rules::builtin_presets());
  EXPECT_EQ(load.store.active, kGeneral);
  ASSERT_TRUE(load.set_aside_path.has_value());
  // The set-aside name is the store path with ".corrupt" appended.
  EXPECT_EQ(*load.set_aside_path, dir / "rulesets.json.corrupt");
  // The moved file keeps the original bytes, so the user can still recover the standards by hand.
  EXPECT_EQ(read_file(dir / "rulesets.json.corrupt"), GetParam().text);

  // This save reads the store again; with the bad file already moved, it starts from the
  // built-ins.
  ASSERT_TRUE(save_ruleset(path, named("New")).ok());
  // The later save must not touch the set-aside copy.
  EXPECT_EQ(read_file(dir / "rulesets.json.corrupt"), GetParam().text);
}

// The generator gives each instance the case name as suffix, e.g.
// CorruptStore.IsSetAsideAndTheBuiltInsLoad/invalid_json.
INSTANTIATE_TEST_SUITE_P(Library, CorruptStore, ::testing::ValuesIn(kCorruptCases),
                         [](const auto& info) { return info.param.name; });

TEST(LoadRulesetStore, ASecondCorruptFileDoesNotReplaceTheFirst) {
  TempDir dir;
  const std::string path = dir / "rulesets.json";
  write_file(path, "first");
  (void)load_ruleset_store(path);
  // The plain load above already moved "first" to ".corrupt", so this write creates a fresh store
  // file.
  write_file(path, "second");
  const RulesetStoreLoad load = load_ruleset_store_reporting(path);
  ASSERT_TRUE(load.set_aside_path.has_value());
  // Trace: ".corrupt" is already taken by "first", so the second bad file goes to ".corrupt.2".
  EXPECT_EQ(*load.set_aside_path, dir / "rulesets.json.corrupt.2");
  EXPECT_EQ(read_file(dir / "rulesets.json.corrupt"), "first");
  EXPECT_EQ(read_file(dir / "rulesets.json.corrupt.2"), "second");
}

// CI runs as root, which reads any file; a folder in the store's place stands in for a
// store that cannot be read.
TEST(LoadRulesetStore, UnreadableStoreIsSetAsideToo) {
  TempDir dir;
  const std::string path = dir / "rulesets.json";
  // Writing keep.txt beneath rulesets.json makes rulesets.json a folder, which cannot be read as a
  // file.
  write_file(dir / "rulesets.json/keep.txt", "keep");
  const RulesetStoreLoad load = load_ruleset_store_reporting(path);
  EXPECT_EQ(load.store.rulesets, rules::builtin_presets());
  ASSERT_TRUE(load.set_aside_path.has_value());
  // The whole folder is moved aside with its contents intact.
  EXPECT_EQ(read_file(dir / "rulesets.json.corrupt/keep.txt"), "keep");
  // The path is now free, so the save creates a real store there.
  ASSERT_TRUE(save_ruleset(path, named("New")).ok());
  // The saved standard becomes active, as save_ruleset does for any save.
  EXPECT_EQ(load_ruleset_store(path).active, "New");
}

TEST(LoadRulesetStore, SourcesFollowTheBuiltInsByExactName) {
  TempDir dir;
  const std::string path = dir / "rulesets.json";
  // The active name matches no standard on purpose. Entries 0 and 3 repeat kIso as custom, entry 1
  // marks kGeneral as preset, and entry 2 is kGeneral in other letter case, marked preset.
  const RulesetStore stored{
      "nowhere",
      {named(kIso), named(kGeneral, RulesetSource::preset),
       named("lowercase-dashed (general)", RulesetSource::preset), named(kIso)}};
  ASSERT_TRUE(save_ruleset_store(path, stored).ok());

  const RulesetStore loaded = load_ruleset_store(path);
  EXPECT_EQ(loaded.active, "nowhere");  // kept, though no standard bears it
  ASSERT_EQ(loaded.rulesets.size(), 4u);
  // Traced expectations: entries 0 and 3 turn from custom to preset, entry 1 from preset to
  // custom, and entry 2 keeps preset.
  EXPECT_EQ(loaded.rulesets[0].source, RulesetSource::preset);
  EXPECT_EQ(loaded.rulesets[1].source, RulesetSource::custom);
  EXPECT_EQ(loaded.rulesets[2].source, RulesetSource::preset);  // differs in letter case only
  EXPECT_EQ(loaded.rulesets[3].source, RulesetSource::preset);
  // The correction was written back at once.
  RulesetStore expected = stored;
  // Sets the three sources the load is expected to have corrected; entry 2 is left as stored.
  expected.rulesets[0].source = RulesetSource::preset;
  expected.rulesets[1].source = RulesetSource::custom;
  expected.rulesets[3].source = RulesetSource::preset;
  TempDir other;
  ASSERT_TRUE(save_ruleset_store(other / "rulesets.json", expected).ok());
  // Saving the expected store elsewhere and comparing bytes shows the load wrote back exactly what
  // a save of the corrected store writes.
  EXPECT_EQ(read_file(path), read_file(other / "rulesets.json"));
}

// A read that corrects a source writes the store back. Another process saves a standard
// right after that read (let in by the read observer, so the order is certain): whichever
// command read, the standard saved meanwhile is still there afterwards.
TEST(LoadRulesetStore, ACorrectionWrittenBackKeepsWhatAnotherProcessSavedMeanwhile) {
  // Each case is a command that reads the store and, with a source to correct, writes it back.
  const struct {
    const char* what;
    // Takes the store path and the test folder, which export uses for its output file.
    std::function<void(const std::string& path, const std::string& folder)> read;
  } kCases[] = {
      {"list", [](const std::string& path, const std::string&) { (void)load_ruleset_store(path); }},
      {"export",
       [](const std::string& path, const std::string& folder) {
         EXPECT_TRUE(
             export_ruleset(path, "Mine", folder + "/out.dvstd", std::nullopt, std::nullopt).ok());
       }},
      {"set active",
       [](const std::string& path, const std::string&) {
         EXPECT_TRUE(set_active_ruleset(path, "Mine").ok());
       }},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string path = dir / "rulesets.json";
    // kIso stored as custom makes every read here correct its source and write back.
    ASSERT_TRUE(save_ruleset_store(path, RulesetStore{"Mine", {named(kIso), named("Mine")}}).ok());
    bool let_in = false;
    // The lambda is called with the path of a store read. let_in makes only the first read of this
    // store start the other process, so the child's own reads and the test's later reads pass
    // through.
    platform::set_store_read_observer([&](const std::string& read) {
      if (let_in || read != path) return;
      let_in = true;
      const pid_t saver = ::fork();
      // The child saves and leaves by _exit, so it runs neither the parent's exit handlers nor
      // gtest teardown; the exit code reports whether the save worked.
      if (saver == 0) ::_exit(save_ruleset(path, named("Saved meanwhile")).ok() ? 0 : 1);
      int status = 0;
      // The parent blocks until the child's save is on disk before the reading command goes on,
      // which fixes the order.
      ASSERT_EQ(::waitpid(saver, &status, 0), saver);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    });
    c.read(path, dir.path());
    // Clears the observer, so later loads in this loop and in other tests are not intercepted.
    platform::set_store_read_observer({});
    // Without this, a command that never read the store would pass without testing the race.
    ASSERT_TRUE(let_in);
    const RulesetStore now = load_ruleset_store(path);
    // If the write-back used the list read before the child's save, "Saved meanwhile" would be
    // missing here.
    EXPECT_THAT(names_of(now), ElementsAre(kIso, "Mine", "Saved meanwhile"));
    EXPECT_EQ(now.rulesets[0].source, RulesetSource::preset);
  }
}

TEST(SaveRulesetStore, RefusedFolderGivesCreateDataDir) {
  TempDir dir;
  write_file(dir / "plain-file", "x");
  // The store's folders would have to be made beneath a plain file, so creating them fails.
  const Status saved = save_ruleset_store(dir / "plain-file/data/rulesets.json", golden_store());
  ASSERT_FALSE(saved.ok());
  // The error text starts with "create data dir: " and then gives the OS message.
  EXPECT_EQ(saved.error().text, "create data dir: Not a directory (os error 20)");
}

TEST(SaveRulesetStore, FailedRenameLeavesTheTargetAndNoTemporaryFile) {
  TempDir dir;
  // A folder in the store's place: the rename over it fails.
  write_file(dir / "rulesets.json/keep.txt", "keep");
  // The final rename onto a non-empty folder fails after the temporary file was written.
  const Status saved = save_ruleset_store(dir / "rulesets.json", golden_store());
  ASSERT_FALSE(saved.ok());
  EXPECT_THAT(saved.error().text, HasSubstr("(os error "));
  // After a colon comes the file's size in bytes ("keep" is 4); the tree holds only the folder and
  // its file, so the temporary file was removed.
  EXPECT_THAT(list_tree(dir.path()), ElementsAre("rulesets.json/", "rulesets.json/keep.txt:4"));
}

// A write that fails part-way (here: the file-size limit) leaves the old store byte for
// byte. Root ignores permissions but not this limit.
TEST(SaveRulesetStore, FailedWriteLeavesTheOldFile) {
  TempDir dir;
  const std::string path = dir / "rulesets.json";
  // This small store is written before any limit is set and serves as the old contents.
  ASSERT_TRUE(save_ruleset_store(path, RulesetStore{"Tidy", {tidy_standard()}}).ok());
  const std::string before = read_file(path);

  // The current limit is saved so it can be put back after the save.
  rlimit old_limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old_limit), 0);
  // With SIGXFSZ ignored, going past the limit makes the write fail with an error instead of
  // ending the process.
  auto* old_handler = ::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old_limit;
  // 64 bytes is far shorter than the golden text, so the save fails part-way through its write.
  small.rlim_cur = 64;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const Status saved = save_ruleset_store(path, golden_store());
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  ::signal(SIGXFSZ, old_handler);

  ASSERT_FALSE(saved.ok());
  EXPECT_EQ(saved.error().text, "File too large (os error 27)");
  // The old file is intact byte for byte, so the failed write never replaced it.
  EXPECT_EQ(read_file(path), before);
  EXPECT_THAT(list_tree(dir.path()), ElementsAre(StartsWith("rulesets.json:")));
}

TEST(SaveRuleset, RefusesBlankNamesAndStandardsThatDoNotCompile) {
  TempDir dir;
  const std::string path = dir / "rulesets.json";
  // A name of only spaces and tabs counts as blank.
  auto blank = save_ruleset(path, named(" \t "));
  ASSERT_FALSE(blank.ok());
  EXPECT_EQ(blank.error().text, "a standard name is required");
  Ruleset no_fields = named("Empty");
  // Clearing the fields is what makes this standard fail to compile.
  no_fields.fields.clear();
  auto refused = save_ruleset(path, no_fields);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().text, "a standard needs at least one field");
  EXPECT_TRUE(read_file(path).empty());  // nothing was written
}

TEST(SaveRuleset, ReplacesTheFirstOfTheNameKeepingItsSourceOrAppends) {
  TempDir dir;
  const std::string path = dir / "rulesets.json";
  // Saving into a missing store starts from the five built-ins, so this replaces one rather than
  // adding a sixth.
  Ruleset edited_iso = named(kIso);  // the page sends it as custom
  auto replaced = save_ruleset(path, edited_iso);
  ASSERT_TRUE(replaced.ok()) << replaced.error().text;
  EXPECT_EQ(replaced->active, kIso);
  ASSERT_EQ(replaced->rulesets.size(), 5u);
  // Index 2 is where kIso stands among the built-ins; the replacement keeps the preset source yet
  // takes the "_" separator from the copied Tidy standard.
  EXPECT_EQ(replaced->rulesets[2].source, RulesetSource::preset);
  EXPECT_EQ(replaced->rulesets[2].separator, "_");

  // A new name is appended at the end and made active.
  auto appended = save_ruleset(path, named("Mine"));
  ASSERT_TRUE(appended.ok());
  EXPECT_EQ(appended->rulesets.back().name, "Mine");
  EXPECT_EQ(appended->active, "Mine");
  // The returned store equals what is on disk, so callers may use it without reading again.
  EXPECT_EQ(load_ruleset_store(path), appended.value());
}

TEST(DeleteRuleset, RemovesEveryStandardOfTheName) {
  TempDir dir;
  const std::string path = dir / "rulesets.json";
  ASSERT_TRUE(
      save_ruleset_store(path, RulesetStore{"Dup", {named("A"), named("Dup"), named("Dup")}}).ok());
  // Both copies of "Dup" go, and the active name moves to a remaining standard.
  auto deleted = delete_ruleset(path, "Dup");
  ASSERT_TRUE(deleted.ok());
  EXPECT_THAT(names_of(deleted.value()), ElementsAre("A"));
  EXPECT_EQ(deleted->active, "A");

  // Deleting the last standard leaves the default ruleset alone with kGeneral active, so the store
  // is never empty.
  auto last = delete_ruleset(path, "A");
  ASSERT_TRUE(last.ok());
  EXPECT_THAT(last->rulesets, ElementsAre(rules::default_ruleset()));
  EXPECT_EQ(last->active, kGeneral);
  EXPECT_EQ(load_ruleset_store(path), last.value());
}

// Removing a standard other than the active one leaves the active name unchanged.
TEST(DeleteRuleset, KeepsActiveWhenAnotherStandardIsRemoved) {
  TempDir dir;
  const std::string path = dir / "rulesets.json";
  ASSERT_TRUE(save_ruleset_store(path, RulesetStore{"A", {named("A"), named("B")}}).ok());
  auto deleted = delete_ruleset(path, "B");
  ASSERT_TRUE(deleted.ok());
  EXPECT_EQ(deleted->active, "A");
}

TEST(SetActiveRuleset, OnlyAKnownNameBecomesActive) {
  TempDir dir;
  const std::string path = dir / "rulesets.json";
  // An unknown name still returns ok, with the active name left as it was (here the built-in
  // fallback), and the file is not written.
  auto unknown = set_active_ruleset(path, "Nobody");
  ASSERT_TRUE(unknown.ok());
  EXPECT_EQ(unknown->active, kGeneral);
  EXPECT_TRUE(read_file(path).empty());  // nothing saved

  // A built-in name is known even before any store file exists, and setting it saves the store.
  auto known = set_active_ruleset(path, kIso);
  ASSERT_TRUE(known.ok());
  EXPECT_EQ(known->active, kIso);
  EXPECT_EQ(load_ruleset_store(path).active, kIso);
}

TEST(ImportedName, TakesTheFirstFreeName) {
  // Trace for "Office": the base name and "(imported)" and "(imported 2)" are taken; "office
  // (imported 3)" differs only in letter case, yet "Office (imported 3)" is accepted, so names are
  // compared by exact case.
  const RulesetStore store{"",
                           {named("Office"), named("Office (imported)"),
                            named("Office (imported 2)"), named("office (imported 3)")}};
  EXPECT_EQ(imported_name(store, "Fresh"), "Fresh");
  EXPECT_EQ(imported_name(store, "Office"), "Office (imported 3)");
  // The suffix is added to the whole name given, not counted up from a suffix it already has.
  EXPECT_EQ(imported_name(store, "Office (imported)"), "Office (imported) (imported)");
  EXPECT_EQ(imported_name(RulesetStore{"", {named("X")}}, "X"), "X (imported)");
}

TEST(ImportRuleset, AppendsUnderAFreeNameAndMakesItActive) {
  TempDir dir;
  const std::string path = dir / "rulesets.json";
  auto text = export_ruleset_file(office_standard(), std::nullopt, std::nullopt);
  ASSERT_TRUE(text.ok());
  write_file(dir / "office.dvstd", text.value());

  auto first = import_ruleset(path, dir / "office.dvstd");
  ASSERT_TRUE(first.ok()) << first.error().text;
  auto second = import_ruleset(path, dir / "office.dvstd");
  ASSERT_TRUE(second.ok());
  auto third = import_ruleset(path, dir / "office.dvstd");
  ASSERT_TRUE(third.ok());
  const std::vector<std::string> names = names_of(third.value());
  // 8 is the five built-ins plus the three imports, which is why the imported names start at index
  // 5.
  ASSERT_EQ(names.size(), 8u);
  EXPECT_THAT(std::vector<std::string>(names.begin() + 5, names.end()),
              ElementsAre("Office", "Office (imported)", "Office (imported 2)"));
  // Each import becomes active, so the last one wins.
  EXPECT_EQ(third->active, "Office (imported 2)");
}

TEST(ImportRuleset, ReportsAnUnreadableFileAndTheFileChecks) {
  TempDir dir;
  const std::string path = dir / "rulesets.json";
  auto missing = import_ruleset(path, dir / "missing.dvstd");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().text, "couldn't read the file: No such file or directory (os error 2)");

  // Valid JSON with a different format marker is refused before its ruleset is looked at.
  write_file(dir / "other.json", R"({"format": "other", "version": 1, "ruleset": )"
                                 R"({"name": "x", "separator": "-", "fields": []}})");
  auto other = import_ruleset(path, dir / "other.json");
  ASSERT_FALSE(other.ok());
  EXPECT_EQ(other.error().text, "this file isn't a Dravolint standard (wrong format marker).");
  // A refused import never creates the store file.
  EXPECT_TRUE(read_file(path).empty());
}

// A FIFO read plainly waits for a writer for ever, and a device gives bytes without end;
// neither is a standard file.
TEST(ImportRuleset, RefusesWhatIsNotARegularFileWithoutWaiting) {
  ::alarm(20);
  TempDir dir;
  const std::string path = dir / "rulesets.json";
  // If the import opened the FIFO and blocked, the alarm set above would end the run instead of
  // hanging the suite.
  ASSERT_EQ(::mkfifo((dir / "pipe.dvstd").c_str(), 0600), 0);
  // The device is reached through a link, so the check must look at what the link points to.
  ASSERT_EQ(::symlink("/dev/zero", (dir / "device.dvstd").c_str()), 0);
  for (const char* file : {"pipe.dvstd", "device.dvstd"}) {
    SCOPED_TRACE(file);
    auto imported = import_ruleset(path, dir / file);
    ASSERT_FALSE(imported.ok());
    EXPECT_EQ(imported.error().text,
              "couldn't read the file: not a regular file (a folder, device or pipe)");
  }
  EXPECT_FALSE(std::filesystem::exists(path));
  ::alarm(0);
}

TEST(ImportRuleset, RefusesAFileThatIsNotUtf8AsUnreadable) {
  TempDir dir;
  const std::string path = dir / "rulesets.json";
  auto text = export_ruleset_file(office_standard(), std::nullopt, std::nullopt);
  ASSERT_TRUE(text.ok());
  std::string latin1 = text.value();
  const std::size_t at = latin1.find("Office");
  ASSERT_NE(at, std::string::npos);
  // Replaces the first "Office" (6 bytes) with a name holding one byte that is not valid UTF-8
  // there.
  latin1.replace(at, 6, "B\xfcro");  // a name saved by an editor in Latin-1
  const struct {
    const char* file;
    std::string bytes;
  } cases[] = {
      {"utf16.dvstd", std::string("\xff\xfe{\0}\0", 6)},
      {"latin1.dvstd", latin1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    write_file(dir / c.file, c.bytes);
    auto imported = import_ruleset(path, dir / c.file);
    ASSERT_FALSE(imported.ok());
    EXPECT_THAT(imported.error().text, StartsWith("couldn't read the file: "));
    // Both cases must report that the file is not UTF-8, not a JSON syntax error.
    EXPECT_THAT(imported.error().text, HasSubstr("UTF-8"));
  }
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(ExportRuleset, WritesTheStoredStandard) {
  TempDir dir;
  const std::string path = dir / "rulesets.json";
  ASSERT_TRUE(save_ruleset_store(path, golden_store()).ok());
  // Old contents stand at the target, so the export must overwrite them.
  write_file(dir / "out.dvstd", "old contents");
  ASSERT_TRUE(export_ruleset(path, "Office", dir / "out.dvstd", std::string("2026-12-13T08:00:00Z"),
                             std::string("0.1.0"))
                  .ok());
  // The expected bytes come from the same file writer with the same two optional stamps, so the
  // export adds nothing else to the file.
  auto expected = export_ruleset_file(office_standard(), "2026-12-13T08:00:00Z", "0.1.0");
  ASSERT_TRUE(expected.ok());
  EXPECT_EQ(read_file(dir / "out.dvstd"), expected.value());
}

TEST(ExportRuleset, RefusesUnknownNamesBuiltInsAndUnwritablePaths) {
  TempDir dir;
  const std::string path = dir / "rulesets.json";
  auto unknown = export_ruleset(path, "Nobody", dir / "x.dvstd", std::nullopt, std::nullopt);
  ASSERT_FALSE(unknown.ok());
  // The name is quoted with curly quotes in the message.
  EXPECT_EQ(unknown.error().text, "standard \u201cNobody\u201d not found");

  auto builtin = export_ruleset(path, kIso, dir / "x.dvstd", std::nullopt, std::nullopt);
  ASSERT_FALSE(builtin.ok());
  EXPECT_THAT(builtin.error().text, StartsWith("Built-in standards can't be exported"));

  write_file(dir / "plain-file", "x");
  // kGeneral gets past the built-in check here and fails only when the file is written beneath a
  // plain file.
  auto unwritable =
      export_ruleset(path, kGeneral, dir / "plain-file/x.dvstd", std::nullopt, std::nullopt);
  ASSERT_FALSE(unwritable.ok());
  EXPECT_EQ(unwritable.error().text, "couldn't write the file: Not a directory (os error 20)");
  // The tree holds only plain-file with its single byte, so the failed export left no partial
  // file.
  EXPECT_THAT(list_tree(dir.path()), ElementsAre("plain-file:1"));
}

}  // namespace
}  // namespace dravolint::library
