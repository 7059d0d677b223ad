// Every JSON store the program keeps, through its own commands: what a reader makes of each
// kind of damage at the store's name, and that the next writer keeps the damaged copy.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>

#include "app/dispatch.h"
#include "app/encode.h"
#include "app/settings_store.h"
#include "library/ruleset_file.h"
#include "platform/file_read.h"
#include "platform/json_store.h"
#include "support/command_fixture.h"
#include "support/lock_probe.h"
#include "support/temp_dir.h"

namespace dravolint::app {
namespace {

using namespace dravolint::testing;

struct StoreKind {
  std::string file;
  std::string read;  // a command that only reads the store
  std::string read_args;
  std::string write;  // a command that rewrites it
  std::string write_args;
  // What `read` answers for a file that does not read while another program holds the lock:
  // the busy words (true), or the defaults naming the file left unread ("unread"), for a
  // store the window must read to start.
  bool busy_when_unread = true;
};

// Arguments name the folder a command works on as @JOB@ and the standard it takes as
// @RULESET@ (see with_places).
const StoreKind kStoreKinds[] = {
    {"settings.json", "get_settings", "{}", "set_close_to_tray", R"({"enabled":true})", false},
    {"rulesets.json", "list_rulesets", "{}", "delete_ruleset", R"({"name":"nobody"})"},
    {"layouts.json", "list_layouts", "{}", "delete_layout", R"({"name":"nobody"})"},
    {"dismissed-dupes.json", "find_duplicates", R"({"path":"@JOB@","ruleset":@RULESET@})",
     "dismiss_duplicate_group", R"({"root":"@JOB@","members":["@JOB@/a.dwg","@JOB@/b.dwg"]})"},
};

// `args` with @JOB@ as `job` and @RULESET@ as the templates' tidy standard.
std::string with_places(std::string args, const std::string& job) {
  for (const auto& [mark, value] :
       {std::pair<std::string, std::string>{"@JOB@", job}, {"@RULESET@", tidy_template_json()}}) {
    for (std::size_t at = args.find(mark); at != std::string::npos; at = args.find(mark, at)) {
      args.replace(at, mark.size(), value);
      at += value.size();
    }
  }
  return args;
}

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
  void SetUp() override { ASSERT_EQ(::mkdir(job().c_str(), 0700), 0); }
  std::string data() const { return dir_ / "data"; }
  std::string job() const { return dir_ / "job"; }
  std::unique_ptr<App> make() { return make_app({.data_dir = data(), .events = &events_}); }
  TempDir dir_;
  records::NullEventSink events_;
};

TEST_P(DamagedStore, ReadsAsDefaultsIsSetAsideAndSurvivesTheNextWrite) {
  ::alarm(30);  // a FIFO read without care would hang here for ever
  const auto& [store, damage] = GetParam();
  const std::string path = data() + "/" + store.file;
  const std::string read_args = with_places(store.read_args, job());
  const std::string defaults = call(*make(), store.read, read_args).body;  // no file yet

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
  const Reply read = call(*app, store.read, read_args);
  ASSERT_TRUE(read.ok) << read.body;
  Json answer = parse(read.body);
  EXPECT_EQ(answer["set_aside"], store.file + ".corrupt");
  EXPECT_EQ(answer["set_aside_in"], data());  // where the user finds it
  answer.erase("set_aside");
  answer.erase("set_aside_in");
  EXPECT_EQ(answer, parse(defaults));
  struct stat st {};
  ASSERT_EQ(::lstat((path + ".corrupt").c_str(), &st), 0) << "not set aside";

  const Reply wrote = call(*app, store.write, with_places(store.write_args, job()));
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
                           file = file.substr(0, file.find('.'));
                           std::replace(file.begin(), file.end(), '-', '_');
                           return file + "_" + std::get<1>(info.param).name;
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
    EXPECT_EQ(answer["set_aside_in"], data);
    answer.erase("set_aside");
    answer.erase("set_aside_in");
    EXPECT_EQ(answer, clean);  // otherwise the answer of a store with nothing in it

    EXPECT_FALSE(parse(call(*app, "list_rulesets").body).contains("set_aside"));
  }
}

// A store holding one record this build cannot read (a later version's field kind or
// segment, a hand edit) keeps the others: the answer lists them, names the file set aside
// and the records left out; the kept copy holds every byte, and saves after it keep what read.
struct PartlyRead {
  std::string file;
  std::string read;    // the command that lists the store
  std::string list;    // the answer's member that lists the records
  std::string text;    // the file, with one record that cannot be read
  std::string change;  // a command that saves the store, and its arguments
  std::string change_args;
  std::vector<std::string> kept;  // the records listed, in order, before the change
  std::vector<std::string> left_out;
};

