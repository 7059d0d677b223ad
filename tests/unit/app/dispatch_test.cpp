// The dispatch: which names are commands, answering once, the order of the command lane,
// and jobs that die.
#include "app/dispatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "app/job_pool.h"
#include "app/run_job.h"
#include "support/command_fixture.h"
#include "support/temp_dir.h"

namespace dravolint::app {
namespace {

using namespace dravolint::testing;

class UnknownCommand : public ::testing::TestWithParam<const char*> {};

// A name is a command only byte for byte; any other is answered once, off the caller's
// thread, with "Command {name} not found".
TEST_P(UnknownCommand, IsAnsweredNotFoundOnceFromTheLane) {
  dravolint::testing::TempDir dir;
  records::NullEventSink events;
  auto app = make_app({.data_dir = dir.path(), .events = &events});
  std::atomic<int> answers{0};
  std::vector<Reply> replies;
  std::thread::id answered_on;
  dispatch_command(*app, GetParam(), "{}", [&](Reply r) {
    ++answers;
    replies.push_back(std::move(r));
    answered_on = std::this_thread::get_id();
  });
  app.reset();  // drains the lane and the pool: a second answer would have arrived by now
  ASSERT_EQ(answers.load(), 1);
  EXPECT_FALSE(replies[0].ok);
  EXPECT_EQ(replies[0].body, std::string("Command ") + GetParam() + " not found");
  EXPECT_NE(answered_on, std::this_thread::get_id());
}

INSTANTIATE_TEST_SUITE_P(App, UnknownCommand,
                         ::testing::Values("App_version", "APP_VERSION", "app_version ",
                                           " app_version", "appversion", "app", "", "app_versio",
                                           "app_version\n"));

TEST(Dispatch, AnswersAKnownCommandOnce) {
  dravolint::testing::TempDir dir;
  records::NullEventSink events;
  auto app = make_app({.data_dir = dir.path(), .events = &events});
  std::atomic<int> answers{0};
  std::promise<Reply> first;
  dispatch_command(*app, "app_version", "{}", [&](Reply r) {
    if (answers++ == 0) first.set_value(std::move(r));
  });
  const Reply reply = first.get_future().get();
  app.reset();
  EXPECT_EQ(answers.load(), 1);
  EXPECT_TRUE(reply.ok);
  EXPECT_EQ(reply.body, std::string("\"") + DRAVOLINT_VERSION + "\"");
}

// Synchronous commands run one at a time in arrival order, so their answers come back in
// the order they were sent, all from the one lane thread.
TEST(Dispatch, RunsSynchronousCommandsInArrivalOrderOnOneThread) {
  dravolint::testing::TempDir dir;
  records::NullEventSink events;
  auto app = make_app({.data_dir = dir.path(), .events = &events});
  std::mutex mutex;
  std::vector<int> order;
  std::set<std::thread::id> threads;
  constexpr int kCount = 200;
  for (int i = 0; i < kCount; ++i) {
    dispatch_command(*app, "app_version", "{}", [&, i](Reply) {
      std::lock_guard lock(mutex);
      order.push_back(i);
      threads.insert(std::this_thread::get_id());
    });
  }
  app.reset();
  ASSERT_EQ(order.size(), static_cast<std::size_t>(kCount));
  for (int i = 0; i < kCount; ++i) EXPECT_EQ(order[i], i);
  EXPECT_EQ(threads.size(), 1u);
  EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
}

// A job that throws answers its command's failure prefix and the reason; the worker lives on.
TEST(RunJob, MapsADyingJobToItsPrefix) {
  auto died = run_job("scan task failed: ", []() -> Result<int> {
    throw std::runtime_error("out of memory while walking");
  });
  ASSERT_FALSE(died.ok());
  EXPECT_EQ(died.error().text, "scan task failed: out of memory while walking");

  auto refused =
      run_job("scan task failed: ", []() -> Result<int> { return Error{"Not a folder: /x"}; });
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().text, "Not a folder: /x");
}

// Jobs overlap: a job waiting on another one does not make it queue behind.
TEST(JobPool, RunsJobsSideBySide) {
  JobPool pool(8);
  std::promise<void> second_ran;
  std::promise<void> first_done;
  pool.post([&] {
    second_ran.get_future().wait();  // would hang forever if the second job waited for a worker
    first_done.set_value();
  });
  pool.post([&] { second_ran.set_value(); });
  EXPECT_EQ(first_done.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

}  // namespace
}  // namespace dravolint::app
