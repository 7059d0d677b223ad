#include "audit/scan.h"

#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

#include "platform/fs.h"
#include "platform/path_text.h"
#include "platform/walk.h"
#include "records/record_io.h"
#include "rules/builtins.h"
#include "rules/compile.h"
#include "rules/evaluate.h"
#include "rules/judge.h"
#include "support/event_sink.h"
#include "support/read_only_folder.h"
#include "support/standards.h"
#include "support/temp_dir.h"
#include "text/unicode.h"
#include "text/utf8.h"

namespace dravolint::audit {
namespace {

using namespace dravolint::testing;
using records::RenameProposal;
using records::ScanResult;

std::string progress(const char* phase, int done, int total) {
  return std::string("scan:progress {\"phase\":\"") + phase +
         "\",\"done\":" + std::to_string(done) + ",\"total\":" + std::to_string(total) + "}";
}

void make_files(const std::string& folder, int count) {
  for (int i = 0; i < count; ++i) write_file(folder + "/f" + std::to_string(i) + ".txt", "");
}

class Scan : public ::testing::Test {
 protected:
  ScanResult scan(const std::string& root) {
    auto result = scan_to_record(root, ruleset_, sink_);
    EXPECT_TRUE(result.ok()) << result.error().text;
    if (result.ok()) {
      EXPECT_EQ(result->total, result->compliant + result->proposals.size());
      return result.value();
    }
    return ScanResult{};
  }
  RenameProposal row_for(const std::string& path) {
    const std::string name = path.substr(path.rfind('/') + 1);
    const rules::NameVerdict verdict = rules::evaluate_file_name(name, ruleset_);
    return RenameProposal{name, verdict.proposed, path, std::string(rules::status_word(verdict)),
                          verdict.reason};
  }

  TempDir dir_;
  RecordingEventSink sink_;
  rules::CompiledRuleset ruleset_ = drawing_standard();
};

TEST_F(Scan, AnEmptyFolderSendsTheOpeningAndClosingEventsOnly) {
  EXPECT_EQ(scan(dir_.path()), (ScanResult{dir_.path(), 0, 0, {}, 0, {}, 0}));
  EXPECT_EQ(sink_.lines(),
            (std::vector<std::string>{progress("checking", 0, 0), progress("checking", 0, 0)}));
}

TEST_F(Scan, AThousandFilesSendCheckingEventsOnly) {
  make_files(dir_.path(), 1000);
  const ScanResult result = scan(dir_.path());
  EXPECT_EQ(result.total, 1000u);
  EXPECT_EQ(result.compliant, 1000u);  // .txt is outside the standard
  EXPECT_EQ(sink_.lines(), (std::vector<std::string>{progress("checking", 0, 1000),
                                                     progress("checking", 1000, 1000),
                                                     progress("checking", 1000, 1000)}));
}

TEST_F(Scan, DiscoveringEventsComeEvery2000FilesFound) {
  make_files(dir_ / "one", 2500);
  make_files(dir_ / "two", 2000);
  scan(dir_.path());
  EXPECT_EQ(sink_.lines(),
            (std::vector<std::string>{
                progress("discovering", 2000, 0), progress("discovering", 4000, 0),
                progress("checking", 0, 4500), progress("checking", 1000, 4500),
                progress("checking", 2000, 4500), progress("checking", 3000, 4500),
                progress("checking", 4000, 4500), progress("checking", 4500, 4500)}));
}

TEST_F(Scan, ALargeTreeKeepsEveryEventAndRowInWalkOrder) {
  // Large enough to be judged on several threads; the answer must not show it.
  for (int i = 0; i < 10500; ++i) {
    const char* name = i % 3 == 0 ? "A-%03d.dwg" : i % 3 == 1 ? "a-%03d.dwg" : "notes %d.dwg";
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, name, i % 1000);
    write_file(dir_ / ("d" + std::to_string(i / 1000) + "/" + std::to_string(i / 1000 % 7) + " " +
                       std::to_string(i) + " " + buffer),
               "");
  }
  write_file(dir_ / "d3/.hidden", "");
  const ScanResult result = scan(dir_.path());
  std::vector<std::string> expected_events;
  for (int done = 2000; done <= 10000; done += 2000) {
    expected_events.push_back(progress("discovering", done, 0));
  }
  expected_events.push_back(progress("checking", 0, 10500));
  for (int done = 1000; done <= 10000; done += 1000) {
    expected_events.push_back(progress("checking", done, 10500));
  }
  expected_events.push_back(progress("checking", 10500, 10500));
  EXPECT_EQ(sink_.lines(), expected_events);