const PartlyRead kPartlyRead[] = {
    {"rulesets.json",
     "list_rulesets",
     "rulesets",
     R"({"active": "Office", "rulesets": [
  {"name": "Office", "separator": "-", "fields": [{"name": "Project", "kind": {"type": "text"}}]},
  {"name": "Survey", "separator": "-", "fields": [{"name": "Grid", "kind": {"type": "grid_ref", "zone": "UTM"}}]},
  {"name": "Civil", "separator": "_", "fields": [{"name": "Sheet", "kind": {"type": "sequence", "digits": 3}}]}
]})",
     "set_active_ruleset",
     R"({"name":"Civil"})",
     {"Office", "Civil"},
     {"Survey"}},
    // A hand edit: a layout without its segments, and one without a name, between two good.
    {"layouts.json",
     "list_layouts",
     "layouts",
     R"({"active": "Sheets", "layouts": [
  {"name": "Sheets", "segments": [{"type": "literal", "value": "Sheets"}], "fallback": "Unsorted"},
  {"name": "By zone", "segments": [{"type": "zone", "grid": "A"}]},
  {"segments": []},
  {"name": "Types", "segments": [{"type": "ext"}]}
]})",
     "set_active_layout",
     R"({"name":"Types"})",
     {"Sheets", "Types"},
     {"By zone", "number 3"}},
};

class PartlyReadStore : public ::testing::TestWithParam<PartlyRead> {};

TEST_P(PartlyReadStore, KeepsTheRecordsThatReadAndNamesThoseLeftOut) {
  const PartlyRead& c = GetParam();
  TempDir dir;
  records::NullEventSink events;
  const std::string data = dir / "data";
  ASSERT_EQ(::mkdir(data.c_str(), 0700), 0);
  const std::string path = data + "/" + c.file;
  write_file(path, c.text);
  auto app = make_app({.data_dir = data, .events = &events});
  auto listed_names = [&](const Json& answer) {
    std::vector<std::string> names;
    for (const Json& record : answer[c.list]) names.push_back(record["name"].get<std::string>());
    return names;
  };

  const Reply first = call(*app, c.read);
  ASSERT_TRUE(first.ok) << first.body;
  const Json answer = parse(first.body);
  EXPECT_EQ(listed_names(answer), c.kept);
  EXPECT_EQ(answer["set_aside"], c.file + ".corrupt");
  EXPECT_EQ(answer["left_out"], Json(c.left_out));
  EXPECT_EQ(read_file(path + ".corrupt"), c.text);  // every byte, the unread records too

  // The records that read stand in the file now: the next reader finds nothing amiss.
  const Reply again = call(*app, c.read);
  ASSERT_TRUE(again.ok) << again.body;
  EXPECT_FALSE(parse(again.body).contains("set_aside")) << again.body;
  EXPECT_EQ(listed_names(parse(again.body)), c.kept);

  // A save keeps what read, and never touches the kept copy.
  const Reply changed = call(*app, c.change, c.change_args);
  ASSERT_TRUE(changed.ok) << changed.body;
  EXPECT_EQ(listed_names(parse(changed.body)), c.kept);
  EXPECT_EQ(read_file(path + ".corrupt"), c.text);
}

INSTANTIATE_TEST_SUITE_P(App, PartlyReadStore, ::testing::ValuesIn(kPartlyRead),
                         [](const auto& info) {
                           return info.param.file.substr(0, info.param.file.find('.'));
                         });

// Every command that answers with a store's contents names the damaged file it set aside,
// in that answer only: the next answer meets a fresh store and says nothing, and a file
// damaged again is named under its own number.
struct NamingAnswer {
  std::string file;
  std::string command;
  std::string args;  // see with_places
};

const NamingAnswer kNamingAnswers[] = {
    {"rulesets.json", "list_rulesets", "{}"},
    {"rulesets.json", "save_ruleset", R"({"ruleset":@RULESET@})"},
    {"rulesets.json", "delete_ruleset", R"({"name":"nobody"})"},
    {"rulesets.json", "set_active_ruleset", R"js({"name":"Lowercase-dashed (general)"})js"},
    {"layouts.json", "list_layouts", "{}"},
    {"layouts.json", "save_layout",
     R"({"layout":{"name":"Mine","segments":[{"type":"literal","value":"Drawings"}]}})"},
    {"layouts.json", "delete_layout", R"({"name":"nobody"})"},
    {"layouts.json", "set_active_layout", R"({"name":"By file type"})"},
    {"settings.json", "get_settings", "{}"},
    {"settings.json", "set_dwgread_path", R"({"path":"/opt/libredwg/dwgread"})"},
    {"dismissed-dupes.json", "find_duplicates", R"({"path":"@JOB@","ruleset":@RULESET@})"},
};

