// Every JSON store the program keeps, through its own commands: what a reader makes of each
// kind of damage at the store's name, and that the next writer keeps the damaged copy.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "app/dispatch.h"
#include "app/encode.h"
#include "app/settings_store.h"
#include "library/ruleset_file.h"
#include "platform/file_read.h"
#include "platform/json_store.h"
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
  bool names_set_aside;  // the read's answer names the file kept ("set_aside")
};

const StoreKind kStoreKinds[] = {
    {"settings.json", "get_settings", "set_close_to_tray", R"({"enabled":true})", false},
    {"rulesets.json", "list_rulesets", "delete_ruleset", R"({"name":"nobody"})", true},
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
  if (store.names_set_aside) {
    Json answer = parse(read.body);
    EXPECT_EQ(answer["set_aside"], store.file + ".corrupt");
    answer.erase("set_aside");
    EXPECT_EQ(answer, parse(defaults));
  } else {
    EXPECT_EQ(read.body, defaults);
  }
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

// A command that makes a store's file about `size` bytes larger than it was.
using Grow = std::function<Reply(App& app, const std::string& folder, std::size_t size)>;

struct GrowingStore {
  std::string name;
  std::string file;
  std::string read;  // a command that only reads the store
  Grow grow;
};

std::string quoted(const std::string& text) {
  return app::json_text(app::Json(text));
}

const GrowingStore kGrowingStores[] = {
    {"settings", "settings.json", "get_settings",
     [](App& app, const std::string& folder, std::size_t size) {
       return call(app, "set_dwgread_path",
                   R"({"path":)" + quoted(folder + "/" + std::string(size, 'd')) + "}");
     }},
    {"standards_saved", "rulesets.json", "list_rulesets",
     [](App& app, const std::string&, std::size_t size) {
       Json ruleset = parse(tidy_template_json());
       ruleset["name"] = "Office " + std::string(size, 'n');
       return call(app, "save_ruleset", R"({"ruleset":)" + ruleset.dump() + "}");
     }},
    // The standard file itself is small enough to read; the store it would make is not.
    {"standards_imported", "rulesets.json", "list_rulesets",
     [](App& app, const std::string& folder, std::size_t size) {
       records::Ruleset ruleset = rules::default_ruleset();
       ruleset.name = "Imported";
       ruleset.source = records::RulesetSource::custom;
       ruleset.ignore.assign(size / 8 + 1, "*.bak");
       const std::string file = folder + "/office-" + std::to_string(size) + ".dvstd";
       write_file(file, library::export_ruleset_file(ruleset, std::nullopt, std::nullopt).value());
       return call(app, "import_ruleset", R"({"path":)" + quoted(file) + "}");
     }},
    {"layouts", "layouts.json", "list_layouts",
     [](App& app, const std::string&, std::size_t size) {
       return call(app, "save_layout",
                   R"({"layout":{"name":)" + quoted("L" + std::string(size, 'l')) +
                       R"(,"segments":[{"type":"literal","value":"Drawings"}]}})");
     }},
    {"dismissed_groups", "dismissed-dupes.json", "",
     [](App& app, const std::string& folder, std::size_t size) {
       const std::string root = folder + "/job";
       return call(app, "dismiss_duplicate_group",
                   R"({"root":)" + quoted(root) + R"(,"members":[)" +
                       quoted(root + "/" + std::string(size, 'a') + ".dwg") + "," +
                       quoted(root + "/b" + std::to_string(size) + ".dwg") + "]}");
     }},
};

// Restores the real cap however a test ends.
class StoreCap {
 public:
  explicit StoreCap(std::size_t cap) { platform::set_store_size_cap(cap); }
  ~StoreCap() { platform::set_store_size_cap(platform::kStoreReadCap); }
};

class StoreLimit : public ::testing::TestWithParam<GrowingStore> {
 protected:
  std::string data() const { return dir_ / "data"; }
  TempDir dir_;
  records::NullEventSink events_;
};

// A store is never written past what its next read takes in: a change that would pass the
// cap is refused before anything is written, in words that name the file, the file and its
// readers see no change, and smaller changes still go in.
TEST_P(StoreLimit, AChangePastTheCapIsRefusedAndTheStoreIsUnchanged) {
  const GrowingStore& store = GetParam();
  auto app = make_app({.data_dir = data(), .events = &events_});
  const std::string path = data() + "/" + store.file;
  std::size_t sizes[2] = {};
  for (std::size_t& size : sizes) {
    const Reply grown = store.grow(*app, dir_.path(), 10);
    ASSERT_TRUE(grown.ok) << grown.body;
    size = read_file(path).size();
  }
  const std::string before = read_file(path);
  const std::string read_before = store.read.empty() ? "" : call(*app, store.read).body;
  // Room for one more small change (as large as the last one), far less than a large one.
  const std::size_t cap = sizes[1] + (sizes[1] - sizes[0]) + 400;
  StoreCap lowered(cap);

  const Reply refused = store.grow(*app, dir_.path(), cap);
  EXPECT_FALSE(refused.ok);
  EXPECT_TRUE(refused.body.starts_with("couldn't save " + store.file + ": it would be "))
      << refused.body;
  EXPECT_TRUE(refused.body.ends_with(", more than the " + std::to_string(cap) +
                                     " bytes the program can read back, so it was left as it was"))
      << refused.body;
  EXPECT_EQ(read_file(path), before);
  if (!store.read.empty()) {
    const Reply read = call(*app, store.read);
    EXPECT_TRUE(read.ok) << read.body;
    EXPECT_EQ(read.body, read_before);
  }
  EXPECT_EQ(read_file(path + ".corrupt"), "");  // nothing set aside, now or by the read

  const Reply smaller = store.grow(*app, dir_.path(), 10);
  EXPECT_TRUE(smaller.ok) << smaller.body;
}

INSTANTIATE_TEST_SUITE_P(App, StoreLimit, ::testing::ValuesIn(kGrowingStores),
                         [](const auto& info) { return info.param.name; });

// A reader that sets a damaged store of standards aside says where it went, in that answer
// only: the page tells the user once instead of showing the built-ins in silence.
TEST(StandardsStore, TheListThatSetsADamagedFileAsideNamesTheFileKept) {
  TempDir dir;
  records::NullEventSink events;
  const std::string data = dir / "data";
  ASSERT_EQ(::mkdir(data.c_str(), 0700), 0);
  auto app = make_app({.data_dir = data, .events = &events});
  const Json clean = parse(call(*app, "list_rulesets").body);
  EXPECT_FALSE(clean.contains("set_aside"));

  for (const char* kept : {"rulesets.json.corrupt", "rulesets.json.corrupt.2"}) {
    write_file(data + "/rulesets.json", R"({"active":"Mine","rulesets":[)");
    const Reply listed = call(*app, "list_rulesets");
    ASSERT_TRUE(listed.ok) << listed.body;
    Json answer = parse(listed.body);
    EXPECT_EQ(answer["set_aside"], kept);
    answer.erase("set_aside");
    EXPECT_EQ(answer, clean);  // otherwise the answer of a store with nothing in it

    EXPECT_FALSE(parse(call(*app, "list_rulesets").body).contains("set_aside"));
  }
}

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
