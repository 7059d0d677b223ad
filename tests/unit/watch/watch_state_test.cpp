/*
 * Drives WatchState on real folders under a temporary directory. It covers starting a watch
 * against a compiled standard, refusing bad or overlapping folders, replacing a folder started
 * twice, stopping a watch by any spelling, stopping during a burst of writes, and draining queued
 * records while an apply is counted. The fixture hands the state a recording sink and an atomic
 * apply counter. Tests raise the counter themselves around a batch of their own renames, and they
 * wait on the sink with deadlines.
 */
#include "watch/watch_state.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/fs.h"
#include "support/event_sink.h"
#include "support/standards.h"
#include "support/temp_dir.h"
#include "support/time_budget.h"

namespace dravolint::watch {
namespace {

namespace fs = std::filesystem;
using namespace dravolint::testing;

class Watches : public ::testing::Test {
 protected:
  // Joins with a plain slash and no normalising, so at("./Jobs/") keeps its dot and trailing slash
  // for the spelling tests.
  std::string at(const std::string& rel) const { return dir_.path() + "/" + rel; }
  Result<std::string> start(const std::string& rel) { return state_.start(at(rel), standard_); }

  TempDir dir_;
  rules::CompiledRuleset standard_ = drawing_standard();
  RecordingEventSink events_;
  // Declared before state_, which is built from it and from events_, so both already exist when
  // state_ is constructed.
  std::atomic<std::uint64_t> applying_{0};
  WatchState state_{events_, applying_};
};

struct RefusedCase {
  std::string name;
  std::string path;  // "@" stands for the temporary folder
  std::string word;  // how the refusal begins
};

// A folder gone since it was chosen is not found (choose it again); anything else is not a
// folder.
const RefusedCase kRefused[] = {
    {"missing", "@/nope", "Folder not found: "},
    {"a_file", "@/file.dwg", "Not a folder: "},
    {"relative", "Jobs", "Not a folder: "},
    {"not_utf8", "@/\xff", "Not a folder: "},
    {"holds_nul", std::string("@/Jobs\0x", 8), "Not a folder: "},
};

class RefusedFolders : public Watches, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedFolders, AreNotAFolder) {
  // The tree holds a real Jobs folder and a folder whose name is the byte 0xff. So holds_nul and
  // not_utf8 are refused for their names, not because the folder is missing.
  build_tree(dir_.path(), {"Jobs/", "file.dwg", "\xff/"});
  std::string path = GetParam().path;
  // Only a leading @ is replaced; the relative case goes to start as plain Jobs.
  if (path[0] == '@') path = dir_.path() + path.substr(1);
  auto started = state_.start(path, standard_);
  ASSERT_FALSE(started.ok());
  // rfind at position 0 returns 0 only when the text begins with the expected words.
  EXPECT_EQ(started.error().text.rfind(GetParam().word, 0), 0u) << started.error().text;
  EXPECT_TRUE(state_.list().empty());
}

INSTANTIATE_TEST_SUITE_P(Watch, RefusedFolders, ::testing::ValuesIn(kRefused),
                         [](const auto& info) { return info.param.name; });

struct OverlapCase {
  std::string name;
  std::string first, second;
  bool refused;
};

// link->Jobs makes link/A the same folder as Jobs/A, so it overlaps Jobs. Jobs/AB only shares
// Jobs/A's leading letters and is not inside it.
const OverlapCase kOverlaps[] = {
    {"child_of_a_watched_folder", "Jobs", "Jobs/A", true},
    {"parent_of_a_watched_folder", "Jobs/A", "Jobs", true},
    {"beside_a_longer_name", "Jobs/A", "Jobs/AB", false},
    // Linux tells letter case apart: these are two folders, and both are watched.
    {"other_letter_case", "x/Jobs", "x/jobs", false},
    {"through_a_link_to_a_child", "Jobs", "link/A", true},
};

class Overlaps : public Watches, public ::testing::WithParamInterface<OverlapCase> {};

TEST_P(Overlaps, AreRefusedQuotingTheWatchedPath) {
  build_tree(dir_.path(), {"Jobs/A/", "Jobs/AB/", "x/Jobs/", "x/jobs/", "link->Jobs"});
  const OverlapCase& c = GetParam();
  ASSERT_TRUE(start(c.first).ok());
  auto second = start(c.second);
  if (c.refused) {
    ASSERT_FALSE(second.ok());
    // The refusal quotes the folder already watched, spelled as it was given to start, and the
    // list stays as it was.
    EXPECT_EQ(second.error().text, overlap_text(at(c.first)));
    EXPECT_EQ(state_.list(), std::vector<std::string>{at(c.first)});
  } else {
    ASSERT_TRUE(second.ok()) << second.error().text;
    EXPECT_EQ(state_.list(), (std::vector<std::string>{at(c.first), at(c.second)}));
  }
}

INSTANTIATE_TEST_SUITE_P(Watch, Overlaps, ::testing::ValuesIn(kOverlaps),
                         [](const auto& info) { return info.param.name; });

// The second start, spelled ./Jobs/, replaces the first: start returns that spelling and the list
// holds only it.
TEST_F(Watches, TheSameFolderTwiceIsListedOnceAsGivenLast) {
  build_tree(dir_.path(), {"Jobs/"});
  ASSERT_TRUE(start("Jobs").ok());
  auto again = state_.start(at("./Jobs/"), standard_);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(*again, at("./Jobs/"));
  EXPECT_EQ(state_.list(), std::vector<std::string>{at("./Jobs/")});
}

TEST_F(Watches, StopFindsAFolderByAnySpellingOrByItsGivenPathOnceDeleted) {
  build_tree(dir_.path(), {"A/", "B/", "C/"});
  ASSERT_TRUE(start("A").ok());
  ASSERT_TRUE(start("B").ok());
  ASSERT_TRUE(start("C").ok());
  // A/../A stops A, B is stopped by its given path after it is deleted, and a folder never watched
  // is passed over.
  state_.stop(at("A/../A"));
  fs::remove_all(at("B"));
  state_.stop(at("B"));
  state_.stop(at("never-watched"));
  EXPECT_EQ(state_.list(), std::vector<std::string>{at("C")});
  state_.stop_all();
  EXPECT_TRUE(state_.list().empty());
}

TEST_F(Watches, StopDuringATenThousandFileBurstReturnsPromptly) {
  build_tree(dir_.path(), {"Jobs/"});
  ASSERT_TRUE(start("Jobs").ok());
  std::atomic<bool> writing{true};
  std::thread writer([&] {
    for (int i = 0; i < 10000 && writing.load(); ++i)
      write_file(at("Jobs/f" + std::to_string(i) + ".dwg"), "");
  });
  // Waiting for the first alert means the watch thread is busy with the burst when stop is called,
  // while the writer may still be writing.
  events_.wait_for([](const auto& e) { return !payloads(e, "watch:alert").empty(); });
  const auto began = std::chrono::steady_clock::now();
  state_.stop(at("Jobs"));
  const auto took = std::chrono::steady_clock::now() - began;
  writing = false;
  writer.join();
  EXPECT_LT(took, dravolint::testing::time_budget(std::chrono::milliseconds(500)));
  EXPECT_TRUE(state_.list().empty());
}

// The records of an apply reach the watch after its renames return. The drain has them
// handled while the count is still up: here the watch thread is kept busy until then.
TEST_F(Watches, DrainAllHandlesWhatIsQueuedBeforeTheCountDrops) {
  build_tree(dir_.path(), {"A/", "B/"});
  ASSERT_TRUE(start("A").ok());
  ASSERT_TRUE(start("B").ok());
  // The sink will hold the watch thread inside emit for busy.dwg's record, so the records of the
  // renames below stay queued until release.
  events_.hold();
  write_file(at("A/busy.dwg"), "");
  ASSERT_TRUE(events_.wait_until_held_in_emit());
  applying_ = 1;
  const auto batch = state_.own_changes().begin();
  // Each file is written at the temporary root, outside both watched folders. Its mark is told to
  // the batch under its destination, and only then is it renamed in.
  for (const std::string folder : {"A", "B"}) {
    // A batch's own file, told before it moves in.
    write_file(at("notes " + folder + ".dwg"), "");
    state_.own_changes().expect(batch, at(folder + "/notes.dwg"),
                                *platform::file_mark(at("notes " + folder + ".dwg")));
    ASSERT_EQ(
        std::rename(at("notes " + folder + ".dwg").c_str(), at(folder + "/notes.dwg").c_str()), 0);
  }
  events_.release();
  // The drain runs while the batch is still open and the count is still 1, so both renames are
  // matched as the batch's own.
  state_.drain_all(std::chrono::seconds(2));
  state_.own_changes().end(batch);
  applying_ = 0;
  write_file(at("A/sentinel.dwg"), "");
  write_file(at("B/sentinel.dwg"), "");
  // The three alerts are busy.dwg and the two sentinels written after the count drops; none of the
  // alerts may name notes.dwg.
  events_.wait_for([](const auto& e) { return payloads(e, "watch:alert").size() >= 3; });
  for (const std::string& alert : payloads(events_.events(), "watch:alert")) {
    EXPECT_EQ(alert.find("notes.dwg"), std::string::npos) << alert;
  }
}

}  // namespace
}  // namespace dravolint::watch