class NamedOnce : public ::testing::TestWithParam<NamingAnswer> {};

TEST_P(NamedOnce, TheAnswerThatSetsADamagedFileAsideNamesItAndTheNextDoesNot) {
  const NamingAnswer& c = GetParam();
  TempDir dir;
  records::NullEventSink events;
  const std::string data = dir / "data";
  const std::string job = dir / "job";
  ASSERT_EQ(::mkdir(data.c_str(), 0700), 0);
  ASSERT_EQ(::mkdir(job.c_str(), 0700), 0);
  auto app = make_app({.data_dir = data, .events = &events});
  const std::string args = with_places(c.args, job);

  for (const std::string& kept : {c.file + ".corrupt", c.file + ".corrupt.2"}) {
    write_file(data + "/" + c.file, R"({"damaged":)");
    const Reply first = call(*app, c.command, args);
    ASSERT_TRUE(first.ok) << first.body;
    EXPECT_EQ(parse(first.body)["set_aside"], kept);
    EXPECT_EQ(read_file(data + "/" + kept), R"({"damaged":)");

    const Reply next = call(*app, c.command, args);
    ASSERT_TRUE(next.ok) << next.body;
    EXPECT_FALSE(parse(next.body).contains("set_aside")) << next.body;
  }
}

INSTANTIATE_TEST_SUITE_P(App, NamedOnce, ::testing::ValuesIn(kNamingAnswers), [](const auto& info) {
  std::string file = info.param.file;
  file = file.substr(0, file.find('.'));
  std::replace(file.begin(), file.end(), '-', '_');
  return file + "_" + info.param.command;
});

// The read that meets the damage may answer something that cannot name it (a switch's
// state, nothing at all) or be no command (the window reads its switches at start): the
// store's next answer names the file then, once.
struct EarlierReader {
  std::string name;
  std::string file;
  std::function<void(App& app, const std::string& data, const std::string& job)> read;
  std::string answer;  // the command whose answer names the file after it
  std::string args;    // see with_places
};

const EarlierReader kEarlierReaders[] = {
    {"window_start", "settings.json",
     [](App&, const std::string& data, const std::string&) {
       (void)read_settings_file(data + "/settings.json");
     },
     "get_settings", "{}"},
    {"tray_switch", "settings.json",
     [](App& app, const std::string&, const std::string&) {
       EXPECT_EQ(call(app, "get_close_to_tray").body, "false");
     },
     "get_settings", "{}"},
    {"tray_switch_set", "settings.json",
     [](App& app, const std::string&, const std::string&) {
       EXPECT_TRUE(call(app, "set_close_to_tray", R"({"enabled":true})").ok);
     },
     "set_dwgread_path", R"({"path":null})"},
    {"not_a_duplicate", "dismissed-dupes.json",
     [](App& app, const std::string&, const std::string& job) {
       EXPECT_TRUE(call(app, "dismiss_duplicate_group",
                        with_places(R"({"root":"@JOB@","members":["@JOB@/a","@JOB@/b"]})", job))
                       .ok);
     },
     "find_duplicates", R"({"path":"@JOB@","ruleset":@RULESET@})"},
    {"export_a_standard", "rulesets.json",
     [](App& app, const std::string&, const std::string& job) {
       const Json args = {{"name", "Lowercase-dashed (general)"}, {"path", job + "/out.dvstd"}};
       EXPECT_TRUE(call(app, "export_ruleset", args.dump()).ok);
     },
     "list_rulesets", "{}"},
};

class NamedLater : public ::testing::TestWithParam<EarlierReader> {};

TEST_P(NamedLater, TheStoresNextAnswerNamesAFileAnotherReadSetAside) {
  const EarlierReader& c = GetParam();
  TempDir dir;
  records::NullEventSink events;
  const std::string data = dir / "data";
  const std::string job = dir / "job";
  ASSERT_EQ(::mkdir(data.c_str(), 0700), 0);
  ASSERT_EQ(::mkdir(job.c_str(), 0700), 0);
  write_file(data + "/" + c.file, "[");
  auto app = make_app({.data_dir = data, .events = &events});

  c.read(*app, data, job);
  struct stat st {};
  ASSERT_EQ(::lstat((data + "/" + c.file + ".corrupt").c_str(), &st), 0) << "not set aside";
  const std::string args = with_places(c.args, job);
  const Reply named = call(*app, c.answer, args);
  ASSERT_TRUE(named.ok) << named.body;
  EXPECT_EQ(parse(named.body)["set_aside"], c.file + ".corrupt");
  const Reply next = call(*app, c.answer, args);
  ASSERT_TRUE(next.ok) << next.body;
  EXPECT_FALSE(parse(next.body).contains("set_aside")) << next.body;
}