  const std::vector<std::string> walked =
      platform::walk_files(dir_.path(), rules::ignore_filter(ruleset_));
  ASSERT_EQ(walked.size(), 10500u);  // the hidden file is not walked
  std::vector<RenameProposal> expected_rows;
  for (const std::string& path : walked) {
    RenameProposal row = row_for(path);
    if (row.status != "compliant") expected_rows.push_back(row);
  }
  EXPECT_EQ(result.total, 10500u);
  EXPECT_EQ(result.proposals, expected_rows);
}

TEST_F(Scan, SortsNamesIntoCompliantFixAndReviewInWalkOrder) {
  build_tree(dir_.path(), {"A-001.dwg", "sub/a-002.dwg", "notes.dwg", "sub/S-003.dwg", "readme.txt",
                           "x.bak", "_old/a-009.dwg", ".hidden.dwg", "link->sub"});
  const ScanResult result = scan(dir_.path());
  EXPECT_EQ(result.root, dir_.path());
  // A-001, notes, readme, and inside sub a-002 and S-003; the rest are not judged, and the
  // link to sub is no file.
  EXPECT_EQ(result.total, 5u);
  EXPECT_EQ(result.unreadable, 0u);
  // x.bak is counted as left out by the ignore rules; the ignored _old folder is never
  // entered (its drawing is not counted), and a hidden file is no file of the audit.
  EXPECT_EQ(result.ignored, 1u);
  // Root files come before those of its subfolders; each row carries its own verdict.
  ASSERT_EQ(result.proposals.size(), 2u);
  for (const RenameProposal& row : result.proposals) EXPECT_EQ(row, row_for(row.path));
  EXPECT_EQ(result.proposals[0].status, "review");
  EXPECT_EQ(result.proposals[0].path, dir_ / "notes.dwg");
  EXPECT_EQ(result.proposals[1].status, "fix");
  EXPECT_EQ(result.proposals[1].path, dir_ / "sub/a-002.dwg");
  EXPECT_EQ(result.proposals[1].new_name, "A-002.dwg");
}

TEST_F(Scan, LockAndAutosaveFilesAreLeftOutUnderAStandardWithoutAnIgnoreList) {
  // A standard imported without an ignore list, applying to every file: the drawing open
  // in CAD is judged, the files CAD keeps beside it are neither counted nor proposed.
  ruleset_ = compile_or_fail(standard({field("Name", FieldKind::Text{}, Case::lower)}));
  ASSERT_TRUE(ruleset_.ruleset.ignore.empty());
  build_tree(dir_.path(), {"Site Plan.dwg", "Site Plan.dwl", "Site Plan.dwl2",
                           "Site Plan_1_2_3.sv$", "~$Notes.docx"});
  const ScanResult result = scan(dir_.path());
  EXPECT_EQ(result.total, 1u);
  EXPECT_EQ(result.ignored, 4u);
  ASSERT_EQ(result.proposals.size(), 1u);
  EXPECT_EQ(result.proposals[0].path, dir_ / "Site Plan.dwg");
}

// A folder named like a lock is a folder: its drawings are audited, under a standard with
// the built-in ignore list (which holds "*.dwl") as under one without any, while the lock
// files beside them are left out.
class ScanFolderNamedLikeALock : public Scan,
                                 public ::testing::WithParamInterface<std::vector<std::string>> {};

TEST_P(ScanFolderNamedLikeALock, IsEnteredAndItsDrawingsJudged) {
  records::Ruleset standard_with_list =
      standard({field("Discipline", FieldKind::Enum{{"A", "S", "M"}}, Case::upper),
                field("Number", FieldKind::Sequence{3})});
  standard_with_list.apply_ext = {"dwg"};
  standard_with_list.ignore = GetParam();
  ruleset_ = compile_or_fail(standard_with_list);
  build_tree(dir_.path(), {"Site.dwl/a-001.dwg", "Site.dwl/a-001.dwl", "Site.DWL2/deeper/m-002.dwg",
                           "~$Old/s-003.dwg", "plan.dwl", "A-004.dwg"});
  const ScanResult result = scan(dir_.path());
  EXPECT_EQ(result.total, 4u);
  std::vector<std::string> proposed;
  for (const RenameProposal& row : result.proposals) proposed.push_back(row.path);
  EXPECT_EQ(proposed,
            (std::vector<std::string>{dir_ / "Site.DWL2/deeper/m-002.dwg",
                                      dir_ / "Site.dwl/a-001.dwg", dir_ / "~$Old/s-003.dwg"}));
}

INSTANTIATE_TEST_SUITE_P(Audit, ScanFolderNamedLikeALock,
                         ::testing::Values(std::vector<std::string>{},
                                           rules::default_ignore_list()));

// A rename the apply would refuse is marked on its row as the walk's listing finds it: a
// drawing open in CAD (its lock beside it, in any letter case; a folder of that name is no
// lock) and a file in a folder where the system refuses new names. The lock is named, and
// comes first.
TEST_F(Scan, RowsTheApplyWouldRefuseSayWhy) {
  build_tree(dir_.path(), {"open/a-001.dwg", "open/A-001.DWL", "open/a-002.dwg", "open/notes.dwg",
                           "open/NOTES.dwl2", "open/s-003.dwg", "open/s-003.dwl/",
                           "issued/a-010.dwg", "issued/a-011.dwg", "issued/a-011.dwl"});
  ReadOnlyFolder issued(dir_ / "issued");
  const ScanResult result = scan(dir_.path());
  std::map<std::string, std::string> held;
  for (const RenameProposal& row : result.proposals) {
    held[row.path.substr(dir_.path().size() + 1)] =
        row.held.value_or("-") + " " + row.lock_file.value_or("-");
  }
  EXPECT_EQ(held, (std::map<std::string, std::string>{
                      {"issued/a-010.dwg", "read-only -"},
                      {"issued/a-011.dwg", "in use a-011.dwl"},
                      {"open/a-001.dwg", "in use A-001.DWL"},
                      {"open/a-002.dwg", "- -"},
                      {"open/notes.dwg", "in use NOTES.dwl2"},
                      {"open/s-003.dwg", "- -"},
                  }));
}

// A fix whose file a link of the tree leads to (beside it, from another folder, by an
// absolute path) is marked as the apply would refuse it: renamed, the file would leave the
// link leading nowhere. A file no link leads to, and a row held for another reason, are as
// they were.
TEST_F(Scan, AFixALinkLeadsToIsMarkedAsBreakingIt) {
  build_tree(dir_.path(),
             {"job/a-001.dwg", "job/a-002.dwg", "job/a-003.dwg", "job/a-004.dwg", "job/a-004.dwl",
              "job/current.dwg->a-001.dwg", "job/sub/latest.dwg->../a-002.dwg",
              "job/abs.dwg->" + (dir_ / "job/a-004.dwg")});
  const ScanResult result = scan(dir_.path());
  std::map<std::string, std::string> held;
  for (const RenameProposal& row : result.proposals) {
    const std::string path = row.path.substr(dir_.path().size() + 1);
    if (path.find("/a-00") != std::string::npos) {
      held[path] = row.status + " " + row.held.value_or("-");
    }
  }
  EXPECT_EQ(held, (std::map<std::string, std::string>{
                      {"job/a-001.dwg", "fix breaks link"},
                      {"job/a-002.dwg", "fix breaks link"},
                      {"job/a-003.dwg", "fix -"},
                      {"job/a-004.dwg", "fix in use"},
                  }));
}

// An append-only folder passes every access check, yet the system lets no name in it go: its
// rows are marked read-only as well, so the audit holds them back before the confirm.
TEST_F(Scan, RowsInAnAppendOnlyFolderAreMarkedReadOnly) {
  // A tmpfs (a $TMPDIR in memory) keeps no such flag: the tree then goes on the disk the test
  // runs from.
  TempDir on_disk(std::filesystem::current_path().string());
  std::string root;
  std::optional<AppendOnlyFolder> added;
  for (const std::string& base : {dir_.path(), on_disk.path()}) {
    build_tree(base, {"added/a-020.dwg", "added/b-021.dwg", "free/a-030.dwg"});
    added.emplace(base + "/added");
    if (added->supported()) {
      root = base;
      break;
    }
    added.reset();
  }
  if (root.empty())
    GTEST_SKIP() << "no file system here (or no right) to make a folder append-only";
  // The fixture shows the fault: the system refuses the rename, though access says yes.
  ASSERT_EQ(::access((root + "/added").c_str(), W_OK | X_OK), 0);
  ASSERT_NE(::rename((root + "/added/a-020.dwg").c_str(), (root + "/added/A-020.dwg").c_str()), 0);
  ASSERT_EQ(errno, EPERM);

  const ScanResult result = scan(root);
  std::map<std::string, std::string> held;
  for (const RenameProposal& row : result.proposals) {
    held[row.path.substr(root.size() + 1)] = row.held.value_or("-");
  }
  EXPECT_EQ(held, (std::map<std::string, std::string>{{"added/a-020.dwg", "read-only"},
                                                      {"added/b-021.dwg", "read-only"},
                                                      {"free/a-030.dwg", "-"}}));
}

// A drawing the system holds (an issued sheet made immutable or append-only) is marked on its
// fix's row with the reason the dry run gives, and held back before the confirm: the apply
// would refuse it. Its folder takes every other rename, so it is not a folder that can't be
// written. A review row, for which no rename is proposed, is not asked about.
TEST_F(Scan, RowsOfFilesTheSystemHoldsAreMarkedHeldBySystem) {
  build_tree(dir_.path(), {"issued/a-010.dwg", "issued/a-011.dwg", "issued/a-012.dwg",
                           "issued/A-013.dwg", "issued/notes.dwg"});
  SystemHeldFile immutable(dir_ / "issued/a-010.dwg", FS_IMMUTABLE_FL);
  SystemHeldFile append_only(dir_ / "issued/a-011.dwg", FS_APPEND_FL);
  SystemHeldFile compliant(dir_ / "issued/A-013.dwg", FS_IMMUTABLE_FL);
  SystemHeldFile review(dir_ / "issued/notes.dwg", FS_IMMUTABLE_FL);
  if (!immutable.held() || !append_only.held())
    GTEST_SKIP() << "no right here (or no file system) to hold a file";
  const ScanResult result = scan(dir_.path());
  EXPECT_EQ(result.total, 5u);
  std::map<std::string, std::string> held;
  for (const RenameProposal& row : result.proposals) {
    held[row.path.substr(dir_.path().size() + 1)] = row.status + " " + row.held.value_or("-");
  }
  EXPECT_EQ(held, (std::map<std::string, std::string>{
                      {"issued/a-010.dwg", "fix held by system"},
                      {"issued/a-011.dwg", "fix held by system"},
                      {"issued/a-012.dwg", "fix -"},
                      {"issued/notes.dwg", "review -"},
                  }));
}

// Past the first few thousand files the rows are judged on evaluator threads, which ask the
// system of each folder (does it take new names, does its disk keep holds) the first time one
// of its rows needs it: the marks are those of a small scan.
TEST_F(Scan, MarksOfRowsJudgedOnManyThreadsAreThoseOfASmallScan) {
  make_files(dir_ / "bulk", 9000);  // listed first: every folder after it is judged on threads
  build_tree(dir_.path(), {"held/a-020.dwg", "held/a-021.dwg", "issued/a-010.dwg",
                           "issued/a-011.dwg", "issued/a-011.dwl", "open/a-030.dwg"});
  SystemHeldFile immutable(dir_ / "held/a-020.dwg", FS_IMMUTABLE_FL);
  ReadOnlyFolder issued(dir_ / "issued");
  const ScanResult result = scan(dir_.path());
  std::map<std::string, std::string> held;
  for (const RenameProposal& row : result.proposals) {
    held[row.path.substr(dir_.path().size() + 1)] = row.held.value_or("-");
  }
  EXPECT_EQ(held, (std::map<std::string, std::string>{
                      {"held/a-020.dwg", immutable.held() ? "held by system" : "-"},
                      {"held/a-021.dwg", "-"},
                      {"issued/a-010.dwg", "read-only"},
                      {"issued/a-011.dwg", "in use"},
                      {"open/a-030.dwg", "-"},
                  }));
}

// The walk keeps only so many folders open for the questions of their rows; a folder past
// those, judged after the walk has gone far beyond it, is asked by its path instead: its
// rows are marked as the rows of a folder kept open are. Fewer files than start the
// evaluator threads, so every folder waits for the end of the walk to be judged.
TEST_F(Scan, FoldersPastThoseKeptOpenAreMarkedAsTheFirst) {
  constexpr int kFolders = 300;
  std::vector<std::string> tree;
  for (int f = 1; f <= kFolders; ++f) {
    const std::string folder = "f" + std::to_string(1000 + f);  // listed in this order
    tree.push_back(folder + "/a-010.dwg");
    tree.push_back(folder + "/a-011.dwg");
  }
  build_tree(dir_.path(), tree);
  struct Mark {
    std::string folder;
    std::string want_010;  // the mark of a-010.dwg, which the system holds
    std::string want_011;
  };
  std::vector<Mark> marks;
  std::vector<std::unique_ptr<SystemHeldFile>> held;
  std::vector<std::unique_ptr<ReadOnlyFolder>> read_only;
  for (const int f : {1, kFolders - 1}) {
    const std::string folder = "f" + std::to_string(1000 + f);
    held.push_back(
        std::make_unique<SystemHeldFile>(dir_ / (folder + "/a-010.dwg"), FS_IMMUTABLE_FL));
    if (!held.back()->held()) GTEST_SKIP() << "no right here (or no file system) to hold a file";
    marks.push_back({folder, "held by system", "-"});
  }
  for (const int f : {2, kFolders}) {
    const std::string folder = "f" + std::to_string(1000 + f);
    read_only.push_back(std::make_unique<ReadOnlyFolder>(dir_ / folder));
    marks.push_back({folder, "read-only", "read-only"});
  }
  const ScanResult result = scan(dir_.path());
  EXPECT_EQ(result.total, 2u * kFolders);
  EXPECT_EQ(result.unreadable, 0u);
  std::map<std::string, std::string> rows;
  for (const RenameProposal& row : result.proposals) {
    rows[row.path.substr(dir_.path().size() + 1)] = row.held.value_or("-");
  }
  for (const Mark& mark : marks) {
    EXPECT_EQ(rows[mark.folder + "/a-010.dwg"], mark.want_010) << mark.folder;
    EXPECT_EQ(rows[mark.folder + "/a-011.dwg"], mark.want_011) << mark.folder;
  }
  EXPECT_EQ(rows["f1150/a-010.dwg"], "-");
}

// A folder the ignore rules leave out is never entered, so its drawings are not counted, but
// the folder is: a root holding nothing else is not "a folder with no files". A hidden folder
// is no folder of the audit at all.
TEST_F(Scan, FoldersTheIgnoreRulesLeaveOutAreCounted) {
  struct Case {
    std::vector<std::string> tree;
    std::uint64_t total;
    std::uint64_t ignored;
    std::uint64_t ignored_folders;
  };
  const Case cases[] = {
      {{"_old/a-001.dwg", "_old/b.dwg", "_old/c.dwg", "x.bak"}, 0, 1, 1},
      {{"_old/", "sub/_OLD/a.dwg", "sub/_old/b.dwg", "A-001.dwg", "Thumbs.db"}, 1, 1, 3},
      {{".git/a.dwg", "A-001.dwg"}, 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tree.front());
    TempDir root;
    build_tree(root.path(), c.tree);
    const ScanResult result = scan(root.path());
    EXPECT_EQ(result.total, c.total);
    EXPECT_EQ(result.ignored, c.ignored);
    EXPECT_EQ(result.ignored_folders, c.ignored_folders);
  }
}

// A fix whose new name its folder already holds, in this or another letter case or either
// Unicode spelling, names the entry that holds it, so the user can choose which drawing
// gets the name before anything is tried. A case-only fix of the file itself, a twin in
// another folder and a folder of the proposed name are told apart.
TEST_F(Scan, AFixWhoseNewNameItsFolderHoldsNamesTheHolder) {
  ruleset_ = compile_or_fail(standard({field("Name", FieldKind::Text{}, Case::lower)}));
  const std::string composed = "Caf\xC3\xA9";  // "Café" as Windows writes it
  const std::string nfd = "cafe\xCC\x81";      // "café" as a Mac writes it
  build_tree(dir_.path(), {"a/Site Plan.dwg", "a/site-plan.dwg", "b/Site Plan.dwg", "c/OWN.dwg",
                           "d/" + composed + ".dwg", "d/" + nfd + ".dwg", "e/Roof.dwg",
                           "e/ROOF.dwg", "f/Grid.dwg", "f/grid.dwg/", "g/Plan.dwg", "g/PLAN.DWG",
                           // The Kelvin sign composes to an ASCII "K": a name that is not ASCII
                           // holds an ASCII one.
                           "h/KEY.dwg",
                           "h/\xE2\x84\xAA"
                           "ey.dwg"});
  const ScanResult result = scan(dir_.path());
  std::map<std::string, std::string> taken;
  for (const RenameProposal& row : result.proposals) {
    if (row.status != "fix") continue;
    taken[row.path.substr(dir_.path().size() + 1) + " -> " + row.new_name] =
        row.taken_by.value_or("-");
  }
  EXPECT_EQ(taken, (std::map<std::string, std::string>{
                       {"a/Site Plan.dwg -> site-plan.dwg", "site-plan.dwg"},
                       {"b/Site Plan.dwg -> site-plan.dwg", "-"},
                       {"c/OWN.dwg -> own.dwg", "-"},
                       {"d/" + composed + ".dwg -> caf\xC3\xA9.dwg", nfd + ".dwg"},
                       {"e/ROOF.dwg -> roof.dwg", "Roof.dwg"},
                       {"e/Roof.dwg -> roof.dwg", "ROOF.dwg"},
                       {"f/Grid.dwg -> grid.dwg", "grid.dwg"},
                       {"g/PLAN.DWG -> plan.DWG", "Plan.dwg"},
                       {"g/Plan.dwg -> plan.dwg", "PLAN.DWG"},
                       {"h/KEY.dwg -> key.dwg",
                        "\xE2\x84\xAA"
                        "ey.dwg"},
                       {"h/\xE2\x84\xAA"
                        "ey.dwg -> key.dwg",
                        "KEY.dwg"},
                   }));
}

// A folder's names and what the system says of it serve each of its rows, however the rows
// are split between the chunks the evaluator threads judge and whichever thread judges its
// last: the holder of a new name is named in the folder's first rows and its last, and a
// file the system holds among its last rows is marked.
TEST_F(Scan, AFolderJudgedInManyChunksKeepsItsNamesAndMarksToItsLastRow) {
  ruleset_ = compile_or_fail(standard({field("Name", FieldKind::Text{}, Case::lower)}));
  make_files(dir_ / "bulk", 9000);  // listed first: "plans" is judged on threads
  // "Plan NNNN.dwg" is fixed to "plan-NNNN.dwg", a name some of them find taken.
  std::vector<std::string> tree;
  std::map<std::string, std::string> expected;
  for (int i = 0; i < 1000; ++i) {
    char number[8];
    std::snprintf(number, sizeof number, "%04d", i);
    const std::string fixed = std::string("plan-") + number + ".dwg";
    const bool taken = i % 100 == 0 || i == 999;
    tree.push_back(std::string("plans/Plan ") + number + ".dwg");
    if (taken) tree.push_back("plans/" + fixed);
    expected[std::string("Plan ") + number + ".dwg"] = taken ? fixed : "-";
  }
  build_tree(dir_.path(), tree);
  SystemHeldFile immutable(dir_ / "plans/Plan 0998.dwg", FS_IMMUTABLE_FL);
  if (immutable.held()) expected["Plan 0998.dwg"] += " held by system";

  const ScanResult result = scan(dir_.path());
  std::map<std::string, std::string> rows;
  for (const RenameProposal& row : result.proposals) {
    if (row.status != "fix" || row.path.find("/plans/") == std::string::npos) continue;
    rows[row.old_name] = row.taken_by.value_or("-") + (row.held ? " " + *row.held : "");
  }
  EXPECT_EQ(rows, expected);
}

TEST_F(Scan, NamesThatAreNotUtf8AreReviewRowsEvenWithALeadingDot) {
  build_tree(dir_.path(), {"bad\xff.dwg", ".\xfe.dwg", ".skipped.dwg"});
  const ScanResult result = scan(dir_.path());
  EXPECT_EQ(result.total, 2u);
  ASSERT_EQ(result.proposals.size(), 2u);
  std::vector<std::string> names = {result.proposals[0].old_name, result.proposals[1].old_name};
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{".\xEF\xBF\xBD.dwg", "bad\xEF\xBF\xBD.dwg"}));
  for (const RenameProposal& row : result.proposals) {
    EXPECT_EQ(row.status, "review");
    EXPECT_EQ(row.new_name, "");
    EXPECT_EQ(platform::shown_part(row.path), dir_ / row.old_name);
    EXPECT_NE(row.path.find('\0'), std::string::npos);
    EXPECT_EQ(
        row.reason,
        "file name contains characters Dravolint can't process \xE2\x80\x94 rename it by hand");
  }
}

