// The folder watch commands through dispatch, with real applies, undos and reorganisations
// on a real journal beside the watches.
#include <dirent.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "app/applying.h"
#include "app/dispatch.h"
#include "journal/apply.h"
#include "journal/journal.h"
#include "journal/move.h"
#include "journal/undo.h"
#include "json/text_reader.h"
#include "platform/fs.h"
#include "records/ruleset.h"
#include "rules/builtins.h"
#include "support/command_fixture.h"
#include "support/event_sink.h"
#include "support/temp_dir.h"

namespace dravolint::app {
namespace {

using namespace dravolint::testing;

// Counts this process's threads by listing /proc/self/task, which holds one entry per thread plus
// "." and "..". If the folder cannot be opened the loop never runs and the result is -2, so two
// such counts still compare equal.
int threads_in_this_process() {
  int count = 0;
  DIR* dir = ::opendir("/proc/self/task");
  while (dir != nullptr && ::readdir(dir) != nullptr) ++count;
  if (dir != nullptr) ::closedir(dir);
  return count - 2;  // "." and ".."
}

class WatchCommands : public CommandFixture {
 protected:
  // Wraps the temp-dir path of rel in double quotes so it can be spliced into JSON text; nothing
  // in the path is escaped, so it must hold no quote or backslash.
  std::string quoted(const std::string& rel) const { return "\"" + dir_ / rel + "\""; }
  // Sends start_watch with the tidy template standard. The reply body is the watched path as a
  // JSON string on success, or the refusal text otherwise.
  Reply watch(const std::string& rel) {
    return run_text("start_watch",
                    "{\"path\":" + quoted(rel) + ",\"ruleset\":" + tidy_template_json() + "}");
  }
};

TEST_F(WatchCommands, StartChecksTheStandardThenTheFolderThenOverlap) {
  build_tree(dir_.path(), {"Jobs/A/", "Jobs/AB/"});
  // The pattern "(" cannot compile and the folder does not exist; the reply must not name the
  // missing folder, which shows the standard is checked before the folder.
  const Reply bad_standard = run_text(
      "start_watch",
      "{\"path\":" + quoted("missing") +
          ",\"ruleset\":{\"name\":\"x\",\"separator\":\"-\",\"fields\":[{\"name\":\"F\",\"kind\":{"
          "\"type\":\"regex\",\"pattern\":\"(\"},\"case\":\"asis\",\"optional\":false}]}}");
  EXPECT_FALSE(bad_standard.ok);
  EXPECT_EQ(bad_standard.body.find("Folder not found"), std::string::npos) << bad_standard.body;
  EXPECT_EQ(watch("missing").body, "Folder not found: " + dir_ / "missing");
  const Reply started = watch("Jobs/A");
  ASSERT_TRUE(started.ok) << started.body;
  EXPECT_EQ(started.body, quoted("Jobs/A"));
  // Jobs contains the watched Jobs/A, so it overlaps and is refused, while Jobs/AB below only
  // shares a text prefix with Jobs/A and must be accepted as a separate folder.
  const Reply parent = watch("Jobs");
  EXPECT_EQ(parent.body, "That folder overlaps one you're already watching (" + dir_ / "Jobs/A" +
                             "). A watch already covers its subfolders — watch the parent or the "
                             "child, not both.");
  ASSERT_TRUE(watch("Jobs/AB").ok);
  // Watching Jobs/A a second time succeeds, and the list below still holds it only once.
  ASSERT_TRUE(watch("Jobs/A").ok);
  EXPECT_EQ(run_text("list_watches", "{}").body,
            "[" + quoted("Jobs/A") + "," + quoted("Jobs/AB") + "]");
  EXPECT_EQ(run_text("stop_watch", "{\"path\":" + quoted("Jobs/A") + "}").body, "null");
  // Stopping a folder that was never watched replies null, just as a real stop does.
  EXPECT_EQ(run_text("stop_watch", "{\"path\":" + quoted("never") + "}").body, "null");
  EXPECT_EQ(run_text("list_watches", "{}").body, "[" + quoted("Jobs/AB") + "]");
  // A null path stops every watch at once.
  EXPECT_EQ(run_text("stop_watch", "{\"path\":null}").body, "null");
  EXPECT_EQ(run_text("list_watches", "{}").body, "[]");
}

// The apply, reorg, undo and second apply all go through dispatch, and none of the files they move
// may raise an alert or any other event.
TEST_F(WatchCommands, OwnAppliesUndosAndReorganisationsRaiseNothing) {
  build_tree(dir_.path(), {"job/A 101.dwg", "job/B 2.dwg", "job/sub/"});
  ASSERT_TRUE(watch("job").ok);
  const std::string rename =
      "{\"items\":[{\"old_path\":" + quoted("job/A 101.dwg") + ",\"new_name\":\"a-101.dwg\"}]}";
  const Reply first = run_text("apply_renames", rename);
  ASSERT_TRUE(first.ok) << first.body;
  const Reply reorg =
      run_text("apply_reorg", "{\"root\":" + quoted("job") +
                                  ",\"items\":[{\"old_path\":" + quoted("job/B 2.dwg") +
                                  ",\"new_path\":" + quoted("job/new/folder/B 2.dwg") + "}]}");
  ASSERT_TRUE(reorg.ok) << reorg.body;
  // Cuts the batch id out of the apply reply: the text between the first ':' and the first ','.
  // For a body starting {"batch_id":12, it gives "12", so the id must be the reply's first field.
  const std::string batch =
      first.body.substr(first.body.find(':') + 1, first.body.find(',') - first.body.find(':') - 1);
  const Reply undone = run_text("rollback_batch", "{\"id\":" + batch + "}");
  ASSERT_TRUE(undone.ok) << undone.body;  // "A 101.dwg" is back: the undo's own doing
  ASSERT_TRUE(run_text("apply_renames", rename).ok);

  // Afterwards the watch follows the new folder and the renamed-away path.
  write_file(dir_ / "job/new/folder/X 9.dwg", "");
  // The reorg created job/new/folder and the second apply left job/A 101.dwg free, so alerts for
  // files written there show the watch now covers both.
  events_.wait_for_event("watch:alert", "X 9.dwg");
  write_file(dir_ / "job/A 101.dwg", "");
  events_.wait_for_event("watch:alert", "\"name\":\"A 101.dwg\"");
  std::vector<std::string> alerts, others;
  std::uint64_t counted = 0;
  // Sorts every event into alerts, a running sum of the numbers that watch:checked payloads carry
  // after their first colon, and everything else.
  for (const Event& e : events_.events()) {
    if (e.name == "watch:alert")
      alerts.push_back(e.payload);
    else if (e.name == "watch:checked")
      counted += std::stoull(e.payload.substr(e.payload.find(':') + 1));
    else
      others.push_back(e.name + " " + e.payload);
  }
  // Only the two files written at the end alert; nothing the batches moved does.
  ASSERT_EQ(alerts.size(), 2u);
  EXPECT_NE(alerts[0].find("X 9.dwg"), std::string::npos);
  // gtest evaluates the streamed message only on failure, so front() is read only when others is
  // non-empty.
  EXPECT_TRUE(others.empty()) << others.front();
  // The watch:checked counts add up to no more than the two files written afterwards.
  EXPECT_LE(counted, 2u);
}

// inotify hands a batch's records over after its renames return. Here the watch thread is
// kept busy until the guard goes: the files the batch told of stay its own after it ends.
TEST_F(WatchCommands, TheGuardLetsEveryWatchCatchUpBeforeTheCountDrops) {
  // Q 1.dwg and the sub folder start outside the watch and are moved into it under the guard.
  build_tree(dir_.path(), {"job/", "outside/Q 1.dwg", "outside/sub/R 2.dwg"});
  ASSERT_TRUE(watch("job").ok);
  // Holding the sink makes the watch thread block inside its emit for busy.txt, so it cannot read
  // the renames' records while the guard is alive.
  events_.hold();
  write_file(dir_ / "job/busy.txt", "");
  ASSERT_TRUE(events_.wait_until_held_in_emit());
  {
    ApplyingGuard guard(*app_);
    // The guard's notice is the callback journal code uses to report a move in advance; each call
    // passes the destination and the file mark read from the source before the rename.
    const journal::MoveNotice notice = guard.notice();
    ASSERT_TRUE(notice);
    notice(dir_ / "job/Q 1.dwg", *platform::file_mark(dir_ / "outside/Q 1.dwg"));
    notice(dir_ / "job/sub/R 2.dwg", *platform::file_mark(dir_ / "outside/sub/R 2.dwg"));
    ASSERT_EQ(std::rename((dir_ / "outside/Q 1.dwg").c_str(), (dir_ / "job/Q 1.dwg").c_str()), 0);
    ASSERT_EQ(std::rename((dir_ / "outside/sub").c_str(), (dir_ / "job/sub").c_str()), 0);
    // The watch thread is released while the guard still lives, so it reads the renames' records
    // only after the renames return; those files must still count as the batch's own once the
    // guard goes.
    events_.release();
  }
  // A new file in the moved-in sub alerts, which shows the watch now covers it; waiting for that
  // alert means every earlier event has already arrived.
  write_file(dir_ / "job/sub/S 3.dwg", "");
  events_.wait_for_event("watch:alert", "S 3.dwg");
  for (const Event& e : events_.events()) {
    EXPECT_EQ(e.payload.find("Q 1.dwg"), std::string::npos) << e.payload;
    EXPECT_EQ(e.payload.find("R 2.dwg"), std::string::npos) << e.payload;
  }
}

// A colleague keeps saving drawings into the watched folder while a batch runs: each of
// theirs alerts at once, none of the batch's own renames, moves or the undo's moves back.
TEST_F(WatchCommands, AColleaguesFilesSavedDuringABatchAlertAndTheBatchsOwnDoNot) {
  build_tree(dir_.path(), {"job/A 1.dwg", "job/B 2.dwg", "job/C 3.dwg", "job/sub/"});
  ASSERT_TRUE(watch("job").ok);
  // These journal calls bypass dispatch, so each one is wrapped in its own ApplyingGuard, and its
  // notice is passed in.
  const std::string changelog = dir_ / "changelog.sqlite";
  // Held after the batch's first file has moved, until the colleague's file has alerted.
  auto colleague_saves = [&](const std::string& rel) {
    // Builds a per-batch step callback that acts once, at the first after_move step. It writes the
    // colleague's file and blocks until that file alerts, so the alert arrives while the batch is
    // still running.
    return [this, rel, saved = false](journal::ApplyStep step, std::int64_t) mutable {
      if (step != journal::ApplyStep::after_move || saved) return;
      saved = true;
      write_file(dir_ / rel, "theirs");
      EXPECT_TRUE(events_.wait_for_event("watch:alert", rel));
    };
  };
  std::int64_t renamed = 0;
  {
    ApplyingGuard guard(*app_);
    const auto result = journal::apply_rename_items(
        changelog, {{dir_ / "job/A 1.dwg", "Own 1.dwg"}, {dir_ / "job/B 2.dwg", "Own 2.dwg"}},
        colleague_saves("job/Colleague 9.dwg"), guard.notice());
    ASSERT_TRUE(result.ok()) << result.error().text;
    EXPECT_EQ(result->applied, 2u);
    // Kept for the undo below.
    renamed = result->batch_id;
  }
  {
    ApplyingGuard guard(*app_);
    // A reorg rooted at job moves C 3.dwg and the freshly renamed Own 2.dwg into New Folder.
    const auto result =
        journal::apply_move_batch(changelog, journal::kKindReorg, dir_ / "job",
                                  {{dir_ / "job/C 3.dwg", dir_ / "job/New Folder/Own 3.dwg"},
                                   {dir_ / "job/Own 2.dwg", dir_ / "job/New Folder/Own 2.dwg"}},
                                  colleague_saves("job/sub/Their Notes.dwg"), guard.notice());
    ASSERT_TRUE(result.ok()) << result.error().text;
    EXPECT_EQ(result->applied, 2u);
  }
  {
    ApplyingGuard guard(*app_);
    // "A 1.dwg" comes back under its old, non-compliant name.
    const auto result = journal::undo_batch(changelog, renamed, {}, guard.notice());
    ASSERT_TRUE(result.ok()) << result.error().text;
    EXPECT_EQ(result->applied, 1u);
  }
  // After everything the batches caused has been read, a file that arrives now alerts too.
  write_file(dir_ / "job/Last 8.dwg", "");
  events_.wait_for_event("watch:alert", "Last 8.dwg");
  std::vector<std::string> alerted;
  for (const Event& e : events_.events()) {
    if (e.name != "watch:alert") continue;
    // Pulls out the value of the alert's name field; 8 is the length of "name":" including its
    // quotes.
    const std::size_t at = e.payload.find("\"name\":\"") + 8;
    alerted.push_back(e.payload.substr(at, e.payload.find('"', at) - at));
  }
  // Only the three files the batches did not make alert, in the order they were written.
  EXPECT_EQ(alerted,
            (std::vector<std::string>{"Colleague 9.dwg", "Their Notes.dwg", "Last 8.dwg"}));
}

TEST_F(WatchCommands, TheAppStopsEveryWatchWhenItGoes) {
  build_tree(dir_.path(), {"a/", "b/"});
  // Drops the fixture's app first, to take a thread count with no app at all.
  app_.reset();
  const int without_app = threads_in_this_process();
  app_ = make();
  // The idle count includes whatever threads the app runs with no watches.
  const int idle = threads_in_this_process();
  ASSERT_TRUE(watch("a").ok);
  ASSERT_TRUE(watch("b").ok);
  EXPECT_EQ(threads_in_this_process(), idle + 2);  // one thread per watched folder
  app_.reset();
  // Destroying the app brings the count back to the baseline, so every watch thread has ended by
  // the time reset returns.
  EXPECT_EQ(threads_in_this_process(), without_app);
}

}  // namespace
}  // namespace dravolint::app
