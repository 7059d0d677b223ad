// tests/unit/shell/behaviour_test.cpp
#include "shell/behaviour.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace dravolint::shell {
namespace {

struct FakeWindow final : MainWindow {
  std::vector<std::string> calls;
  void show() override { calls.push_back("show"); }
  void deiconify() override { calls.push_back("deiconify"); }
  void focus() override { calls.push_back("focus"); }
  void hide() override { calls.push_back("hide"); }
};

struct FakeTray final : TrayIcon {
  bool host = true;  // a tray host is running
  bool visible = false;
  void set_visible(bool v) override { visible = v; }
  bool is_shown() const override { return host && visible; }
};

struct Fixture {
  FakeWindow window;
  FakeTray tray;
  bool close_to_tray = false;
  std::vector<int> quits;
  ShellBehaviour behaviour{window, tray, [this] { return close_to_tray; },
                           [this](int code) { quits.push_back(code); }};
};

struct CloseCase {
  std::string name;
  bool setting;     // close_to_tray in settings.json
  bool host;        // a tray host exists
  bool icon_shown;  // the icon was made visible
  CloseAction expected;
};

const CloseCase kCloseCases[] = {
    {"setting_off_quits", false, true, false, CloseAction::close},
    {"setting_on_with_tray_hides", true, true, true, CloseAction::hide_to_tray},
    // The window must never become unreachable: without a host showing the icon, close.
    {"setting_on_without_host_quits", true, false, true, CloseAction::close},
    {"setting_on_icon_not_shown_quits", true, true, false, CloseAction::close},
    {"icon_shown_but_setting_off_quits", false, true, true, CloseAction::close},
};

class CloseRequest : public ::testing::TestWithParam<CloseCase> {};

TEST_P(CloseRequest, HidesOnlyWhileTheTrayIconIsReallyShown) {
  const CloseCase& c = GetParam();
  Fixture f;
  f.close_to_tray = c.setting;
  f.tray.host = c.host;
  f.tray.visible = c.icon_shown;
  EXPECT_EQ(f.behaviour.on_close_request(), c.expected);
  const std::vector<std::string> hidden{"hide"};
  EXPECT_EQ(f.window.calls,
            c.expected == CloseAction::hide_to_tray ? hidden : std::vector<std::string>{});
  EXPECT_TRUE(f.quits.empty());  // closing the last window ends the loop by itself
}

INSTANTIATE_TEST_SUITE_P(Shell, CloseRequest, ::testing::ValuesIn(kCloseCases),
                         [](const auto& info) { return info.param.name; });

TEST(ShellBehaviourTest, SettingIsReadAgainAtEveryClose) {
  Fixture f;
  f.close_to_tray = true;
  f.behaviour.set_tray_visible(true);
  EXPECT_EQ(f.behaviour.on_close_request(), CloseAction::hide_to_tray);
  f.close_to_tray = false;  // switched off in settings.json while the window is open
  EXPECT_EQ(f.behaviour.on_close_request(), CloseAction::close);
}

TEST(ShellBehaviourTest, ShowRestoresAndFocusesInOrder) {
  Fixture f;
  f.behaviour.on_tray_menu("tray_show");
  EXPECT_EQ(f.window.calls, (std::vector<std::string>{"show", "deiconify", "focus"}));
  EXPECT_TRUE(f.quits.empty());
}

TEST(ShellBehaviourTest, QuitEndsWithExitCodeZero) {
  Fixture f;
  f.behaviour.on_tray_menu("tray_quit");
  EXPECT_EQ(f.quits, std::vector<int>{0});
  EXPECT_TRUE(f.window.calls.empty());
}

TEST(ShellBehaviourTest, OtherMenuIdsAreIgnoredExactly) {
  Fixture f;
  for (const char* id : {"Tray_Quit", "tray_show ", "", "main", "TRAY_SHOW"})
    f.behaviour.on_tray_menu(id);
  EXPECT_TRUE(f.quits.empty());
  EXPECT_TRUE(f.window.calls.empty());
}

TEST(ShellBehaviourTest, TrayVisibilityFollowsTheSetting) {
  Fixture f;
  f.behaviour.set_tray_visible(true);
  EXPECT_TRUE(f.tray.visible);
  f.behaviour.set_tray_visible(false);
  EXPECT_FALSE(f.tray.visible);
  f.close_to_tray = true;  // the icon is hidden, so a close still quits
  EXPECT_EQ(f.behaviour.on_close_request(), CloseAction::close);
}

TEST(ShellBehaviourTest, MenuTextsAndOrder) {
  EXPECT_EQ(kTrayShowText, "Show Dravolint");
  EXPECT_EQ(kTrayQuitText, "Quit");
  EXPECT_EQ(kTrayTooltip, "Dravolint");
}

// The page's process ending again and again: three loads in any minute, then the plain page
// once, then nothing until the oldest load is a minute old. The plain page's own process may
// end as it starts, as the page's did: it is not loaded again and again at that pace.
TEST(PageRestartsTest, AtMostThreeLoadsInAnyMinuteAndThePlainPageOnce) {
  using std::chrono::seconds;
  const PageRestarts::Clock::time_point t0{};
  PageRestarts restarts;
  struct Step {
    seconds at;
    PageEnded next;
  };
  constexpr PageEnded load = PageEnded::load_again;
  constexpr PageEnded stopped = PageEnded::show_stopped;
  constexpr PageEnded leave = PageEnded::leave;
  const Step steps[] = {
      {seconds(0), load},    {seconds(10), load},     {seconds(20), load},   {seconds(30), stopped},
      {seconds(31), leave},  {seconds(59), leave},    {seconds(60), load},   {seconds(61), stopped},
      {seconds(62), leave},  {seconds(70), load},     {seconds(200), load},  {seconds(201), load},
      {seconds(202), load},  {seconds(203), stopped}, {seconds(203), leave}, {seconds(204), leave},
      {seconds(205), leave},
  };
  for (const Step& step : steps) {
    EXPECT_EQ(restarts.after_end(t0 + step.at), step.next) << "at " << step.at.count() << " s";
  }
}

}  // namespace
}  // namespace dravolint::shell