// A file in a folder whose name is not UTF-8 has no path that the page can send back, so
// a proposal for it could only miss it or, through the replacement character, name a
// different file. Its own name still decides whether it is hidden.
TEST_F(Scan, FilesInAFolderNamedOutsideUtf8AreReviewRowsNeverFixes) {
  build_tree(dir_.path(),
             {"Proj\xff/a-001.dwg", "Proj\xff/.hidden.dwg", "Proj\xEF\xBF\xBD/a-002.dwg"});
  const ScanResult result = scan(dir_.path());
  EXPECT_EQ(result.total, 2u);
  ASSERT_EQ(result.proposals.size(), 2u);
  std::vector<RenameProposal> rows = result.proposals;
  std::sort(rows.begin(), rows.end(), [](const RenameProposal& a, const RenameProposal& b) {
    return a.old_name < b.old_name;
  });
  EXPECT_EQ(rows[0].old_name, "a-001.dwg");
  EXPECT_EQ(rows[0].path, platform::path_as_text(dir_ / "Proj\xff/a-001.dwg"));
  EXPECT_EQ(rows[0].status, "review");
  EXPECT_EQ(rows[0].new_name, "");
  EXPECT_EQ(rows[0].reason,
            "file name contains characters Dravolint can't process \xE2\x80\x94 rename it by hand");
  // The folder really named with U+FFFD is ordinary text: its file gets its fix.
  EXPECT_EQ(rows[1], row_for(dir_ / "Proj\xEF\xBF\xBD/a-002.dwg"));
  EXPECT_EQ(rows[1].status, "fix");
}

