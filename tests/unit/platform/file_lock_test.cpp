// The one file lock: exclusive against the other threads and the other processes, let go
// by its destruction (from whichever thread), and one lock for every spelling of its path.
#include "platform/file_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <thread>

#include "support/lock_probe.h"
#include "support/temp_dir.h"

namespace dravolint::platform {
namespace {

using dravolint::testing::free_for_another_process;
using dravolint::testing::TempDir;
using std::chrono::milliseconds;

// A child that takes the lock, says so on a pipe, and lets go (by ending) when the test
// closes the other pipe.
struct ChildHolder {
  pid_t pid = -1;
  int release_fd = -1;
  ~ChildHolder() { let_go(); }
  void let_go() {
    if (pid <= 0) return;
    ::close(release_fd);
    ::waitpid(pid, nullptr, 0);
    pid = -1;
  }
};

void hold_in_child(const std::string& lock_path, ChildHolder& holder) {
  int ready[2];
  int release[2];
  if (::pipe(ready) != 0 || ::pipe(release) != 0) return;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(release[1]);
    const int fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(2);
    (void)::write(ready[1], "x", 1);
    char byte = 0;
    (void)::read(release[0], &byte, 1);  // returns when the test closes its end
    ::_exit(0);
  }
  ::close(ready[1]);
  ::close(release[0]);
  char byte = 0;
  const bool held = ::read(ready[0], &byte, 1) == 1;
  ::close(ready[0]);
  holder.pid = pid;
  holder.release_fd = release[1];
  if (!held) holder.let_go();
}

// Who holds the lock while a second taker tries it without waiting.
enum class Holder { this_thread, other_thread, other_process };

struct HeldCase {
  std::string name;
  Holder holder;
  std::string second_spelling;  // the path the second taker names
};

const HeldCase kHeldCases[] = {
    {"this_thread", Holder::this_thread, "x.lock"},
    {"this_thread_other_spelling", Holder::this_thread, "./x.lock"},
    {"other_thread", Holder::other_thread, "x.lock"},
    {"other_process", Holder::other_process, "x.lock"},
};

class FileLockHeld : public ::testing::TestWithParam<HeldCase> {};

TEST_P(FileLockHeld, ASecondTryGetsNoLockUntilTheHolderLetsGo) {
  TempDir dir;
  const std::string path = dir / "x.lock";
  const HeldCase& c = GetParam();
  std::optional<FileLock> mine;
  ChildHolder child;
  if (c.holder == Holder::other_process) {
    hold_in_child(path, child);
    ASSERT_GT(child.pid, 0);
  } else {
    auto taken = c.holder == Holder::this_thread
                     ? FileLock::take(path, milliseconds(0))
                     : std::async(std::launch::async, [&] {
                         return FileLock::take(path, milliseconds(0));
                       }).get();  // taken on another thread, let go on this one
    ASSERT_TRUE(taken.ok() && taken->has_value());
    mine.emplace(std::move(**taken));
  }

  auto second = FileLock::take(dir / c.second_spelling, milliseconds(0));
  ASSERT_TRUE(second.ok()) << second.error().text;
  EXPECT_FALSE(second->has_value());
  if (c.holder != Holder::other_process) {
    EXPECT_FALSE(free_for_another_process(path));
  }

  mine.reset();
  child.let_go();
  auto third = FileLock::take(dir / c.second_spelling, milliseconds(0));
  ASSERT_TRUE(third.ok() && third->has_value());
  EXPECT_FALSE(free_for_another_process(path));
  third->reset();
  EXPECT_TRUE(free_for_another_process(path));
}

INSTANTIATE_TEST_SUITE_P(Platform, FileLockHeld, ::testing::ValuesIn(kHeldCases),
                         [](const auto& info) { return info.param.name; });

// A waiting taker gets the lock as soon as the holder lets go, and not before; whether the
// holder is another thread of this process or another process.
TEST(FileLock, AWaitingTakerGetsItWhenTheHolderLetsGo) {
  TempDir dir;
  const std::string path = dir / "x.lock";
  for (const Holder holder : {Holder::other_thread, Holder::other_process}) {
    std::optional<FileLock> held;
    ChildHolder child;
    if (holder == Holder::other_process) {
      hold_in_child(path, child);
      ASSERT_GT(child.pid, 0);
    } else {
      auto taken = FileLock::take(path, milliseconds(0));
      ASSERT_TRUE(taken.ok() && taken->has_value());
      held.emplace(std::move(**taken));
    }
    std::promise<void> started;
    auto waiter = std::async(std::launch::async, [&] {
      started.set_value();
      return FileLock::take_waiting(path);
    });
    started.get_future().wait();
    EXPECT_NE(waiter.wait_for(std::chrono::seconds(0)), std::future_status::ready)
        << "taken while another held it";

    held.reset();
    child.let_go();
    auto got = waiter.get();
    ASSERT_TRUE(got.ok()) << got.error().text;
    EXPECT_FALSE(free_for_another_process(path));
  }
}

TEST(FileLock, ATimedWaitGivesUpWhileAnotherProcessHoldsIt) {
  TempDir dir;
  const std::string path = dir / "x.lock";
  ChildHolder child;
  hold_in_child(path, child);
  ASSERT_GT(child.pid, 0);
  const auto started = std::chrono::steady_clock::now();
  auto busy = FileLock::take(path, milliseconds(100));
  ASSERT_TRUE(busy.ok()) << busy.error().text;
  EXPECT_FALSE(busy->has_value());
  // Time is what is tested: the taker waited its whole allowance before giving up.
  EXPECT_GE(std::chrono::steady_clock::now() - started, milliseconds(100));
}

TEST(FileLock, ALockFileThatCannotBeOpenedIsAnError) {
  TempDir dir;
  ASSERT_EQ(::symlink((dir / "elsewhere").c_str(), (dir / "link.lock").c_str()), 0);
  const std::pair<std::string, std::string> cases[] = {
      {dir / "link.lock", "Too many levels of symbolic links (os error 40)"},
      {dir / "missing/x.lock", "No such file or directory (os error 2)"},
  };
  for (const auto& [path, text] : cases) {
    auto timed = FileLock::take(path, milliseconds(0));
    ASSERT_FALSE(timed.ok()) << path;
    EXPECT_EQ(timed.error().text, "couldn't lock " + path + ": " + text);
    auto waiting = FileLock::take_waiting(path);
    ASSERT_FALSE(waiting.ok()) << path;
    EXPECT_EQ(waiting.error().text, "couldn't lock " + path + ": " + text);
  }
}

}  // namespace
}  // namespace dravolint::platform
