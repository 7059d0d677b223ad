// The folder watch on real inotify in temporary folders. Every test waits for events with a
// deadline; "nothing was sent" is shown by a sentinel file whose alert arrives after
// everything done before it has been handled.
#include "watch/folder_watch.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/fs.h"
#include "platform/path_text.h"
#include "rules/judge.h"
#include "support/event_sink.h"
#include "support/standards.h"
#include "support/temp_dir.h"

namespace dravolint::watch {
namespace {

namespace fs = std::filesystem;
using namespace dravolint::testing;

constexpr const char* kSentinel = "sentinel.dwg";  // needs review

std::string alert_json(const std::string& path, const std::string& name, const std::string& status,
                       const std::string& reason, const char* suggested) {
  std::string out = "{\"path\":\"" + path + "\",\"name\":\"" + name + "\",\"status\":\"" + status +
                    "\",\"reason\":\"" + reason + "\",\"suggested\":";
  out += suggested ? "\"" + std::string(suggested) + "\"" : "null";
  return out + "}";
}

// A path as an alert's JSON spells it: a path that is not UTF-8 as the audit lists it.
std::string json_path(const std::string& path) {
  std::string out;
  for (const char c : platform::path_as_text(path)) {
    if (c == '\0') {
      out += "\\u0000";
    } else {
      out += c;
    }
  }
  return out;
}

// The alerted paths, relative to `root`, in arrival order.
std::vector<std::string> alerted_paths(const std::vector<Event>& events, const std::string& root) {
  std::vector<std::string> out;
  for (const std::string& p : payloads(events, "watch:alert")) {
    const std::size_t at = p.find("\"path\":\"") + 8;
    std::string path = p.substr(at, p.find('"', at) - at);
    out.push_back(path.substr(root.size() + 1));
  }
  return out;
}

class WatchFixture : public ::testing::Test {
 protected:
  void start(WatchOptions options = {}) {
    auto started = FolderWatch::start(root(), standard_, events_, applying_, options, &own_);
    ASSERT_TRUE(started.ok()) << started.error().text;
    watch_ = std::move(*started);
  }
  std::string root() const { return dir_.path() + "/job"; }
  std::string at(const std::string& rel) const { return root() + "/" + rel; }
  void write(const std::string& rel) { write_file(at(rel), "x"); }
  void mkdirs(const std::string& rel) { fs::create_directories(at(rel)); }
  void move(const std::string& from, const std::string& to) {
    ASSERT_EQ(std::rename(from.c_str(), to.c_str()), 0) << from;
  }
  void remove_all(const std::string& rel) { fs::remove_all(at(rel)); }
  // Moves `from` to `to` (both relative) as a batch of the program does: told first.
  void own_move(std::uint64_t batch, const std::string& from, const std::string& to) {
    const auto file = platform::file_mark(at(from));
    ASSERT_TRUE(file.has_value()) << from;
    own_.expect(batch, at(to), *file);
    move(at(from), at(to));
  }
  int alerts_for(const std::string& rel) {
    const auto paths = alerted_paths(events_.events(), root());
    return static_cast<int>(std::count(paths.begin(), paths.end(), rel));
  }
  void wait_alerts(const std::string& rel, int n) {
    events_.wait_for([&](const auto& events) {
      const auto paths = alerted_paths(events, root());
      return std::count(paths.begin(), paths.end(), rel) >= n;
    });
  }
  // Writes the sentinel into `folder` and waits for its alert: all before it is handled.
  void settle(const std::string& folder = "") {
    const std::string rel = folder.empty() ? kSentinel : folder + "/" + kSentinel;
    const int before = alerts_for(rel);
    if (before > 0) ::unlink(at(rel).c_str());
    write(rel);
    wait_alerts(rel, before + 1);
  }
  std::vector<std::string> alerts_besides_sentinel() {
    std::vector<std::string> out;
    for (std::string& p : alerted_paths(events_.events(), root())) {
      if (p.find(kSentinel) == std::string::npos) out.push_back(std::move(p));
    }
    return out;
  }

