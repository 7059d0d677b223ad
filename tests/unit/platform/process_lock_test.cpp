// The apply lock's primitive: held once per process however many holders the process has,
// seen as held by every other process until the last holder lets go or the process dies.
#include "platform/process_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "support/lock_probe.h"
#include "support/temp_dir.h"

namespace dravolint::platform {
namespace {

using dravolint::testing::free_for_another_process;
using dravolint::testing::TempDir;
using std::chrono::milliseconds;

// A child that takes the lock, says so on a pipe, and then waits to be killed.
pid_t hold_in_child(const std::string& lock_path) {
  // The pipe lets the parent block until the child really holds the lock, so the test never races
  // the child's flock.
  int ready[2];
  if (::pipe(ready) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int fd = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // A child that cannot open or lock the file exits without writing, which the parent sees as
    // end-of-file and turns into -1.
    if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(2);
    (void)::write(ready[1], "x", 1);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char byte = 0;
  // This read sees end-of-file rather than blocking forever only because the parent closed its own
  // write end just above.
  const bool held = ::read(ready[0], &byte, 1) == 1;
  ::close(ready[0]);
  return held ? pid : -1;
}

TEST(ProcessLock, TakenTwiceInOneProcessNeverWaitsAndRunsTheFirstStepOnce) {
  TempDir dir;
  const std::string path = dir / "journal.lock";
  int firsts = 0;
  auto count_first = [&firsts] {
    ++firsts;
    return Status{Ok{}};
  };
  const auto started = std::chrono::steady_clock::now();
  // A zero wait means neither take may block, so the second succeeds only because the process's
  // own holding does not stand in its way.
  auto first = ProcessLock::take(path, milliseconds(0), count_first);
  // The same file by another spelling is the same lock.
  auto second = ProcessLock::take(dir / "./journal.lock", milliseconds(0), count_first);
  ASSERT_TRUE(first.ok() && second.ok());
  ASSERT_TRUE(first->has_value() && second->has_value());
  EXPECT_LT(std::chrono::steady_clock::now() - started, milliseconds(1000));
  EXPECT_EQ(firsts, 1);

  // Resetting an optional lets that holder go; the file stays locked to other processes until both
  // holders are gone.
  EXPECT_FALSE(free_for_another_process(path));
  *first = std::nullopt;
  EXPECT_FALSE(free_for_another_process(path)) << "released while a holder remained";
  *second = std::nullopt;
  EXPECT_TRUE(free_for_another_process(path));

  // Once the last holder has let go, a new take counts as first again, so the first step runs a
  // second time and firsts goes from 1 to 2.
  auto again = ProcessLock::take(path, milliseconds(0), count_first);
  ASSERT_TRUE(again.ok() && again->has_value());
  EXPECT_EQ(firsts, 2);
}

TEST(ProcessLock, AnotherProcessHoldingItIsWaitedForThenRefusedAndItsDeathFreesIt) {
  TempDir dir;
  const std::string path = dir / "journal.lock";
  const pid_t holder = hold_in_child(path);
  ASSERT_GT(holder, 0);

  bool ran = false;
  const auto started = std::chrono::steady_clock::now();
  auto busy = ProcessLock::take(path, milliseconds(300), [&ran] {
    ran = true;
    return Status{Ok{}};
  });
  ASSERT_TRUE(busy.ok()) << busy.error().text;
  EXPECT_FALSE(busy->has_value());
  // A refusal is ok() with an empty optional, not an error; it comes only after the full 300 ms
  // wait, and the first step is never run.
  EXPECT_GE(std::chrono::steady_clock::now() - started, milliseconds(300));
  EXPECT_FALSE(ran);

  ::kill(holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);
  // The kernel frees a flock when the dead child's descriptor closes, so a zero-wait take now
  // succeeds and runs the first step.
  auto taken = ProcessLock::take(path, milliseconds(0), [&ran] {
    ran = true;
    return Status{Ok{}};
  });
  ASSERT_TRUE(taken.ok() && taken->has_value());
  EXPECT_TRUE(ran);
}

TEST(ProcessLock, AFailedFirstStepGivesTheLockUp) {
  TempDir dir;
  const std::string path = dir / "journal.lock";
  // The first step's error comes back as the take's own error, and the lock is released.
  auto failed = ProcessLock::take(path, milliseconds(0), [] { return Status{Error{"no"}}; });
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().text, "no");
  EXPECT_TRUE(free_for_another_process(path));
}

TEST(ProcessLock, ALinkInPlaceOfTheLockFileIsRefused) {
  TempDir dir;
  ASSERT_EQ(::symlink((dir / "elsewhere").c_str(), (dir / "journal.lock").c_str()), 0);
  auto refused = ProcessLock::take(dir / "journal.lock", milliseconds(0), {});
  ASSERT_FALSE(refused.ok());
  // Error 40 is the ELOOP the OS gives when the open will not follow a link as the last part of
  // the path, even one that points nowhere.
  EXPECT_EQ(refused.error().text, "couldn't lock " + (dir / "journal.lock") +
                                      ": Too many levels of symbolic links (os error 40)");
}

}  // namespace
}  // namespace dravolint::platform
