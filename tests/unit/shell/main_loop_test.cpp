// tests/unit/shell/main_loop_test.cpp
#include "shell/main_loop.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

namespace dravolint::shell {
namespace {

// Tasks posted from other threads run on the thread that runs the main loop, in the order
// they were posted, and a throwing task does not stop the ones after it.
TEST(PostToMainLoop, RunsTasksOnTheLoopThreadInOrder) {
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  const std::thread::id loop_thread = std::this_thread::get_id();
  std::vector<int> order;
  std::atomic<bool> wrong_thread{false};
  std::thread poster([&] {
    for (int i = 0; i < 50; ++i) {
      post_to_main_loop([&, i] {
        if (std::this_thread::get_id() != loop_thread) wrong_thread = true;
        order.push_back(i);
        if (i == 10) throw std::runtime_error("a failing task");
      });
    }
    post_to_main_loop([loop] { g_main_loop_quit(loop); });
  });
  g_main_loop_run(loop);
  poster.join();
  g_main_loop_unref(loop);
  EXPECT_FALSE(wrong_thread);
  ASSERT_EQ(order.size(), 50u);
  for (int i = 0; i < 50; ++i) EXPECT_EQ(order[i], i);
}

}  // namespace
}  // namespace dravolint::shell