  TempDir dir_;
  TempDir elsewhere_;
  rules::CompiledRuleset standard_ = drawing_standard();
  RecordingEventSink events_;
  std::atomic<std::uint64_t> applying_{0};
  OwnChanges own_;
  std::unique_ptr<FolderWatch> watch_;
};

// ---- what arrives, and what is alerted -------------------------------------------------

struct Scenario {
  std::string name;
  std::vector<std::string> tree;  // made before the watch starts
  std::function<void(WatchFixture&)> act;
  std::vector<std::string> alerts;  // relative paths, sorted; the sentinel left out
};

class Scenarios : public WatchFixture, public ::testing::WithParamInterface<Scenario> {
 public:
  using WatchFixture::at;
  using WatchFixture::mkdirs;
  using WatchFixture::move;
  using WatchFixture::remove_all;
  using WatchFixture::wait_alerts;
  using WatchFixture::write;
  TempDir& outside() { return elsewhere_; }
};

const Scenario kScenarios[] = {
    {"bad_name_alerts_once",
     {},
     [](WatchFixture& fx) {
       auto& f = static_cast<Scenarios&>(fx);
       f.write("a-001.dwg");
       f.write("tmp.txt");
       // A second creation event for the same, still non-compliant path.
       f.move(f.at("tmp.txt"), f.at("a-001.dwg"));
     },
     {"a-001.dwg"}},
    {"content_ignored_and_dot_names_send_nothing",
     {"a-009.dwg", "_old/"},
     [](WatchFixture& fx) {
       auto& f = static_cast<Scenarios&>(fx);
       write_file(f.at("a-009.dwg"), "changed");
       f.write("A-001.dwg");
       f.write("x.bak");
       f.write("Thumbs.db");
       f.write(".hidden.dwg");
       f.write("_old/notes.dwg");
       f.mkdirs("_old2/_old");
       f.write("_old2/_old/notes.dwg");
     },
     {}},
    {"renamed_compliant_then_back_alerts_again",
     {},
     [](WatchFixture& fx) {
       auto& f = static_cast<Scenarios&>(fx);
       f.write("a-001.dwg");
       f.wait_alerts("a-001.dwg", 1);
       f.move(f.at("a-001.dwg"), f.at("A-001.dwg"));
       f.move(f.at("A-001.dwg"), f.at("a-001.dwg"));
     },
     {"a-001.dwg", "a-001.dwg"}},
    {"mkdir_p_with_files",
     {},
     [](WatchFixture& fx) {
       auto& f = static_cast<Scenarios&>(fx);
       f.mkdirs("p/q/r");
       f.write("p/notes.dwg");
       f.write("p/q/r/a-002.dwg");
       f.write("p/q/r/A-002.dwg");
     },
     {"p/notes.dwg", "p/q/r/a-002.dwg"}},
    {"folder_moved_in",
     {},
     [](WatchFixture& fx) {
       auto& f = static_cast<Scenarios&>(fx);
       build_tree(f.outside().path(), {"in/a-003.dwg", "in/deep/notes.dwg", "in/A-003.dwg"});
       f.move(f.outside() / "in", f.at("in"));
     },
     {"in/a-003.dwg", "in/deep/notes.dwg"}},
    {"folder_moved_out_then_file_made_in_it",
     {"out/"},
     [](WatchFixture& fx) {
       auto& f = static_cast<Scenarios&>(fx);
       f.move(f.at("out"), f.outside() / "out");
       write_file(f.outside() / "out/a-004.dwg", "x");
     },
     {}},
    {"folder_removed_and_recreated_with_the_bad_file",
     {},
     [](WatchFixture& fx) {
       auto& f = static_cast<Scenarios&>(fx);
       f.write("d/a-004.dwg");
       f.wait_alerts("d/a-004.dwg", 1);
       f.remove_all("d");
       f.write("d/a-004.dwg");
     },
     {"d/a-004.dwg", "d/a-004.dwg"}},
    {"folder_moved_out_and_back_alerts_again",
     {},
     [](WatchFixture& fx) {
       auto& f = static_cast<Scenarios&>(fx);
       f.write("d/a-004.dwg");
       f.wait_alerts("d/a-004.dwg", 1);
       f.move(f.at("d"), f.outside() / "d");
       f.move(f.outside() / "d", f.at("d"));
     },
     {"d/a-004.dwg", "d/a-004.dwg"}},
    {"renamed_subfolder_gives_later_paths",
     {"sub/"},
     [](WatchFixture& fx) {
       auto& f = static_cast<Scenarios&>(fx);
       f.move(f.at("sub"), f.at("renamed"));
       f.write("renamed/a-005.dwg");
     },
     {"renamed/a-005.dwg"}},
    {"renamed_subfolder_alerts_its_files_at_their_new_paths",
     {"sub/"},
     [](WatchFixture& fx) {
       auto& f = static_cast<Scenarios&>(fx);
       f.write("sub/a-005.dwg");
       f.wait_alerts("sub/a-005.dwg", 1);
       f.move(f.at("sub"), f.at("renamed"));
     },
     {"renamed/a-005.dwg", "sub/a-005.dwg"}},
    {"folder_renamed_to_an_ignored_name_falls_silent",
     {"sub/"},
     [](WatchFixture& fx) {
       auto& f = static_cast<Scenarios&>(fx);
       f.move(f.at("sub"), f.at("_old"));
       f.write("_old/a-006.dwg");
     },
     {}},
    // A folder named like a CAD lock is a folder: watched from the start, when made, moved in
    // or renamed so; the lock file itself is never judged.
    {"folders_named_like_locks_are_watched",
     {"Site.dwl/", "sub/"},
     [](WatchFixture& fx) {
       auto& f = static_cast<Scenarios&>(fx);
       f.write("Site.dwl/a-010.dwg");
       f.write("a-011.dwl");
       f.mkdirs("New.DWL2/deeper");
       f.write("New.DWL2/deeper/a-012.dwg");
       build_tree(f.outside().path(), {"Moved.dwl/a-013.dwg"});
       f.move(f.outside() / "Moved.dwl", f.at("Moved.dwl"));
       f.move(f.at("sub"), f.at("Renamed.dwl"));
       f.write("Renamed.dwl/a-014.dwg");
     },
     {"Moved.dwl/a-013.dwg", "New.DWL2/deeper/a-012.dwg", "Renamed.dwl/a-014.dwg",
      "Site.dwl/a-010.dwg"}},
    // Every non-folder entry counts; a link to a file is judged by its own name and never
    // followed, and a link to a folder is no file at all.
    {"fifo_and_links_judged_by_name",
     {},
     [](WatchFixture& fx) {
       auto& f = static_cast<Scenarios&>(fx);
       ASSERT_EQ(::mkfifo(f.at("a-007.dwg").c_str(), 0600), 0);
       build_tree(f.outside().path(), {"target/notes.dwg"});
       fs::create_directory_symlink(f.outside() / "target", f.at("a-008.dwg"));
       fs::create_symlink(f.outside() / "target/notes.dwg", f.at("a-009.dwg"));
     },
     {"a-007.dwg", "a-009.dwg"}},
};

TEST_P(Scenarios, AlertsWhatTheAuditWouldFlag) {
  fs::create_directories(root());
  build_tree(root(), GetParam().tree);
  start();
  GetParam().act(*this);
  settle();
  std::vector<std::string> got = alerts_besides_sentinel();
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, GetParam().alerts);
}

INSTANTIATE_TEST_SUITE_P(Watch, Scenarios, ::testing::ValuesIn(kScenarios),
                         [](const auto& info) { return info.param.name; });

TEST_F(WatchFixture, AlertsCarryTheAuditsStatusReasonAndSuggestion) {
  fs::create_directories(root());
  start();
  write("a-001.dwg");
  write("notes.dwg");
  write(std::string("\xff") + "bad.dwg");
  events_.wait_for([](const auto& e) { return payloads(e, "watch:alert").size() >= 3; });
  const auto alerts = payloads(events_.events(), "watch:alert");
  const auto fix = rules::judge("a-001.dwg", standard_);
  const auto review = rules::judge("notes.dwg", standard_);
  ASSERT_EQ(alerts.size(), 3u);
  EXPECT_EQ(alerts[0],
            alert_json(at("a-001.dwg"), "a-001.dwg", "fix", fix.verdict.reason, "A-001.dwg"));
  EXPECT_EQ(alerts[1],
            alert_json(at("notes.dwg"), "notes.dwg", "review", review.verdict.reason, nullptr));
  // Shown with U+FFFD, as the audit lists it, for review, under the audit's path for it.
  EXPECT_EQ(alerts[2], alert_json(json_path(at("\xff"
                                               "bad.dwg")),
                                  "\xEF\xBF\xBD"
                                  "bad.dwg",
                                  "review", rules::kUnprocessableNameReason, nullptr));
}

// A file in a folder whose name is not UTF-8 is alerted for review under a path no file
// has; a folder really named with U+FFFD beside it is ordinary text, its file alerted with
// its own path and its fix.
TEST_F(WatchFixture, AFolderThatIsNotUtf8AlertsItsFilesForReview) {
  fs::create_directories(root());
  start();
  write("\xfe/a-001.dwg");
  write("\xEF\xBF\xBD/a-001.dwg");
  events_.wait_for([](const auto& e) { return payloads(e, "watch:alert").size() >= 2; });
  std::vector<std::string> alerts = payloads(events_.events(), "watch:alert");
  ASSERT_EQ(alerts.size(), 2u);
  std::sort(alerts.begin(), alerts.end());
  const auto fix = rules::judge("a-001.dwg", standard_);
  EXPECT_EQ(alerts, (std::vector<std::string>{
                        alert_json(at("\xEF\xBF\xBD/a-001.dwg"), "a-001.dwg", "fix",
                                   fix.verdict.reason, "A-001.dwg"),
                        alert_json(json_path(at("\xfe/a-001.dwg")), "a-001.dwg", "review",
                                   rules::kUnprocessableNameReason, nullptr)}));
}

TEST_F(WatchFixture, AlertPathsAreSpelledFromTheFolderAsGiven) {
  fs::create_directories(root());
  auto started = FolderWatch::start(root() + "/", standard_, events_, applying_);
  ASSERT_TRUE(started.ok());
  write("sub/notes.dwg");
  events_.wait_for_event("watch:alert", "\"path\":\"" + root() + "/sub/notes.dwg\"");
}

// A folder that arrives is walked as the audit walks a folder: its files in name order,
// then its subfolders, each the same way; a link to a folder is no file, and never entered.
// The tree is made in another order, so a walk that kept the listing's order would show it.
TEST_F(WatchFixture, AFolderMovedInIsWalkedInNameOrderWithoutFollowingLinks) {
  fs::create_directories(root());
  start();
  build_tree(elsewhere_.path(), {"target/notes.dwg"});
  build_tree(elsewhere_.path(),
             {"in/m.dwg", "in/sub2/k.dwg", "in/c.dwg", "in/sub1/z.dwg", "in/x.dwg", "in/sub1/b.dwg",
              "in/a.dwg", "in/sub10/q.dwg", "in/q.dwg", "in/sub1/deep/e.dwg",
              "in/link.dwg->" + (elsewhere_ / "target")});
  move(elsewhere_ / "in", at("in"));
  const std::vector<std::string> expected = {
      "in/a.dwg",      "in/c.dwg",      "in/m.dwg",           "in/q.dwg",       "in/x.dwg",
      "in/sub1/b.dwg", "in/sub1/z.dwg", "in/sub1/deep/e.dwg", "in/sub10/q.dwg", "in/sub2/k.dwg"};
  events_.wait_for(
      [&](const auto& events) { return alerted_paths(events, root()).size() >= expected.size(); });
  settle();
  EXPECT_EQ(alerts_besides_sentinel(), expected);
}

// ---- the running count -----------------------------------------------------------------

TEST_F(WatchFixture, CountsABurstInCoalescedStepsAndEndsWithTheLastName) {
  fs::create_directories(root());
  start();
  for (int i = 0; i < 200; ++i) write("A-" + std::to_string(100 + i) + ".dwg");
  std::uint64_t total = 0;
  events_.wait_for([&](const auto& events) {
    total = 0;
    for (const std::string& p : payloads(events, "watch:checked")) {
      total += std::stoull(p.substr(p.find(':') + 1));
    }
    return total >= 200;
  });
  const auto checked = payloads(events_.events(), "watch:checked");
  EXPECT_EQ(total, 200u);
  EXPECT_LT(checked.size(), 200u);
  for (const std::string& p : checked) EXPECT_LE(std::stoull(p.substr(p.find(':') + 1)), 64u) << p;
  EXPECT_NE(checked.back().find("\"last\":\"A-299.dwg\""), std::string::npos) << checked.back();
  EXPECT_TRUE(payloads(events_.events(), "watch:alert").empty());
}

// ---- the program's own changes -----------------------------------------------------------

TEST_F(WatchFixture, OwnChangesSendNothingYetKeepTheBookkeeping) {
  build_tree(root(), {"a-001.dwg", "old/", "gone/notes.dwg"});
  start();
  write("tracked/notes.dwg");
  wait_alerts("tracked/notes.dwg", 1);

  applying_ = 1;
  const auto batch = own_.begin();
  // What an apply and a reorganisation do: rename, make folders, move files into them, each
  // file told as the batch's own just before it moves.
  own_move(batch, "a-001.dwg", "A-001.dwg");
  mkdirs("new/deeper");
  own_move(batch, "A-001.dwg", "new/deeper/A-001.dwg");
  move(at("old"), at("renamed"));
  own_move(batch, "tracked/notes.dwg", "new/notes.dwg");
  remove_all("gone");
  write("new/a-010.dwg");  // someone else's file, made while the batch runs: alerted
  ASSERT_TRUE(watch_->wait_drained(watch_->request_drain(),
                                   FolderWatch::Clock::now() + std::chrono::minutes(2)));
  own_.end(batch);
  applying_ = 0;

  settle();
  // A bad file in a folder made meanwhile, at a renamed folder's new path, and one put back
  // where an alerted file was moved away from, all alert.
  write("new/deeper/notes.dwg");
  write("renamed/notes.dwg");
  write("tracked/notes.dwg");
  settle("new/deeper");
  std::vector<std::string> got = alerts_besides_sentinel();
  EXPECT_EQ(got,
            (std::vector<std::string>{"tracked/notes.dwg", "new/a-010.dwg", "new/deeper/notes.dwg",
                                      "renamed/notes.dwg", "tracked/notes.dwg"}));
  EXPECT_TRUE(payloads(events_.events(), "watch:error").empty());
  // Only the sentinels and the four files above were counted.
  std::uint64_t total = 0;
  events_.wait_for([&](const auto& events) {
    total = 0;
    for (const std::string& p : payloads(events, "watch:checked"))
      total += std::stoull(p.substr(p.find(':') + 1));
    return total >= 7;
  });
  EXPECT_EQ(total, 7u);
}

// The program's own file is known by what it is and what it is called: another file put at
// the same path afterwards, or the same file renamed by someone else, is not the program's.
TEST_F(WatchFixture, AnotherFileAtThePathOfAnOwnFileAlerts) {
  build_tree(root(), {"a-001.dwg", "b-002.dwg"});
  start();
  applying_ = 1;
  const auto batch = own_.begin();
  own_move(batch, "a-001.dwg", "x-001.dwg");
  own_move(batch, "b-002.dwg", "y-002.dwg");
  settle();
  ASSERT_TRUE(alerts_besides_sentinel().empty());
  write("theirs.txt");
  move(at("theirs.txt"), at("x-001.dwg"));  // a new file saved over the one the batch put
  move(at("y-002.dwg"), at("z-002.dwg"));   // the batch's file under a name of someone else's
  own_.end(batch);
  applying_ = 0;
  settle();
  EXPECT_EQ(alerts_besides_sentinel(), (std::vector<std::string>{"x-001.dwg", "z-002.dwg"}));
}

// Many programs save by deleting the file and writing it anew, and the file system may give
// the new file the inode just freed: a colleague's drawing saved so over a file the batch (an
// undo, here) put back is theirs, and alerts, while the batch's other file stays quiet.
TEST_F(WatchFixture, ADrawingSavedAnewOverAnOwnFileAlerts) {
  build_tree(root(), {"x-001.dwg", "y-002.dwg"});
  start();
  applying_ = 1;
  const auto batch = own_.begin();
  own_move(batch, "x-001.dwg", "back-001.dwg");
  own_move(batch, "y-002.dwg", "back-002.dwg");
  own_.end(batch);
  applying_ = 0;
  settle();
  ASSERT_TRUE(alerts_besides_sentinel().empty());
  ASSERT_EQ(::unlink(at("back-001.dwg").c_str()), 0);
  write("back-001.dwg");
  settle();
  EXPECT_EQ(alerts_besides_sentinel(), (std::vector<std::string>{"back-001.dwg"}));
}

// ---- what goes wrong -----------------------------------------------------------------------

TEST_F(WatchFixture, TheWatchedFolderDeletedSendsOneErrorThenNothing) {
  fs::create_directories(root());
  start();
  remove_all("");
  events_.wait_for_event("watch:error", "was deleted or moved");
  fs::create_directories(root());
  write("notes.dwg");
  // The folder is back, but this watch's paths would be guesses: it stays silent.
  auto other = FolderWatch::start(root(), standard_, events_, applying_);
  ASSERT_TRUE(other.ok());
  write("a-001.dwg");
  wait_alerts("a-001.dwg", 1);
  EXPECT_EQ(payloads(events_.events(), "watch:error").size(), 1u);
  EXPECT_EQ(alerts_for("a-001.dwg"), 1);
  EXPECT_EQ(alerts_for("notes.dwg"), 0);
}

TEST_F(WatchFixture, AFolderAboveTheWatchedOneRenamedSendsOneError) {
  fs::create_directories(root());
  WatchOptions options;
  options.root_check_every = std::chrono::milliseconds(0);  // checked on every turn of the loop
  start(options);
  move(dir_.path(), dir_.path() + "-moved");
  events_.wait_for_event("watch:error", "was deleted or moved");
  // More turns of the loop with the folder still away, then with it back: each would check
  // the folder again if the watch had not fallen silent.
  ASSERT_TRUE(watch_->wait_drained(watch_->request_drain(),
                                   FolderWatch::Clock::now() + std::chrono::minutes(2)));
  move(dir_.path() + "-moved", dir_.path());  // for the folder's own clean-up
  ASSERT_TRUE(watch_->wait_drained(watch_->request_drain(),
                                   FolderWatch::Clock::now() + std::chrono::minutes(2)));
  watch_.reset();
  EXPECT_EQ(payloads(events_.events(), "watch:error").size(), 1u);
}

// The kernel queues at most fs.inotify.max_user_watches records (16384 by default); the
// watch thread is held inside an event while more than that arrive.
TEST_F(WatchFixture, AnOverflowIsReportedAndTheMissedFoldersWatchedAfterAWalk) {
  fs::create_directories(root());
  start();
  events_.hold();
  write("busy.dwg");
  ASSERT_TRUE(events_.wait_until_held_in_emit());
  for (int i = 0; i < 17000; ++i) write_file(at("f" + std::to_string(i)), "");
  mkdirs("late");  // its record is dropped: only the walk after the overflow finds it
  events_.release();
  events_.wait_for_event("watch:error", "came faster than they could be read");
  settle();  // the walk that follows the error is done
  write("late/notes.dwg");
  wait_alerts("late/notes.dwg", 1);
  EXPECT_EQ(payloads(events_.events(), "watch:error").size(), 1u);
}

TEST_F(WatchFixture, TheWatchLimitAtStartFailsAndWatchesNothing) {
  build_tree(root(), {"a/", "b/", "c/"});
  WatchOptions options;
  options.folder_limit = 2;
  auto started = FolderWatch::start(root(), standard_, events_, applying_, options);
  ASSERT_FALSE(started.ok());
  EXPECT_EQ(started.error().text.rfind("could not watch that folder: ", 0), 0u);
  EXPECT_NE(started.error().text.find("fs.inotify.max_user_watches"), std::string::npos);
}

TEST_F(WatchFixture, RunningOutOfWatchersIsSaidInPlainWords) {
  fs::create_directories(root());
  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  const int next = ::dup(0);  // the lowest free descriptor
  ASSERT_GE(next, 0);
  ::close(next);
  rlimit tight = saved;
  tight.rlim_cur = static_cast<rlim_t>(next);  // no new descriptor can be opened
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &tight), 0);
  auto started = FolderWatch::start(root(), standard_, events_, applying_);
  ::setrlimit(RLIMIT_NOFILE, &saved);
  ASSERT_FALSE(started.ok());
  EXPECT_EQ(
      started.error().text.rfind("could not start the watcher: too many folders are watched", 0),
      0u)
      << started.error().text;
}