// A name that is not UTF-8, or a folder above it that is not, beside a file or folder
// really named with U+FFFD where its bad bytes stand: every row keeps a path of its own,
// and the path of a row that cannot be renamed names no file at all, so no command given
// it can reach the other file. The real U+FFFD names are ordinary rows with their paths.
TEST_F(Scan, NoTwoRowsShareAPathAndAnUnreadableRowNamesNoFile) {
  build_tree(dir_.path(),
             {"a\xff.dwg", "a\xEF\xBF\xBD.dwg", "a\xfe.dwg", "P\xff/a-001.dwg", "P\xff/b\xfe.dwg",
              "P\xEF\xBF\xBD/a-001.dwg", "P\xEF\xBF\xBD/b\xEF\xBF\xBD.dwg"});
  const ScanResult result = scan(dir_.path());
  ASSERT_EQ(result.proposals.size(), 7u);
  std::set<std::string> paths;
  std::size_t unreadable = 0;
  for (const RenameProposal& row : result.proposals) {
    EXPECT_TRUE(paths.insert(row.path).second) << "shared: " << row.path;
    if (row.reason == kUnprocessableNameReason) {
      ++unreadable;
      EXPECT_NE(row.path.find('\0'), std::string::npos) << row.path;
      EXPECT_EQ(row.new_name, "");
    } else {
      // A real file, the one the row names.
      EXPECT_EQ(row, row_for(row.path));
      EXPECT_TRUE(platform::is_file(row.path)) << row.path;
    }
  }
  EXPECT_EQ(unreadable, 4u);
  EXPECT_TRUE(paths.contains(dir_ / "a\xEF\xBF\xBD.dwg"));
  EXPECT_TRUE(paths.contains(dir_ / "P\xEF\xBF\xBD/a-001.dwg"));
  EXPECT_TRUE(paths.contains(dir_ / "P\xEF\xBF\xBD/b\xEF\xBF\xBD.dwg"));
}

