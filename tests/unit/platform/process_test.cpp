#include "platform/process.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <string>

#include "support/file_wait.h"
#include "support/process_end.h"

namespace dravolint::platform {
namespace {

using namespace std::chrono_literals;
using dravolint::testing::wait_for_file;
using dravolint::testing::wait_until_ended;

// How long a run that should answer may take: the program's own limit, long enough that a
// busy machine never turns an answer into a timeout. Short limits stay only where the
// timeout is the case.
constexpr std::chrono::milliseconds kAnswerLimit = 60s;
// How long a run may take to end once its program is done or its time is up, killing and
// reaping what it left included: far more than the busiest machine needs, far less than the
// 100 s the processes left behind here sleep, so only a run that waits for them exceeds it.
constexpr std::chrono::milliseconds kEndLimit = 40s;

ProcessSpec shell(std::string script, bool capture = true,
                  std::chrono::milliseconds limit = kAnswerLimit) {
  ProcessSpec spec;
  spec.program = "/bin/sh";
  spec.args = {"-c", std::move(script)};
  spec.capture_output = capture;
  spec.time_limit = limit;
  return spec;
}

int open_descriptors() {
  int count = 0;
  DIR* dir = ::opendir("/proc/self/fd");
  while (dirent* entry = ::readdir(dir)) count += entry->d_name[0] != '.';
  ::closedir(dir);
  return count;
}

// Whether `pid` is still a live process (a zombie counts as gone).
bool alive(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string pid_text, name, state;
  if (!(stat >> pid_text >> name >> state)) return false;
  return state != "Z" && state != "X";
}

bool any_child_left() {
  siginfo_t info{};
  return ::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) == 0;
}

TEST(RunProcess, PassesTheArgumentsExactlyAndNeverThroughAShell) {
  ProcessSpec spec;
  spec.program = "/usr/bin/printf";
  spec.args = {"[%s]\n", "two words", "-x", "", "$(id)", "*", "a;b"};
  spec.capture_output = true;
  auto ran = run_process(spec);
  ASSERT_TRUE(ran.ok()) << ran.error().text;
  EXPECT_EQ(ran->output, "[two words]\n[-x]\n[]\n[$(id)]\n[*]\n[a;b]\n");
  EXPECT_TRUE(ran->exited_cleanly());
}

struct OutcomeCase {
  std::string name;
  std::string script;
  int exit_code;
  int signal;
  std::string output;
  std::string error_output;
};

const OutcomeCase kOutcomes[] = {
    {"exit_code", "echo out; echo err >&2; exit 3", 3, 0, "out\n", "err\n"},
    {"input_is_empty", "cat; echo done", 0, 0, "done\n", ""},
    {"killed_by_a_signal", "kill -TERM $$", -1, SIGTERM, "", ""},
    // Its own process group: the group id is its own process id.
    {"own_process_group", "[ \"$(cut -d' ' -f5 /proc/$$/stat)\" = \"$$\" ] && echo leader", 0, 0,
     "leader\n", ""},
    // Nothing of ours but the three standard streams: descriptor 47, open here without
    // close-on-exec, is closed there.
    {"other_descriptors_closed", "[ -e /proc/$$/fd/47 ] && echo open || echo closed", 0, 0,
     "closed\n", ""},
};

void PrintTo(const OutcomeCase& c, std::ostream* out) {
  *out << c.name;
}

class ProcessOutcomes : public ::testing::TestWithParam<OutcomeCase> {};

TEST_P(ProcessOutcomes, ReportsHowTheProgramEnded) {
  // A descriptor of ours without close-on-exec must not reach the child.
  const int leaked = ::open("/dev/null", O_RDONLY);
  ASSERT_EQ(::dup2(leaked, 47), 47);
  auto ran = run_process(shell(GetParam().script));
  ::close(47);
  ::close(leaked);
  ASSERT_TRUE(ran.ok()) << ran.error().text;
  EXPECT_FALSE(ran->timed_out);
  EXPECT_EQ(ran->exit_code, GetParam().exit_code);
  EXPECT_EQ(ran->signal, GetParam().signal);
  EXPECT_EQ(ran->output, GetParam().output);
  EXPECT_EQ(ran->error_output, GetParam().error_output);
}

INSTANTIATE_TEST_SUITE_P(Platform, ProcessOutcomes, ::testing::ValuesIn(kOutcomes),
                         [](const auto& info) { return info.param.name; });

TEST(RunProcess, ChildStartsWithDefaultSignalsWhateverTheParentDoes) {
  // An ignored SIGINT and a blocked SIGTERM here must not protect the child from either.
  struct sigaction ignore {};
  struct sigaction previous {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGINT, &ignore, &previous);
  sigset_t block, old;
  sigemptyset(&block);
  sigaddset(&block, SIGTERM);
  ::pthread_sigmask(SIG_BLOCK, &block, &old);
  auto by_int = run_process(shell("kill -INT $$; sleep 5"));
  auto by_term = run_process(shell("kill -TERM $$; sleep 5"));
  ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
  ::sigaction(SIGINT, &previous, nullptr);
  ASSERT_TRUE(by_int.ok() && by_term.ok());
  EXPECT_EQ(by_int->signal, SIGINT);
  EXPECT_EQ(by_term->signal, SIGTERM);
}

TEST(RunProcess, DrainsBothStreamsTogetherAndKeepsOnlyTheCap) {
  // Far more than a pipe holds on each stream, the error stream first: reading one stream to
  // its end before the other would stall both sides.
  auto spec =
      shell("head -c 300000 /dev/zero | tr '\\0' e >&2; head -c 300000 /dev/zero | tr '\\0' o");
  spec.capture_cap = 1000;
  auto ran = run_process(spec);
  ASSERT_TRUE(ran.ok()) << ran.error().text;
  EXPECT_TRUE(ran->exited_cleanly());
  EXPECT_EQ(ran->output, std::string(1000, 'o'));
  EXPECT_EQ(ran->error_output, std::string(1000, 'e'));
  EXPECT_TRUE(ran->output_capped);
  EXPECT_TRUE(ran->error_output_capped);
}

TEST(RunProcess, TimeLimitKillsTheWholeGroup) {
  auto started = std::chrono::steady_clock::now();
  // The shell names its child, then waits for it; the limit is long enough for a busy machine
  // to start the child and say so, and the child outlives it by far.
  auto ran = run_process(shell("sleep 100 & echo $!; wait", true, 5s));
  const auto took = std::chrono::steady_clock::now() - started;
  ASSERT_TRUE(ran.ok()) << ran.error().text;
  EXPECT_TRUE(ran->timed_out);
  EXPECT_LT(took, kEndLimit);
  ASSERT_FALSE(ran->output.empty()) << "the shell was stopped before it started its child";
  const pid_t grandchild = std::stoi(ran->output);
  EXPECT_TRUE(wait_until_ended(grandchild, kEndLimit));
}

// A busy machine can hold the keeper past the grace a run gives it once the time is up (here
// it is stopped meanwhile). The run answers timed out without waiting longer, and what the
// program started still ends once the keeper goes on: killed instead, the keeper would leave
// it running, an orphan of init that no one ends.
TEST(RunProcess, AKeeperHeldUpPastItsGraceStillEndsTheTree) {
  char folder[] = "/tmp/dvl-process-XXXXXX";
  ASSERT_NE(::mkdtemp(folder), nullptr);
  const std::string kid_file = std::string(folder) + "/kid";
  const std::string keeper_file = std::string(folder) + "/keeper";
  // The shell's parent is the keeper.
  const std::string script = "sleep 100 & echo $! >" + kid_file + ".new; mv " + kid_file + ".new " +
                             kid_file + "; echo $PPID >" + keeper_file + ".new; mv " + keeper_file +
                             ".new " + keeper_file + "; wait";
  auto running =
      std::async(std::launch::async, [&] { return run_process(shell(script, false, 3s)); });
  const std::string keeper_text = wait_for_file(
      keeper_file, [](const std::string& text) { return !text.empty(); }, kEndLimit);
  ASSERT_FALSE(keeper_text.empty()) << "the program never named its keeper";
  const pid_t keeper = std::stoi(keeper_text);
  ::kill(keeper, SIGSTOP);
  auto ran = running.get();
  ::kill(keeper, SIGCONT);
  ASSERT_TRUE(ran.ok()) << ran.error().text;
  EXPECT_TRUE(ran->timed_out);
  std::ifstream kid_in(kid_file);
  pid_t kid = 0;
  kid_in >> kid;
  ASSERT_GT(kid, 0);
  const bool ended = wait_until_ended(kid, kEndLimit);
  EXPECT_TRUE(ended) << "the program's child " << kid << " outlived the run";
  if (!ended) ::kill(kid, SIGKILL);
  std::filesystem::remove_all(folder);
}

TEST(RunProcess, StragglersAreKilledWhenTheProgramEnds) {
  // The program exits at once, leaving a child that holds the output pipe open.
  auto ran = run_process(shell("sleep 100 & echo $!", true, kAnswerLimit));
  ASSERT_TRUE(ran.ok()) << ran.error().text;
  EXPECT_FALSE(ran->timed_out);
  EXPECT_EQ(ran->exit_code, 0);
  const pid_t straggler = std::stoi(ran->output);
  EXPECT_TRUE(wait_until_ended(straggler, kEndLimit));
}

struct DetachedCase {
  std::string name;
  std::string after;  // what the program does once its child has detached
  std::chrono::milliseconds limit;
  bool timed_out;
};

const DetachedCase kDetachedCases[] = {
    {"program_exits", "echo done", kAnswerLimit, false},
    {"program_hangs", "echo done; exec sleep 100", 2s, true},
    // The detached child's own child is an orphan of an orphan.
    {"detached_child_forks_again", "echo done", kAnswerLimit, false},
};

void PrintTo(const DetachedCase& c, std::ostream* out) {
  *out << c.name;
}

class DetachedChildren : public ::testing::TestWithParam<DetachedCase> {};

// A program that starts a child in a session of its own (setsid): the child leaves the
// program's group, keeps the output pipe open and would run on. It must be ended, and the
// answer must not wait for it.
TEST_P(DetachedChildren, AreEndedWithTheRunAndHoldNothingUp) {
  char folder[] = "/tmp/dvl-process-XXXXXX";
  ASSERT_NE(::mkdtemp(folder), nullptr);
  const std::string kid = std::string(folder) + "/kid";
  const bool twice = GetParam().name == "detached_child_forks_again";
  const std::string detached = twice ? "sleep 100 & echo $! >\"$1.new\"; mv \"$1.new\" \"$1\"; wait"
                                     : "echo $$ >\"$1.new\"; mv \"$1.new\" \"$1\"; exec sleep 100";
  const std::string script = "setsid sh -c '" + detached + "' sh " + kid + " &\n" +
                             "while [ ! -s " + kid + " ]; do :; done\n" + GetParam().after;
  const auto started = std::chrono::steady_clock::now();
  auto ran = run_process(shell(script, true, GetParam().limit));
  const auto took = std::chrono::steady_clock::now() - started;
  ASSERT_TRUE(ran.ok()) << ran.error().text;
  EXPECT_EQ(ran->timed_out, GetParam().timed_out);
  EXPECT_EQ(ran->output, "done\n");
  // A run that waited for the child would end only with the child or at its own limit.
  EXPECT_LT(took, (GetParam().timed_out ? GetParam().limit : 0s) + kEndLimit)
      << "the answer waited for the child";
  pid_t pid = 0;
  std::ifstream(kid) >> pid;
  ASSERT_GT(pid, 0);
  EXPECT_FALSE(alive(pid)) << "the detached process " << pid << " outlived the run";
  if (alive(pid)) ::kill(pid, SIGKILL);
  std::filesystem::remove_all(folder);
  EXPECT_FALSE(any_child_left());
}

INSTANTIATE_TEST_SUITE_P(Platform, DetachedChildren, ::testing::ValuesIn(kDetachedCases),
                         [](const auto& info) { return info.param.name; });

TEST(RunProcess, AProgramThatCannotStartIsAnError) {
  ProcessSpec spec;
  spec.program = "/nonexistent/dwgread";
  auto missing = run_process(spec);
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().text, "No such file or directory (os error 2)");
  spec.program = "/dev/null";
  EXPECT_FALSE(run_process(spec).ok());
  spec.program = "/bin/true";
  spec.args = {std::string("a\0b", 3)};
  EXPECT_FALSE(run_process(spec).ok());
}

TEST(RunProcess, LeavesNoChildAndNoDescriptorBehind) {
  const int before = open_descriptors();
  for (bool capture : {true, false}) {
    ASSERT_TRUE(run_process(shell("echo hi", capture)).ok());
    ASSERT_TRUE(run_process(shell("sleep 10", capture, 50ms)).ok());
  }
  EXPECT_EQ(open_descriptors(), before);
  EXPECT_FALSE(any_child_left());
}

}  // namespace
}  // namespace dravolint::platform