TEST_F(WatchFixture, TheWatchLimitMetLaterIsReportedOnce) {
  fs::create_directories(root());
  WatchOptions options;
  options.folder_limit = 2;
  start(options);
  mkdirs("a/b/c");
  events_.wait_for_event("watch:error", "fs.inotify.max_user_watches");
  mkdirs("x/y");
  settle();
  EXPECT_EQ(payloads(events_.events(), "watch:error").size(), 1u);
}

TEST_F(WatchFixture, ANetworkFolderIsWalkedAgainForChangesInotifyMissed) {
  fs::create_directories(root());
  WatchOptions options;
  options.always_rewalk = true;
  options.rewalk_every = std::chrono::milliseconds(200);
  options.folder_limit = 1;  // leaves new folders unwatched: only a walk can see into them
  start(options);
  mkdirs("unseen");
  events_.wait_for_event("watch:error", "fs.inotify.max_user_watches");
  write("unseen/a-011.dwg");
  wait_alerts("unseen/a-011.dwg", 1);
  // Gone, then back: the walk saw it vanish, so it alerts again.
  remove_all("unseen/a-011.dwg");
  write("unseen/later.dwg");
  wait_alerts("unseen/later.dwg", 1);
  write("unseen/a-011.dwg");
  wait_alerts("unseen/a-011.dwg", 2);
}

TEST_F(WatchFixture, StopsPromptlyDuringALongWalk) {
  fs::create_directories(root());
  start();
  std::vector<std::string> tree;
  for (int i = 0; i < 3000; ++i) tree.push_back("big/f" + std::to_string(i) + ".dwg");
  build_tree(elsewhere_.path(), tree);
  move(elsewhere_ / "big", at("big"));
  events_.wait_for([](const auto& e) { return !payloads(e, "watch:alert").empty(); });
  const auto began = std::chrono::steady_clock::now();
  watch_.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - began, std::chrono::seconds(1));
}

}  // namespace
}  // namespace dravolint::watch