// The first entry of `folder`, by name, other than `self`, that holds `proposed` in any
// letter case or Unicode spelling: every name compared in turn.
std::optional<std::string> first_clash(const std::string& folder, const std::string& self,
                                       const std::string& proposed) {
  auto listing = platform::list_folder(folder, platform::FinalLink::follow);
  if (!listing.ok()) return std::nullopt;
  std::vector<std::string> names;
  for (const platform::DirEntry& e : listing->entries) names.push_back(e.name);
  std::sort(names.begin(), names.end());
  const std::string key = text::to_lower(text::to_nfc(proposed));
  for (const std::string& name : names) {
    if (name != self && text::to_lower(text::to_nfc(name)) == key) return text::lossy_utf8(name);
  }
  return std::nullopt;
}

// The scan as it was first written: one thread, one path string per file, every verdict
// made into a record, the record writer at the end. The scan must answer the same bytes.
std::string serial_scan_json(const std::string& root, const rules::CompiledRuleset& ruleset) {
  ScanResult result;
  result.root = root;
  std::vector<std::string> files;
  const platform::WalkFilter ignore = rules::ignore_filter(ruleset);
  result.unreadable = platform::walk_tree(
      root,
      [&](std::string_view name, platform::EntryType kind) {
        const bool kept = ignore(name, kind);
        if (!kept)
          ++(kind == platform::EntryType::folder ? result.ignored_folders : result.ignored);
        return kept;
      },
      [&](platform::WalkEntry entry) { files.push_back(std::move(entry.path)); });
  for (const std::string& path : files) {
    const rules::Judgement j = rules::judge(path, ruleset);
    const std::string name(path.substr(path.rfind('/') + 1));
    if (j.outcome == rules::Outcome::skipped) continue;
    ++result.total;
    if (j.outcome == rules::Outcome::unreadable_name) {
      result.proposals.push_back(RenameProposal{text::lossy_utf8(name), "",
                                                platform::path_as_text(path), "review",
                                                kUnprocessableNameReason});
      continue;
    }
    switch (j.verdict.kind) {
      case rules::NameVerdict::Kind::Compliant:
        ++result.compliant;
        break;
      case rules::NameVerdict::Kind::Fix:
        result.proposals.push_back(
            RenameProposal{name, j.verdict.proposed, path, "fix", j.verdict.reason});
        result.proposals.back().taken_by =
            first_clash(path.substr(0, path.rfind('/')), name, j.verdict.proposed);
        break;
      case rules::NameVerdict::Kind::Review:
        result.proposals.push_back(RenameProposal{name, "", path, "review", j.verdict.reason});
        break;
    }
  }
  return records::scan_result_to_json(result);
}

