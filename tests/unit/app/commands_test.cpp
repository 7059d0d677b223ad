// The commands of the main road through dispatch, on real folders and a real journal:
// standards, the tester, the scan with its events, applying and undoing renames and moves.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <future>
#include <thread>

#include "app/applying.h"
#include "app/args.h"
#include "app/dispatch.h"
#include "app/folder_label.h"
#include "platform/path_text.h"
#include "records/ruleset.h"
#include "rules/builtins.h"
#include "rules/compile.h"
#include "support/command_fixture.h"
#include "support/lock_probe.h"
#include "support/temp_dir.h"

namespace dravolint::app {
namespace {

using namespace dravolint::testing;

using Commands = CommandFixture;

// An all-space name gets its own fixed refusal, so the name is checked after trimming. A standard
// that does not compile is refused with the compiler's exact error.
TEST_F(Commands, SaveRulesetRefusesABlankNameOrABadStandardAndWritesNothing) {
  Json blank = parse(tidy_template_json());
  blank["name"] = "   ";
  const Reply no_name = run("save_ruleset", {{"ruleset", blank}});
  EXPECT_FALSE(no_name.ok);
  EXPECT_EQ(no_name.body, "a standard name is required");

  // Starts from the defaults and breaks only the separator, so the compile error is the one under
  // test.
  records::Ruleset bad = rules::default_ruleset();
  bad.name = "No separator";
  bad.separator = "";
  const Reply refused = run("save_ruleset", {{"ruleset", parse(records::ruleset_to_json(bad))}});
  EXPECT_FALSE(refused.ok);
  // The expected text is taken from compile_ruleset itself, so the save refusal must match
  // whatever the compiler says.
  EXPECT_EQ(refused.body, rules::compile_ruleset(bad).error().text);

  // A non-zero stat result means rulesets.json was never created, because neither refusal wrote
  // anything.
  struct stat st {};
  EXPECT_NE(::stat((data() + "/rulesets.json").c_str(), &st), 0);
}

// Saving makes the standard active. Exporting an unknown name answers with a not-found text and
// writes no file. Importing the same file twice adds "(imported)" and then "(imported 2)" to the
// name.
TEST_F(Commands, SaveExportAndImportAStandard) {
  Json mine = parse(tidy_template_json());
  mine["name"] = "Office";
  const Reply saved = run("save_ruleset", {{"ruleset", mine}});
  ASSERT_TRUE(saved.ok) << saved.body;
  EXPECT_EQ(parse(saved.body)["active"], "Office");
  EXPECT_EQ(parse(run("list_rulesets", Json::object()).body)["active"], "Office");

  const Reply missing = run("export_ruleset", {{"name", "Nope"}, {"path", dir_ / "x.dvstd"}});
  EXPECT_EQ(missing.body, "standard “Nope” not found");
  struct stat st {};
  EXPECT_NE(::stat((dir_ / "x.dvstd").c_str(), &st), 0);

  const Reply exported = run("export_ruleset", {{"name", "Office"},
                                                {"path", dir_ / "office.dvstd"},
                                                {"exportedAt", "2026-01-02T03:04:05Z"}});
  ASSERT_TRUE(exported.ok) << exported.body;
  // A successful export answers with the JSON null.
  EXPECT_EQ(exported.body, "null");
  // The exported file carries the build's version string.
  EXPECT_NE(read_file(dir_ / "office.dvstd").find(DRAVOLINT_VERSION), std::string::npos);

  const Reply imported = run("import_ruleset", {{"path", dir_ / "office.dvstd"}});
  ASSERT_TRUE(imported.ok) << imported.body;
  EXPECT_EQ(parse(imported.body)["active"], "Office (imported)");
  const Reply again = run("import_ruleset", {{"path", dir_ / "office.dvstd"}});
  EXPECT_EQ(parse(again.body)["active"], "Office (imported 2)");

  const Reply unreadable = run("import_ruleset", {{"path", dir_ / "none.dvstd"}});
  EXPECT_FALSE(unreadable.ok);
  // rfind at position 0 is a starts-with check: only the prefix is pinned, not the reason after
  // it.
  EXPECT_EQ(unreadable.body.rfind("couldn't read the file: ", 0), 0u) << unreadable.body;
}

// Called with no arguments at all, the command names `name` in its refusal and not `path`.
TEST_F(Commands, ExportRulesetNamesTheFirstMissingArgument) {
  const Reply reply = run("export_ruleset", Json::object());
  EXPECT_EQ(reply.body,
            "invalid args `name` for command `export_ruleset`: command export_ruleset missing "
            "required key name");
}

struct TesterCase {
  std::string name;
  std::string typed;
  std::string expected;  // the NameCheck as compact JSON, or the error text
  bool ok;
};

// An absent `cleaned` leaves its key out of the answer.
const TesterCase kTesterCases[] = {
    {"compliant_trimmed", "  a-101.dwg \t",
     R"({"status":"compliant","new_name":"a-101.dwg","reason":""})", true},
    {"ignored_wins", " old plan.bak ",
     R"({"status":"ignored","new_name":"old plan.bak","reason":"matches an ignore rule — a scan )"
     R"(would skip this file"})",
     true},
    {"blank", " \u3000 ", "type a sample file name to test", false},
    {"empty", "", "type a sample file name to test", false},
};