INSTANTIATE_TEST_SUITE_P(App, NamedLater, ::testing::ValuesIn(kEarlierReaders),
                         [](const auto& info) { return info.param.name; });

// Shortens every store's wait for its lock however a test ends.
class StoreLockWait {
 public:
  explicit StoreLockWait(std::chrono::milliseconds wait) { platform::set_store_lock_wait(wait); }
  ~StoreLockWait() { platform::set_store_lock_wait(platform::kStoreLockWait); }
};

class HeldStoreLock : public ::testing::TestWithParam<StoreKind> {};

// A writer waits for the lock a bounded time, then answers in the journal's busy words and
// writes nothing; a reader of a damaged store answers too, leaving the file where it is for a
// reader that can set it aside, and never with the defaults unsaid: the busy words, or for
// the settings the defaults naming the file that did not read; once the holder lets go, both
// work as before.
TEST_P(HeldStoreLock, AnswersBusyInsteadOfWaitingForEver) {
  ::alarm(60);  // a wait without end would hang the run here
  const StoreKind& store = GetParam();
  TempDir dir;
  records::NullEventSink events;
  const std::string data = dir / "data";
  const std::string job = dir / "job";
  ASSERT_EQ(::mkdir(data.c_str(), 0700), 0);
  ASSERT_EQ(::mkdir(job.c_str(), 0700), 0);
  const std::string path = data + "/" + store.file;
  auto app = make_app({.data_dir = data, .events = &events});
  StoreLockWait wait(std::chrono::milliseconds(200));
  LockHolder holder(path + ".lock");
  ASSERT_TRUE(holder.held());

  const Reply refused = call(*app, store.write, with_places(store.write_args, job));
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.body, "Another Dravolint window or command is saving " + store.file +
                              ". Try again when it has finished.");
  struct stat st {};
  EXPECT_NE(::lstat(path.c_str(), &st), 0) << "written without the lock";

  const Reply defaults = call(*app, store.read, with_places(store.read_args, job));  // no file
  ASSERT_TRUE(defaults.ok) << defaults.body;
  write_file(path, "[");
  const Reply read = call(*app, store.read, with_places(store.read_args, job));
  if (store.busy_when_unread) {
    EXPECT_FALSE(read.ok) << read.body;
    EXPECT_EQ(read.body, "Another Dravolint window or command is saving " + store.file +
                             ". Try again when it has finished.");
  } else {
    ASSERT_TRUE(read.ok) << read.body;
    Json answer = parse(read.body);
    EXPECT_EQ(answer["unread"], store.file);
    answer.erase("unread");
    EXPECT_EQ(answer, parse(defaults.body));
  }
  EXPECT_EQ(read_file(path), "[");
  EXPECT_NE(::lstat((path + ".corrupt").c_str(), &st), 0) << "set aside without the lock";

  holder.let_go();
  const Reply again = call(*app, store.read, with_places(store.read_args, job));
  ASSERT_TRUE(again.ok) << again.body;
  EXPECT_EQ(parse(again.body)["set_aside"], store.file + ".corrupt");
  const Reply wrote = call(*app, store.write, with_places(store.write_args, job));
  EXPECT_TRUE(wrote.ok) << wrote.body;
  ::alarm(0);
}

INSTANTIATE_TEST_SUITE_P(App, HeldStoreLock, ::testing::ValuesIn(kStoreKinds),
                         [](const auto& info) {
                           std::string file = info.param.file.substr(0, info.param.file.find('.'));
                           std::replace(file.begin(), file.end(), '-', '_');
                           return file;
                         });

// The commands that read a store before they decide to write it, or read it to hand on what
// it holds: a file that does not read while another program holds its lock is no empty or
// built-in store to them either, so they answer the busy words and write nothing.
struct ReadBeforeWrite {
  std::string name;
  std::string file;
  std::string command;
  std::string args;
};