// The rows of a scan's answer sorted by path, rewritten by the record writer.
std::string sorted_by_path(const std::string& json) {
  auto result = records::from_json_text<ScanResult>(json);
  EXPECT_TRUE(result.ok()) << result.error().text;
  if (!result.ok()) return {};
  std::stable_sort(
      result->proposals.begin(), result->proposals.end(),
      [](const RenameProposal& a, const RenameProposal& b) { return a.path < b.path; });
  return records::scan_result_to_json(result.value());
}

TEST_F(Scan, AnswersTheBytesOfTheSerialScanOnEveryCore) {
  // Names of every kind, among them names the answer must escape, a folder whose name is
  // not UTF-8 and enough files for several threads, judging while the walk goes on, and a
  // last, partial chunk.
  const std::vector<std::string> kinds = {"A-%03d.dwg",     "a-%03d.dwg",    "notes %d.dwg",
                                          ".hidden %d.dwg", "x%d.bak",       "q\"uote\\%d.dwg",
                                          "tab\t%d.dwg",    "bad\xff%d.dwg", "caf\xC3\xA9 %d.dwg",
                                          "S-%03d.DWG",     "plan %d.txt",   "M_%03d.dwg"};
  for (int i = 0; i < 20321; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, kinds[static_cast<std::size_t>(i) % kinds.size()].c_str(),
                  i % 1000);
    const std::string folder = i % 97 == 0 ? "Proj\xfe" : "p" + std::to_string(i % 23);
    write_file(dir_ / (folder + "/s" + std::to_string(i % 5) + "/" + name), "");
  }
  write_file(dir_ / "_old/a-001.dwg", "");
  // Names that another entry of their folder already holds in another letter case.
  for (const char* name : {"A-001.dwg", "a-001.dwg", "S-002.DWG", "s-002.dwg", "M_003.dwg"}) {
    write_file(dir_ / (std::string("clash/") + name), "");
  }
  RecordingEventSink events;
  auto json = scan_to_json(dir_.path(), ruleset_, events);
  ASSERT_TRUE(json.ok()) << json.error().text;
  const std::string reference = serial_scan_json(dir_.path(), ruleset_);
  EXPECT_EQ(json.value(), reference);
  // And whatever order a folder's files come in, the same rows.
  EXPECT_EQ(sorted_by_path(json.value()), sorted_by_path(reference));
  EXPECT_NE(reference.find("\"status\":\"fix\""), std::string::npos);
  EXPECT_NE(reference.find("\xEF\xBF\xBD"), std::string::npos);  // U+FFFD for a bad byte
  EXPECT_NE(reference.find("\"taken_by\""), std::string::npos);
  // Every x%d.bak is left out by the ignore rules, and counted.
  int baks = 0;
  for (int i = 0; i < 20321; ++i) baks += static_cast<std::size_t>(i) % kinds.size() == 4 ? 1 : 0;
  EXPECT_NE(reference.find(",\"ignored\":" + std::to_string(baks) + ",\"ignored_folders\":1}"),
            std::string::npos);  // _old
}