// Combines the command fixture with a parameter, so each typed name runs against a fresh App.
class EvaluateName : public Commands, public ::testing::WithParamInterface<TesterCase> {};

// Every case is tested against the tidy template. Blank input, including the ideographic space,
// gets the same refusal as empty input.
TEST_P(EvaluateName, TestsOneTypedName) {
  const Reply reply =
      run("evaluate_name", {{"ruleset", parse(tidy_template_json())}, {"name", GetParam().typed}});
  EXPECT_EQ(reply.ok, GetParam().ok);
  EXPECT_EQ(reply.body, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(App, EvaluateName, ::testing::ValuesIn(kTesterCases),
                         [](const auto& info) { return info.param.name; });

// "A 101.DWG" is answered with status fix and "a-101.dwg". Only the presence of a reason is
// checked, not its wording.
TEST_F(Commands, EvaluateNameProposesAFix) {
  const Reply reply =
      run("evaluate_name", {{"ruleset", parse(tidy_template_json())}, {"name", "A 101.DWG"}});
  ASSERT_TRUE(reply.ok) << reply.body;
  const Json check = parse(reply.body);
  EXPECT_EQ(check["status"], "fix");
  EXPECT_EQ(check["new_name"], "a-101.dwg");
  EXPECT_FALSE(check["reason"].get<std::string>().empty());
}

// An empty folder gives all-zero totals and two identical checking events at 0 of 0. No
// discovering event is sent.
TEST_F(Commands, ScanOfAnEmptyFolderSendsTwoCheckingEvents) {
  ::mkdir((dir_ / "empty").c_str(), 0755);
  const Reply reply =
      run("scan_folder", {{"path", dir_ / "empty"}, {"ruleset", parse(tidy_template_json())}});
  ASSERT_TRUE(reply.ok) << reply.body;
  EXPECT_EQ(
      reply.body,
      R"({"root":")" + (dir_ / "empty") +
          R"(","total":0,"compliant":0,"proposals":[],"unreadable":0,"linked_folders":[],"ignored":0})");
  EXPECT_EQ(events_.lines(),
            (std::vector<std::string>{R"(scan:progress {"phase":"checking","done":0,"total":0})",
                                      R"(scan:progress {"phase":"checking","done":0,"total":0})"}));
}

