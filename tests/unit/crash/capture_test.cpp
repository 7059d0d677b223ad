// Crash capture: the record, the 50-line queue, and the hook in a real child process.
#include "crash/capture.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <exception>
#include <thread>

#include "crash/queue.h"
#include "records/crash_record.h"
#include "support/temp_dir.h"

namespace dravolint::crash {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::write_file;

std::vector<std::string> lines_of(const std::string& text) {
  return split_queue_lines(text);
}

records::CrashRecord parsed(const std::string& line) {
  auto record = records::crash_record_from_json_text(line);
  EXPECT_TRUE(record.ok()) << line;
  return record.ok() ? *record : records::CrashRecord{};
}

TEST(CrashRecordOfAFailure, CarriesTheRealVersionAndSystem) {
  const FailureInfo failure{"boom at /home/x/My Jobs/a.dwg", "src/engine/apply.cpp", 42};
  const auto record = make_crash_record(
      failure, std::chrono::system_clock::time_point(std::chrono::seconds(1700000000)));
  EXPECT_EQ(record.kind, "panic");
  EXPECT_EQ(record.location, "src/engine/apply.cpp:42");
  EXPECT_EQ(record.message, "boom at <path>");
  EXPECT_EQ(record.app_version, "1.0.4");
  EXPECT_TRUE(record.os.starts_with("linux ")) << record.os;
  EXPECT_NE(record.os, "linux ");
  EXPECT_EQ(record.at, 1700000000u);
  EXPECT_FALSE(record.install_id.has_value());
  // Not text, and a clock before 1970.
  const auto odd =
      make_crash_record({std::nullopt, "/abs/src/x.cpp", 7},
                        std::chrono::system_clock::time_point(std::chrono::seconds(-5)));
  EXPECT_EQ(odd.message, "unknown panic");
  EXPECT_EQ(odd.location, "<path>");
  EXPECT_EQ(odd.at, 0u);
}

TEST(CrashRecordOfAFailure, SourceLocationsAreRelativeToTheSourceTree) {
  // Built with the source folder mapped away, so locations never show the build machine.
  try {
    internal_failure("rows out of step");
  } catch (const InternalFailure& e) {
    EXPECT_STREQ(e.where().file_name(), "tests/unit/crash/capture_test.cpp");
    EXPECT_STREQ(e.what(), "rows out of step");
  }
}

class Queue : public ::testing::Test {
 protected:
  TempDir dir_;
  std::string folder_ = dir_ / "crashes";
  CrashQueue queue_{folder_};
  void SetUp() override { ::mkdir(folder_.c_str(), 0700); }
  std::string text() const { return read_file(queue_.file_path()); }
  FailureInfo failure(int n) const { return {"failure " + std::to_string(n), "src/a.cpp", 1}; }
};

TEST_F(Queue, OptedOutLeavesTheFolderUntouched) {
  EXPECT_FALSE(record_failure(queue_, false, failure(1)));
  EXPECT_TRUE(testing::list_tree(folder_).empty());
}

TEST_F(Queue, FirstRecordIsOneLineEndingInLineFeed) {
  ASSERT_TRUE(record_failure(queue_, true, failure(1)));
  const std::string written = text();
  ASSERT_FALSE(written.empty());
  EXPECT_EQ(written.back(), '\n');
  ASSERT_EQ(lines_of(written).size(), 1u);
  EXPECT_EQ(parsed(lines_of(written)[0]).message, "failure 1");
}

TEST_F(Queue, FiftyPlusOneKeepsTheNewestFifty) {
  for (int i = 1; i <= 51; ++i) ASSERT_TRUE(record_failure(queue_, true, failure(i)));
  const auto lines = lines_of(text());
  ASSERT_EQ(lines.size(), 50u);
  EXPECT_EQ(parsed(lines.front()).message, "failure 2");
  EXPECT_EQ(parsed(lines.back()).message, "failure 51");
}

TEST_F(Queue, AQueueThatIsNotUtf8IsReplaced) {
  write_file(queue_.file_path(), "\xff\xfe garbage\n");
  ASSERT_TRUE(record_failure(queue_, true, failure(1)));
  const auto lines = lines_of(text());
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(parsed(lines[0]).message, "failure 1");
}

TEST_F(Queue, KeepsOtherLinesAsTheyStand) {
  write_file(queue_.file_path(), "first\r\n\nsecond");
  ASSERT_TRUE(queue_.append("third", std::chrono::seconds(1)));
  EXPECT_EQ(text(), "first\n\nsecond\nthird\n");
  EXPECT_EQ(::access((folder_ + "/pending.lock").c_str(), F_OK), 0);
}

TEST_F(Queue, AnotherProcessHoldingTheLockMakesTheHookGiveUpAfterASecond) {
  write_file(queue_.file_path(), "kept\n");
  int ready[2];
  int done[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(done), 0);
  const pid_t holder = ::fork();
  if (holder == 0) {
    // Holds pending.lock, as dravolint-invoke mid-write would, until the test has seen the
    // hook give up (its end of `done` closes).
    const int fd = ::open((folder_ + "/pending.lock").c_str(), O_RDWR | O_CREAT, 0600);
    ::flock(fd, LOCK_EX);
    (void)!::write(ready[1], "x", 1);
    ::close(done[1]);
    char byte;
    (void)!::read(done[0], &byte, 1);
    ::_exit(0);
  }
  ::close(done[0]);
  char c;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(record_failure(queue_, true, failure(1)));
  const auto waited = std::chrono::steady_clock::now() - start;
  // Time is what is tested: the hook waits about a second for the lock, then gives up.
  EXPECT_GE(waited, std::chrono::milliseconds(900));
  EXPECT_LT(waited, std::chrono::milliseconds(3900));  // about a second, on a busy machine
  EXPECT_EQ(text(), "kept\n");
  ::close(done[1]);
  int status = 0;
  ::waitpid(holder, &status, 0);
  ::close(ready[0]);
  ::close(ready[1]);
  ASSERT_TRUE(record_failure(queue_, true, failure(2)));
  EXPECT_EQ(lines_of(text()).size(), 2u);
}

TEST_F(Queue, ThreadsAppendingTogetherLoseNothing) {
  // Each append waits as long as the lock takes: the hook's own short wait gives a record up
  // by design when the machine is too busy to hand the lock over in time, which is not what
  // this asks.
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([this, t] {
      for (int i = 0; i < 5; ++i) {
        const records::CrashRecord record =
            make_crash_record(failure(t * 10 + i), std::chrono::system_clock::now());
        EXPECT_TRUE(queue_.append(records::crash_record_to_json(record), std::chrono::minutes(1)));
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(lines_of(text()).size(), 40u);
}

TEST_F(Queue, RemoveTakesOutExactlyTheHandledLines) {
  write_file(queue_.file_path(), "a\n\nb\na\nc\n");
  ASSERT_TRUE(queue_.remove({"a", "c"}, std::chrono::seconds(1)));
  EXPECT_EQ(text(), "b\na\n");  // one "a" per handled line; the blank line goes too
  ASSERT_TRUE(queue_.remove({"b", "a"}, std::chrono::seconds(1)));
  EXPECT_NE(::access(queue_.file_path().c_str(), F_OK), 0);  // nothing left: deleted
  write_file(queue_.file_path(), "x\n\n");
  ASSERT_TRUE(queue_.remove({}, std::chrono::seconds(1)));
  EXPECT_EQ(text(), "x\n\n");  // nothing handled: untouched
}

// The hook in real processes: the child installs it and ends through std::terminate.
class Hook : public ::testing::Test {
 protected:
  TempDir dir_;
  std::string folder_ = dir_ / "data/crashes";
  std::string marker_ = dir_ / "previous-handler-ran";

  // Runs `body` in a child whose terminate handler before the hook writes the marker;
  // returns the signal that ended the child.
  template <typename Body>
  int in_child(bool opted_in, Body body) {
    const pid_t child = ::fork();
    if (child == 0) {
      static std::string marker;
      marker = marker_;
      std::set_terminate([] {
        write_file(marker, "ran");
        std::abort();
      });
      install_crash_hook(folder_);
      install_crash_hook(dir_ / "other");  // the first folder stays; one hook
      set_crash_opt_in(opted_in);
      body();
      ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFSIGNALED(status) ? WTERMSIG(status) : -WEXITSTATUS(status);
  }
  std::vector<std::string> queued() const {
    return lines_of(read_file(folder_ + "/pending.jsonl"));
  }
};

TEST_F(Hook, OptedInTerminateQueuesOneLineThenAborts) {
  EXPECT_EQ(in_child(true, [] { std::terminate(); }), SIGABRT);
  ASSERT_EQ(queued().size(), 1u);
  const auto record = parsed(queued()[0]);
  EXPECT_EQ(record.message, "unknown panic");
  EXPECT_EQ(record.location, "unknown:0");
  EXPECT_EQ(read_file(marker_), "ran");
  EXPECT_TRUE(testing::list_tree(dir_ / "other").empty());
}

TEST_F(Hook, OptedOutLeavesTheFolderUntouchedAndThePreviousHandlerRuns) {
  EXPECT_EQ(in_child(false, [] { std::terminate(); }), SIGABRT);
  EXPECT_TRUE(testing::list_tree(folder_).empty());
  EXPECT_EQ(read_file(marker_), "ran");
}

TEST_F(Hook, AnEscapedInternalFailureKeepsItsLocation) {
  EXPECT_EQ(
      in_child(true, [] { std::thread([] { internal_failure("lost track of row 7"); }).join(); }),
      SIGABRT);
  ASSERT_EQ(queued().size(), 1u);
  const auto record = parsed(queued()[0]);
  EXPECT_EQ(record.message, "lost track of row 7");
  EXPECT_TRUE(record.location.starts_with("tests/unit/crash/capture_test.cpp:")) << record.location;
}

TEST_F(Hook, FatalStopGoesThroughTheHook) {
  EXPECT_EQ(in_child(true, [] { fatal_stop("cannot start: no window"); }), SIGABRT);
  ASSERT_EQ(queued().size(), 1u);
  EXPECT_EQ(parsed(queued()[0]).message, "cannot start: no window");
  EXPECT_EQ(read_file(marker_), "ran");
}

TEST_F(Hook, CaughtFailuresAreRecordedOnlyWhenOptedIn) {
  EXPECT_EQ(in_child(true,
                     [] {
                       try {
                         throw std::runtime_error("bad state");
                       } catch (...) {
                         note_caught_failure();
                       }
                       set_crash_opt_in(false);
                       try {
                         throw std::runtime_error("not recorded");
                       } catch (...) {
                         note_caught_failure();
                       }
                     }),
            0);
  ASSERT_EQ(queued().size(), 1u);
  const auto record = parsed(queued()[0]);
  EXPECT_EQ(record.message, "bad state");
  EXPECT_TRUE(record.location.starts_with("tests/unit/crash/capture_test.cpp:")) << record.location;
}

}  // namespace
}  // namespace dravolint::crash