TEST_F(Scan, ARootThatIsNotAFolderIsTheOnlyError) {
  build_tree(dir_.path(), {"plain.dwg", "to-plain->plain.dwg", "dangling->gone"});
  // A folder moved or taken away since it was chosen is not found: it is not "not a folder".
  const std::pair<std::string, std::string> cases[] = {
      {dir_ / "plain.dwg", "Not a folder: "},    {dir_ / "to-plain", "Not a folder: "},
      {dir_ / "missing", "Folder not found: "},  {dir_ / "missing/deeper", "Folder not found: "},
      {dir_ / "dangling", "Folder not found: "}, {std::string(), "Folder not found: "},
  };
  for (const auto& [root, said] : cases) {
    auto result = scan_to_record(root, ruleset_, sink_);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().text, said + root);
  }
  EXPECT_TRUE(sink_.lines().empty());
}

// A link to a folder (a project reached from another share) is no drawing: it is neither a
// row nor counted, nothing behind it is judged, and the answer names it so the user can
// choose it as a folder of its own.
TEST_F(Scan, LinksToFoldersAreNamedNeverListedOrEntered) {
  build_tree(dir_.path(), {"elsewhere/Riverside/Plan One.dwg", "elsewhere/Riverside/a-001.dwg",
                           "share/A-001.dwg", "share/Plan Two.dwg",
                           "share/2401 Riverside->../elsewhere/Riverside",
                           "share/sub/Mill Lane->../../elsewhere"});
  const std::string share = dir_ / "share";
  const ScanResult result = scan(share);
  EXPECT_EQ(result.total, 2u);
  EXPECT_EQ(result.compliant, 1u);
  ASSERT_EQ(result.proposals.size(), 1u);
  EXPECT_EQ(result.proposals[0].path, share + "/Plan Two.dwg");
  EXPECT_EQ(result.linked_folders,
            (std::vector<std::string>{share + "/2401 Riverside", share + "/sub/Mill Lane"}));
  // A folder with no link names none.
  EXPECT_TRUE(scan(dir_ / "elsewhere").linked_folders.empty());
}

TEST_F(Scan, ARootReachedThroughALinkIsScanned) {
  build_tree(dir_.path(), {"real/a-001.dwg", "start->real"});
  const ScanResult result = scan(dir_ / "start");
  EXPECT_EQ(result.total, 1u);
  ASSERT_EQ(result.proposals.size(), 1u);
  EXPECT_EQ(result.proposals[0].path, dir_ / "start/a-001.dwg");
}

TEST_F(Scan, UnreadableFoldersAreCounted) {
  if (::geteuid() == 0) GTEST_SKIP() << "root lists every folder";
  build_tree(dir_.path(), {"locked/a.dwg", "A-001.dwg"});
  ASSERT_EQ(::chmod((dir_ / "locked").c_str(), 0), 0);
  const ScanResult result = scan(dir_.path());
  EXPECT_EQ(result.unreadable, 1u);
  EXPECT_EQ(result.total, 1u);
  ASSERT_EQ(::chmod(dir_.path().c_str(), 0), 0);
  const ScanResult denied = scan(dir_.path());
  EXPECT_EQ(denied, (ScanResult{dir_.path(), 0, 0, {}, 1, {}, 0}));
}

}  // namespace
}  // namespace dravolint::audit