// 2000 files plus one ignored .bak file. Discovering reports 2000 done with total 0. Checking then
// reports 0, 1000 and 2000 of 2000, followed by a final repeat of 2000. The .bak file is in
// neither count.
TEST_F(Commands, ScanOf2000FilesSendsTheProgressEventsInOrder) {
  std::vector<std::string> tree;
  for (int i = 0; i < 2000; ++i) tree.push_back("f/n" + std::to_string(i) + ".dwg");
  tree.push_back("f/skip.bak");  // ignored: not counted
  build_tree(dir_.path(), tree);
  const Reply reply =
      run("scan_folder", {{"path", dir_ / "f"}, {"ruleset", parse(tidy_template_json())}});
  ASSERT_TRUE(reply.ok) << reply.body;
  EXPECT_EQ(parse(reply.body)["total"], 2000);
  EXPECT_EQ(
      events_.lines(),
      (std::vector<std::string>{R"(scan:progress {"phase":"discovering","done":2000,"total":0})",
                                R"(scan:progress {"phase":"checking","done":0,"total":2000})",
                                R"(scan:progress {"phase":"checking","done":1000,"total":2000})",
                                R"(scan:progress {"phase":"checking","done":2000,"total":2000})",
                                R"(scan:progress {"phase":"checking","done":2000,"total":2000})"}));
}

// Four refusals: a standard that does not compile, a path to a file, an empty path and a null
// standard. None of them may send a single event.
TEST_F(Commands, ScanRefusalsStartNothing) {
  write_file(dir_ / "plan.dwg", "x");
  records::Ruleset bad = rules::default_ruleset();
  bad.separator = "";
  const Reply invalid = run(
      "scan_folder", {{"path", dir_.path()}, {"ruleset", parse(records::ruleset_to_json(bad))}});
  EXPECT_EQ(invalid.body, rules::compile_ruleset(bad).error().text);

  const Reply file =
      run("scan_folder", {{"path", dir_ / "plan.dwg"}, {"ruleset", parse(tidy_template_json())}});
  EXPECT_FALSE(file.ok);
  EXPECT_EQ(file.body, "Not a folder: " + (dir_ / "plan.dwg"));
  const Reply empty = run("scan_folder", {{"path", ""}, {"ruleset", parse(tidy_template_json())}});
  // An empty path is refused as not found, with nothing after the colon.
  EXPECT_EQ(empty.body, "Folder not found: ");

  const Reply no_standard = run("scan_folder", {{"path", dir_.path()}, {"ruleset", nullptr}});
  EXPECT_FALSE(no_standard.ok);
  EXPECT_EQ(no_standard.body.rfind(
                "invalid args `ruleset` for command `scan_folder`: invalid type: null", 0),
            0u)
      << no_standard.body;
  EXPECT_TRUE(events_.lines().empty());
}

