// Every JSON store the program keeps, through its own commands: what a reader makes of each
// kind of damage at the store's name, and that the next writer keeps the damaged copy.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/dispatch.h"
#include "app/settings_store.h"
#include "support/command_fixture.h"
#include "support/temp_dir.h"

namespace dravolint::app {
namespace {

using namespace dravolint::testing;

struct StoreKind {
  std::string file;
  std::string read;   // a command that only reads the store
  std::string write;  // a command that rewrites it
  std::string write_args;
};

const StoreKind kStoreKinds[] = {
    {"settings.json", "get_settings", "set_close_to_tray", R"({"enabled":true})"},
    {"rulesets.json", "list_rulesets", "delete_ruleset", R"({"name":"nobody"})"},
};

struct Damage {
  std::string name;
  std::string kind;  // "file:TEXT", "folder", "fifo", "link:TARGET"
};

const Damage kDamages[] = {
    {"empty", "file:"},
    {"not_utf8", "file:{\"active\":\"\xe9t\xe9\"}"},
    {"not_json", "file:close_to_tray=yes"},
    {"wrong_shape", "file:[true]"},
    {"folder", "folder"},
    {"fifo", "fifo"},
    {"device_behind_a_link", "link:/dev/zero"},
};

class DamagedStore : public ::testing::TestWithParam<std::tuple<StoreKind, Damage>> {
 protected:
  std::string data() const { return dir_ / "data"; }
  std::unique_ptr<App> make() { return make_app({.data_dir = data(), .events = &events_}); }
  TempDir dir_;
  records::NullEventSink events_;
};

TEST_P(DamagedStore, ReadsAsDefaultsIsSetAsideAndSurvivesTheNextWrite) {
  ::alarm(30);  // a FIFO read without care would hang here for ever
  const auto& [store, damage] = GetParam();
  const std::string path = data() + "/" + store.file;
  const std::string defaults = call(*make(), store.read).body;  // no file yet

  ASSERT_EQ(::mkdir(data().c_str(), 0700), 0);
  if (damage.kind.rfind("file:", 0) == 0) write_file(path, damage.kind.substr(5));
  if (damage.kind == "folder") write_file(path + "/keep.txt", "keep");
  if (damage.kind == "fifo") {
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  }
  if (damage.kind.rfind("link:", 0) == 0) {
    ASSERT_EQ(::symlink(damage.kind.substr(5).c_str(), path.c_str()), 0);
  }
  auto app = make();
  const Reply read = call(*app, store.read);
  EXPECT_TRUE(read.ok) << read.body;
  EXPECT_EQ(read.body, defaults);
  struct stat st {};
  ASSERT_EQ(::lstat((path + ".corrupt").c_str(), &st), 0) << "not set aside";

  const Reply wrote = call(*app, store.write, store.write_args);
  EXPECT_TRUE(wrote.ok) << wrote.body;
  ASSERT_EQ(::lstat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  if (damage.kind.rfind("file:", 0) == 0) {
    EXPECT_EQ(read_file(path + ".corrupt"), damage.kind.substr(5));
  }
  if (damage.kind == "folder") {
    EXPECT_EQ(read_file(path + ".corrupt/keep.txt"), "keep");
  }
  ::alarm(0);
}

INSTANTIATE_TEST_SUITE_P(App, DamagedStore,
                         ::testing::Combine(::testing::ValuesIn(kStoreKinds),
                                            ::testing::ValuesIn(kDamages)),
                         [](const auto& info) {
                           std::string file = std::get<0>(info.param).file;
                           return file.substr(0, file.find('.')) + "_" +
                                  std::get<1>(info.param).name;
                         });

// The window and dravolint-invoke are separate processes. Each child here counts one member
// up, one read-modify-write at a time; a write built on a stale read would undo the other
// child's increments although every call succeeded.
TEST(SettingsStore, SettersInTwoProcessesLoseNothing) {
  constexpr int kRounds = 3;
  constexpr int kPerProcess = 60;
  for (int round = 0; round < kRounds; ++round) {
    TempDir dir;
    const std::string data = dir / "data";
    pid_t children[2];
    for (int c = 0; c < 2; ++c) {
      children[c] = ::fork();
      ASSERT_GE(children[c], 0);
      if (children[c] != 0) continue;
      records::NullEventSink events;
      auto app = make_app({.data_dir = data, .events = &events});
      for (int i = 0; i < kPerProcess; ++i) {
        auto counted = update_settings(*app, [c](records::Settings& s) {
          auto& member = c == 0 ? s.dwgread_path : s.ai_model;
          member = std::to_string(member ? std::stoi(*member) + 1 : 1);
        });
        if (!counted.ok()) ::_exit(1);
      }
      app.reset();
      ::_exit(0);
    }
    for (pid_t child : children) {
      int status = 0;
      ASSERT_EQ(::waitpid(child, &status, 0), child);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const records::Settings last = read_settings_file(data + "/settings.json");
    EXPECT_EQ(last.dwgread_path, std::to_string(kPerProcess)) << "round " << round;
    EXPECT_EQ(last.ai_model, std::to_string(kPerProcess)) << "round " << round;
  }
}

}  // namespace
}  // namespace dravolint::app