const ReadBeforeWrite kReadsBeforeWrites[] = {
    {"restore_marks", "dismissed-dupes.json", "restore_dismissed_duplicates",
     R"({"root":"@JOB@"})"},
    {"choose_unknown_standard", "rulesets.json", "set_active_ruleset", R"({"name":"nobody"})"},
    {"export_builtin_standard", "rulesets.json", "export_ruleset",
     R"x({"name":"Lowercase-dashed (general)","path":"@JOB@/out.dvstd"})x"},
    {"choose_unknown_layout", "layouts.json", "set_active_layout", R"({"name":"nobody"})"},
};

class UnreadStoreHeld : public ::testing::TestWithParam<ReadBeforeWrite> {};

TEST_P(UnreadStoreHeld, AnswersBusyRatherThanTheDefaults) {
  ::alarm(60);  // a wait without end would hang the run here
  const ReadBeforeWrite& c = GetParam();
  TempDir dir;
  records::NullEventSink events;
  const std::string data = dir / "data";
  const std::string job = dir / "job";
  ASSERT_EQ(::mkdir(data.c_str(), 0700), 0);
  ASSERT_EQ(::mkdir(job.c_str(), 0700), 0);
  const std::string path = data + "/" + c.file;
  write_file(path, "not json");
  auto app = make_app({.data_dir = data, .events = &events});
  StoreLockWait wait(std::chrono::milliseconds(200));
  LockHolder holder(path + ".lock");
  ASSERT_TRUE(holder.held());

  const Reply reply = call(*app, c.command, with_places(c.args, job));
  EXPECT_FALSE(reply.ok) << reply.body;
  EXPECT_EQ(reply.body, "Another Dravolint window or command is saving " + c.file +
                            ". Try again when it has finished.");
  EXPECT_EQ(read_file(path), "not json");
  struct stat st {};
  EXPECT_NE(::lstat((job + "/out.dvstd").c_str(), &st), 0) << "built-in exported as stored";
  ::alarm(0);
}

INSTANTIATE_TEST_SUITE_P(App, UnreadStoreHeld, ::testing::ValuesIn(kReadsBeforeWrites),
                         [](const auto& info) { return info.param.name; });

// A store read in part while another program holds its lock (`flock rulesets.json.lock sleep
// 30`): the read answers the records that read, active one included, and names those left
// out, never the built-ins in silence; the file stays whole where it is, and the first read
// once the holder lets go sets it aside as any partly read file.
class PartlyReadWhileLocked : public ::testing::TestWithParam<PartlyRead> {};

TEST_P(PartlyReadWhileLocked, AnswersTheRecordsThatReadAndSetsTheFileAsideLater) {
  ::alarm(60);  // a wait without end would hang the run here
  const PartlyRead& c = GetParam();
  TempDir dir;
  records::NullEventSink events;
  const std::string data = dir / "data";
  ASSERT_EQ(::mkdir(data.c_str(), 0700), 0);
  const std::string path = data + "/" + c.file;
  write_file(path, c.text);
  auto app = make_app({.data_dir = data, .events = &events});
  auto listed_names = [&](const Json& answer) {
    std::vector<std::string> names;
    for (const Json& record : answer[c.list]) names.push_back(record["name"].get<std::string>());
    return names;
  };
  StoreLockWait wait(std::chrono::milliseconds(200));
  LockHolder holder(path + ".lock");
  ASSERT_TRUE(holder.held());

  const Reply held = call(*app, c.read);
  ASSERT_TRUE(held.ok) << held.body;
  const Json answer = parse(held.body);
  EXPECT_EQ(listed_names(answer), c.kept);
  EXPECT_EQ(answer["active"], c.kept.front());
  EXPECT_EQ(answer["left_out"], Json(c.left_out));
  EXPECT_FALSE(answer.contains("set_aside")) << held.body;
  EXPECT_EQ(read_file(path), c.text);
  struct stat st {};
  EXPECT_NE(::lstat((path + ".corrupt").c_str(), &st), 0) << "set aside without the lock";

  holder.let_go();
  const Reply freed = call(*app, c.read);
  ASSERT_TRUE(freed.ok) << freed.body;
  const Json after = parse(freed.body);
  EXPECT_EQ(listed_names(after), c.kept);
  EXPECT_EQ(after["set_aside"], c.file + ".corrupt");
  EXPECT_EQ(after["left_out"], Json(c.left_out));
  EXPECT_EQ(read_file(path + ".corrupt"), c.text);
  ::alarm(0);
}

INSTANTIATE_TEST_SUITE_P(App, PartlyReadWhileLocked, ::testing::ValuesIn(kPartlyRead),
                         [](const auto& info) {
                           return info.param.file.substr(0, info.param.file.find('.'));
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