// Of the three items, the third new name holds a slash and is skipped. The other two are renamed.
// A file's content is its original relative path, so reading a-101.dwg proves which file moved.
// Afterwards the applying count is back to 0.
TEST_F(Commands, ApplyRenamesThenRollbackRestoresTheFolder) {
  build_tree(dir_.path(), {"job/A 101.dwg", "job/sub/B 2.dwg", "job/keep.dwg"});
  const auto before = list_tree(dir_ / "job");
  const Json items = Json::array({{{"old_path", dir_ / "job/A 101.dwg"}, {"new_name", "a-101.dwg"}},
                                  {{"old_path", dir_ / "job/sub/B 2.dwg"}, {"new_name", "b-2.dwg"}},
                                  {{"old_path", dir_ / "job/keep.dwg"}, {"new_name", "a/b.dwg"}}});
  const Reply applied = run("apply_renames", {{"items", items}});
  ASSERT_TRUE(applied.ok) << applied.body;
  const Json result = parse(applied.body);
  // A batch id above zero is written whenever something was applied. An apply that changes nothing
  // answers with batch 0.
  EXPECT_GT(result["batch_id"].get<std::int64_t>(), 0);
  EXPECT_EQ(result["applied"], 2);
  EXPECT_EQ(result["skipped"], 1);
  EXPECT_EQ(read_file(dir_ / "job/a-101.dwg"), "job/A 101.dwg");
  EXPECT_EQ(applying_counter(*app_).load(), 0u);

  // Rolling the batch back undoes both renames, and the tree lists exactly as it did before.
  const Reply undone = run("rollback_batch", {{"id", result["batch_id"]}});
  ASSERT_TRUE(undone.ok) << undone.body;
  EXPECT_EQ(parse(undone.body)["applied"], 2);
  EXPECT_EQ(list_tree(dir_ / "job"), before);

  // The data folder, created by the apply, allows only its owner (mode 0700).
  struct stat st {};
  ASSERT_EQ(::stat(data().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// The rows of names that are not UTF-8 (or lie in a folder that is not), beside files and
// folders really named with U+FFFD where their bad bytes stand. Every command given an
// unreadable row's path, a rename by hand as the edit drawer sends it included, refuses it
// and touches no file; the rows of the real U+FFFD names work as any other.
class UnreadableRows : public CommandFixture {
 protected:
  // Hands the App this fixture's recording opener, so any open or reveal call can be seen instead
  // of reaching the platform. Only its address is stored, and opener_ is a member that lives as
  // long as the fixture.
  app::AppConfig config() override {
    app::AppConfig c = CommandFixture::config();
    c.opener = &opener_;
    return c;
  }
  RecordingOpener opener_;
};

TEST_F(UnreadableRows, ACommandGivenTheirPathActsOnNoFile) {
  // Two paths hold invalid bytes, one in a file name and one in a folder name. Beside each is a
  // name spelled with U+FFFD at the same place.
  build_tree(dir_.path(), {"job/A 101\xff.dwg", "job/A 101\xEF\xBF\xBD.dwg", "job/P\xfe/B 2.dwg",
                           "job/P\xEF\xBF\xBD/B 2.dwg"});
  const Reply scanned =
      run("scan_folder", {{"path", dir_ / "job"}, {"ruleset", parse(tidy_template_json())}});
  ASSERT_TRUE(scanned.ok) << scanned.body;
  std::vector<std::string> unreadable, real;
  const Json rows = parse(scanned.body)["proposals"];
  // The paths of unreadable rows contain a NUL character, and those of real rows do not. That is
  // how the two kinds are told apart here.
  for (const Json& row : rows) {
    const std::string path = row["path"].get<std::string>();
    (path.find('\0') == std::string::npos ? real : unreadable).push_back(path);
  }
  ASSERT_EQ(unreadable.size(), 2u);
  ASSERT_EQ(real.size(), 2u);
  const std::vector<std::string> before = list_tree(dir_ / "job");

  for (const std::string& path : unreadable) {
    // The shown part of each unreadable path equals exactly one real path, so the two cannot be
    // told apart by their shown text alone.
    EXPECT_EQ(std::count(real.begin(), real.end(), platform::shown_part(path)), 1);
    const Reply applied =
        run("apply_renames",
            {{"items", Json::array({{{"old_path", path}, {"new_name", "renamed.dwg"}}})}});
    ASSERT_TRUE(applied.ok) << applied.body;
    const Json result = parse(applied.body);
    // The item is skipped: no batch is written, and the message quotes the shown part, not the raw
    // path.
    EXPECT_EQ(result["batch_id"], 0);
    EXPECT_EQ(result["applied"], 0);
    EXPECT_EQ(result["skipped"], 1);
    EXPECT_EQ(result["messages"],
              Json::array({"skipped (invalid path): " + std::string(platform::shown_part(path))}));
    // Both commands refuse the NUL in the path while reading arguments, before any call reaches
    // the opener.
    for (const std::string command : {"open_path", "reveal_path"}) {
      const Reply refused = run(command, {{"path", path}});
      EXPECT_FALSE(refused.ok);
      EXPECT_EQ(refused.body, "invalid args `path` for command `" + command +
                                  "`: the path holds a NUL character");
    }
  }
  // The opener was never called, and the tree is unchanged.
  EXPECT_TRUE(opener_.calls().empty());
  EXPECT_EQ(list_tree(dir_ / "job"), before);

  // Each real U+FFFD row renames normally. The renamed file's content is its old path relative to
  // dir_, the substr dropping dir_ and the slash after it. This shows that the right file moved.
  for (const std::string& path : real) {
    const Reply applied =
        run("apply_renames",
            {{"items", Json::array({{{"old_path", path}, {"new_name", "done.dwg"}}})}});
    ASSERT_TRUE(applied.ok) << applied.body;
    EXPECT_EQ(parse(applied.body)["applied"], 1) << applied.body;
    const std::string renamed = *platform::parent_folder(path) + "/done.dwg";
    EXPECT_EQ(read_file(renamed), path.substr(dir_.path().size() + 1));
  }
  // The files with invalid bytes still sit under their original names, with their original
  // content.
  EXPECT_EQ(read_file(dir_ / "job/A 101\xff.dwg"), "job/A 101\xff.dwg");
  EXPECT_EQ(read_file(dir_ / "job/P\xfe/B 2.dwg"), "job/P\xfe/B 2.dwg");
}

// With no items, the answer is the fixed empty result with batch 0. For reorg and archive, one
// source is missing and the other's target lies outside root. Both are skipped with one message
// each, and a.dwg stays put.
TEST_F(Commands, ApplyWithNothingToDoWritesNoBatch) {
  const Reply none = run("apply_renames", {{"items", Json::array()}});
  ASSERT_TRUE(none.ok) << none.body;
  EXPECT_EQ(none.body, R"({"batch_id":0,"applied":0,"skipped":0,"messages":[],"not_done":[]})");

  build_tree(dir_.path(), {"root/a.dwg"});
  const Json moves = Json::array(
      {{{"old_path", dir_ / "root/missing.dwg"}, {"new_path", dir_ / "root/x/missing.dwg"}},
       {{"old_path", dir_ / "root/a.dwg"}, {"new_path", dir_ / "elsewhere/a.dwg"}}});
  for (const char* command : {"apply_reorg", "apply_archive"}) {
    const Reply refused = run(command, {{"root", dir_ / "root"}, {"items", moves}});
    ASSERT_TRUE(refused.ok) << refused.body;
    const Json result = parse(refused.body);
    EXPECT_EQ(result["batch_id"], 0);
    EXPECT_EQ(result["applied"], 0);
    EXPECT_EQ(result["skipped"], 2);
    EXPECT_EQ(result["messages"].size(), 2u);
  }
  EXPECT_EQ(read_file(dir_ / "root/a.dwg"), "root/a.dwg");
  EXPECT_EQ(applying_counter(*app_).load(), 0u);
}

// Three refusals while reading arguments: camelCase item fields, a missing root and a floating
// point id. None of them touches the disk, not even to create the data folder.
TEST_F(Commands, BadArgumentsChangeNothingOnDisk) {
  build_tree(dir_.path(), {"job/A 101.dwg"});
  const auto before = list_tree(dir_.path());
  const Reply camel =
      run("apply_renames",
          {{"items", Json::array({{{"oldPath", dir_ / "job/A 101.dwg"}, {"newName", "a.dwg"}}})}});
  EXPECT_EQ(camel.body,
            "invalid args `items` for command `apply_renames`: missing field `old_path`");
  const Reply no_root = run("apply_reorg", {{"items", Json::array()}});
  EXPECT_EQ(no_root.body,
            "invalid args `root` for command `apply_reorg`: command apply_reorg missing required "
            "key root");
  const Reply float_id = run("rollback_batch", {{"id", 7.5}});
  EXPECT_EQ(float_id.body,
            "invalid args `id` for command `rollback_batch`: invalid type: floating point `7.5`, "
            "expected i64");
  EXPECT_EQ(list_tree(dir_.path()), before);  // not even the data folder was made
}

// A folder sits where the journal file should be, so opening the journal fails. The rollback is
// refused with some reason, and the applying count must still end at 0 after the apply that
// follows.
TEST_F(Commands, AFailingJournalStillLowersTheApplyingCount) {
  ::mkdir(data().c_str(), 0700);
  ::mkdir((data() + "/changelog.sqlite").c_str(), 0700);  // a folder where the journal should be
  const Reply failed = run("rollback_batch", {{"id", -3}});
  EXPECT_FALSE(failed.ok);
  EXPECT_FALSE(failed.body.empty());
  // An apply run after the failed journal open, so the count is checked after an apply as well.
  const Reply apply_failed = run("apply_renames", {{"items", Json::array()}});
  EXPECT_EQ(applying_counter(*app_).load(), 0u);
  (void)apply_failed;
}

// The count is held above zero for the whole apply: from before it takes the journal's lock
// until it has answered, and raised once. Another process holds the lock, so the apply waits
// there with the count up; it goes on once the count has been seen.
TEST_F(Commands, TheApplyingCountIsRaisedWhileFilesMove) {
  // 300 renames, so the apply has plenty of files to move.
  std::vector<std::string> tree;
  Json items = Json::array();
  for (int i = 0; i < 300; ++i) {
    const std::string name = "N " + std::to_string(i) + ".dwg";
    tree.push_back("big/" + name);
    items.push_back(
        {{"old_path", dir_ / ("big/" + name)}, {"new_name", "n-" + std::to_string(i) + ".dwg"}});
  }
  build_tree(dir_.path(), tree);
  // The data folder is created first, so that the lock file can be placed inside it.
  ASSERT_EQ(::mkdir(data().c_str(), 0700), 0);
  // Holds the journal's lock file. The apply must therefore wait for it with the count already
  // raised.
  LockHolder journal_lock(data() + "/changelog.sqlite.lock");
  ASSERT_TRUE(journal_lock.held());
  // The apply runs on its own thread, so this thread can watch the count while the apply waits.
  auto applied = std::async(std::launch::async, [&] {
    return run("apply_renames", {{"items", items}});
  });
  // The apply waits seconds for the lock before it refuses: the count is seen long before.
  while (applying_counter(*app_).load() == 0 &&
         applied.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
    std::this_thread::yield();
  }
  // Exactly 1: the count was raised once for this apply, not once per file.
  EXPECT_EQ(applying_counter(*app_).load(), 1u) << "the apply went by without raising the count";
  // Releasing the lock lets the waiting apply take it and move all 300 files.
  journal_lock.let_go();
  const Reply reply = applied.get();
  ASSERT_TRUE(reply.ok) << reply.body;
  EXPECT_EQ(parse(reply.body)["applied"], 300);
  EXPECT_EQ(applying_counter(*app_).load(), 0u);
}

// The answer is the number of rows written. The CSV has a header row and CRLF line ends. A file
// directly in root shows "." as its folder, and the status fix is written as "Fix".
TEST_F(Commands, ExportCsvReadsItsRows) {
  const Reply written = run("export_csv", {{"path", dir_ / "a.csv"},
                                           {"root", "/r"},
                                           {"rows", Json::array({{{"status", "fix"},
                                                                  {"old_name", "A.dwg"},
                                                                  {"new_name", "a.dwg"},
                                                                  {"path", "/r/A.dwg"},
                                                                  {"reason", "case"}}})}});
  ASSERT_TRUE(written.ok) << written.body;
  EXPECT_EQ(written.body, "1");
  EXPECT_EQ(read_file(dir_ / "a.csv"),
            "Status,Folder,Current name,Proposed name,Reason,Full "
            "path\r\nFix,.,A.dwg,a.dwg,case,/r/A.dwg\r\n");
  // A row with only a status is refused for missing fields. Only the start of the refusal is
  // pinned.
  const Reply bad =
      run("export_csv",
          {{"path", dir_ / "b.csv"}, {"root", "/r"}, {"rows", Json::array({{{"status", "fix"}}})}});
  EXPECT_FALSE(bad.ok);
  EXPECT_EQ(bad.body.rfind("invalid args `rows` for command `export_csv`: missing field", 0), 0u)
      << bad.body;
}

}  // namespace
}  // namespace dravolint::app

namespace dravolint::app {
namespace {

struct LabelCase {
  const char* path;
  const char* label;
};

class FolderLabel : public ::testing::TestWithParam<LabelCase> {};

// Trailing "/" and "/." are ignored, and a relative name is kept. Root, an empty path, ".", a path
// ending in ".." and a name with invalid bytes all fall back to "this folder".
TEST_P(FolderLabel, NamesTheLastFolderLevel) {
  EXPECT_EQ(folder_label(GetParam().path), GetParam().label);
}

INSTANTIATE_TEST_SUITE_P(
    App, FolderLabel,
    ::testing::Values(LabelCase{"/jobs/Drawings", "Drawings"},
                      LabelCase{"/jobs/Drawings/", "Drawings"},
                      LabelCase{"/jobs/Drawings/.", "Drawings"},
                      LabelCase{"/jobs/Tower A", "Tower A"}, LabelCase{"/", "this folder"},
                      LabelCase{"", "this folder"}, LabelCase{".", "this folder"},
                      LabelCase{"/jobs/..", "this folder"},
                      LabelCase{"/jobs/\xff\xfe", "this folder"}, LabelCase{"Plans", "Plans"}));

// Seven files: the ~$lock file is never sampled. The flat learn samples the three top-level files,
// and the recursive one adds the three in old for six. The learnt name uses the folder's label,
// and a trailing slash on the path is accepted.
TEST_F(Commands, LearnFromTheFolderAloneOrTheWholeTree) {
  build_tree(dir_.path(),
             {"Tower A/A-101.dwg", "Tower A/A-102.dwg", "Tower A/S-201.dwg", "Tower A/old/x.dwg",
              "Tower A/old/y.dwg", "Tower A/old/z.dwg", "Tower A/~$lock.dwg"});
  const Reply flat = run("infer_ruleset", {{"path", dir_ / "Tower A"}, {"recursive", false}});
  ASSERT_TRUE(flat.ok) << flat.body;
  const Json learnt = parse(flat.body);
  EXPECT_EQ(learnt["ruleset"]["name"], "Learned from “Tower A”");
  EXPECT_EQ(learnt["sampled"], 3);
  const Reply deep = run("infer_ruleset", {{"path", dir_ / "Tower A/"}, {"recursive", true}});
  ASSERT_TRUE(deep.ok) << deep.body;
  EXPECT_EQ(parse(deep.body)["sampled"], 6);

  const Reply not_folder = run("infer_ruleset", {{"path", dir_ / "nope"}, {"recursive", true}});
  EXPECT_EQ(not_folder.body, "Not a folder: " + (dir_ / "nope"));
  // recursive must be a JSON boolean: the string "yes" is refused.
  const Reply refused = run("infer_ruleset", {{"path", dir_.path()}, {"recursive", "yes"}});
  EXPECT_EQ(refused.body,
            "invalid args `recursive` for command `infer_ruleset`: invalid type: string \"yes\", "
            "expected a boolean");
}

// Of the four names, the blank one is not counted, while the padded one with a folder part still
// is. That makes three sampled.
TEST_F(Commands, LearnFromTypedNames) {
  const Reply learnt = run("infer_ruleset_from_names",
                           {{"names", {"A-101.dwg", " /x/A-102.dwg ", "S-201.dwg", ""}}});
  ASSERT_TRUE(learnt.ok) << learnt.body;
  EXPECT_EQ(parse(learnt.body)["ruleset"]["name"], "Learned from “your examples”");
  EXPECT_EQ(parse(learnt.body)["sampled"], 3);
  // An empty list is refused with the same text as a folder that has too few named files.
  const Reply none = run("infer_ruleset_from_names", {{"names", Json::array()}});
  EXPECT_FALSE(none.ok);
  EXPECT_EQ(none.body,
            "This folder doesn't have enough named files to learn a pattern from. Add more files, "
            "or build the standard by hand.");
}

}  // namespace
}  // namespace dravolint::app
