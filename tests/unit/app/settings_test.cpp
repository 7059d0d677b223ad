// settings.json through the settings commands: defaults, the set-aside of a damaged file,
// the exact bytes written, and setters that run at the same time losing nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <thread>
#include <vector>

#include "app/data_paths.h"
#include "app/dispatch.h"
#include "app/settings_store.h"
#include "support/command_fixture.h"
#include "support/temp_dir.h"

namespace dravolint::app {
namespace {

using namespace dravolint::testing;

// The get_settings answer when nothing is stored: six members in a fixed order, all null. The
// typed getters read a null as false.
constexpr const char* kDefaults =
    R"({"dwgread_path":null,"ai_provider":null,"ai_model":null,"ai_ollama_url":null,)"
    R"("crash_reports_opt_in":null,"close_to_tray":null})";

// The defaults as the answer that set a damaged file aside gives them: naming the file kept
// and the folder it is kept in.
std::string defaults_naming(const std::string& kept, const std::string& folder) {
  // The closing brace is dropped and two members are appended. With kept "settings.json.corrupt"
  // and folder "/d", the text ends
  // …"close_to_tray":null,"set_aside":"settings.json.corrupt","set_aside_in":"/d"}. Neither string
  // is escaped.
  const std::string defaults = kDefaults;
  return defaults.substr(0, defaults.size() - 1) + R"(,"set_aside":")" + kept +
         R"(","set_aside_in":")" + folder + "\"}";
}

// Records each visibility the app asks for, so tests can see that setting close_to_tray reaches
// the tray and that a refused or failed set does not.
class RecordingTray final : public TrayControl {
 public:
  void set_tray_visible(bool visible) override { calls.push_back(visible); }
  std::vector<bool> calls;
};

class SettingsCommands : public ::testing::Test {
 protected:
  // Two levels below the temp folder, and neither level exists at first, so the tests can see
  // whether the app creates the folder and with what mode.
  std::string data() const { return dir_ / "data/app.dravolint.desktop"; }
  std::string settings_file() const { return data() + "/settings.json"; }
  // Every app made here shares events_ and tray_, so tray_.calls collects the calls of all of
  // them.
  std::unique_ptr<App> make() {
    return make_app({.data_dir = data(), .events = &events_, .tray = &tray_});
  }

  TempDir dir_;
  records::NullEventSink events_;
  RecordingTray tray_;
};

TEST_F(SettingsCommands, WithoutAFileGiveTheDefaultsAndCreateNothing) {
  auto app = make();
  // The answer is byte-exact, member order included.
  EXPECT_EQ(call(*app, "get_settings").body, kDefaults);
  const Reply crash = call(*app, "get_crash_opt_in");
  EXPECT_TRUE(crash.ok);
  EXPECT_EQ(crash.body, "false");
  EXPECT_EQ(call(*app, "get_close_to_tray").body, "false");
  // The version is the build's DRAVOLINT_VERSION, answered as a JSON string.
  EXPECT_EQ(call(*app, "app_version").body, std::string("\"") + DRAVOLINT_VERSION + "\"");
  // Reading creates nothing: no data folder, no lock file, no store.
  EXPECT_TRUE(list_tree(dir_.path()).empty());
}

TEST_F(SettingsCommands, WriteTheExactFileTextPrivately) {
  auto app = make();
  // The two leading spaces and the trailing space and tab are trimmed before the path is stored.
  const Reply set = call(*app, "set_dwgread_path", R"({"path":"  /opt/libredwg/dwgread \t"})");
  ASSERT_TRUE(set.ok) << set.body;
  // A setter answers with all the settings after its change, in the same form as get_settings.
  EXPECT_EQ(set.body,
            R"({"dwgread_path":"/opt/libredwg/dwgread","ai_provider":null,"ai_model":null,)"
            R"("ai_ollama_url":null,"crash_reports_opt_in":null,"close_to_tray":null})");
  // A second setter keeps the first one's change. A stored false is written as false, not left as
  // null, even though both read as false.
  ASSERT_TRUE(call(*app, "set_crash_opt_in", R"({"enabled":false})").ok);
  // The file is pretty-printed with two-space indents, members in the fixed order and no trailing
  // newline, and it is compared byte for byte.
  EXPECT_EQ(read_file(settings_file()),
            "{\n"
            "  \"dwgread_path\": \"/opt/libredwg/dwgread\",\n"
            "  \"ai_provider\": null,\n"
            "  \"ai_model\": null,\n"
            "  \"ai_ollama_url\": null,\n"
            "  \"crash_reports_opt_in\": false,\n"
            "  \"close_to_tray\": null\n"
            "}");
  struct stat st {};
  ASSERT_EQ(::stat(data().c_str(), &st), 0);
  // The data folder gets mode 0700. The file may have any owner bits but none for group or others,
  // so 0600 and 0400 both pass.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat(settings_file().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0077, 0u);
  // Nothing but the store and its lock file is left in the folder: no temporary file.
  EXPECT_EQ(list_tree(data()),
            (std::vector<std::string>{
                "settings.json.lock:0",
                "settings.json:" + std::to_string(read_file(settings_file()).size())}));
}

// A set_dwgread_path argument object and the JSON text that dwgread_path must hold afterwards.
struct DwgreadCase {
  const char* name;
  const char* args;
  const char* stored;  // JSON of dwgread_path afterwards
};

class SetDwgreadPath : public SettingsCommands,
                       public ::testing::WithParamInterface<DwgreadCase> {};

// A path is stored first, so the clearing cases show that a blank value replaces a stored path
// with null rather than leaving it in place.
TEST_P(SetDwgreadPath, TrimsAndClears) {
  auto app = make();
  ASSERT_TRUE(call(*app, "set_dwgread_path", R"({"path":"/old/dwgread"})").ok);
  const Reply reply = call(*app, "set_dwgread_path", GetParam().args);
  ASSERT_TRUE(reply.ok) << reply.body;
  EXPECT_EQ(reply.body, std::string(R"({"dwgread_path":)") + GetParam().stored +
                            R"(,"ai_provider":null,"ai_model":null,"ai_ollama_url":null,)"
                            R"("crash_reports_opt_in":null,"close_to_tray":null})");
  // What the setter answered is what a later read gives.
  EXPECT_EQ(call(*app, "get_settings").body, reply.body);
}

// Empty text, ASCII spaces, a no-break space with an em space, null, and an absent key all clear
// the path, so trimming also covers Unicode blanks. A space inside the path is kept.
INSTANTIATE_TEST_SUITE_P(
    App, SetDwgreadPath,
    ::testing::Values(DwgreadCase{"empty", R"({"path":""})", "null"},
                      DwgreadCase{"blanks", R"({"path":"   "})", "null"},
                      DwgreadCase{"unicode_blanks", "{\"path\":\"\u00a0\u2003\"}", "null"},
                      DwgreadCase{"null", R"({"path":null})", "null"},
                      DwgreadCase{"absent", "{}", "null"},
                      DwgreadCase{"spaced", R"({"path":" /usr/bin/dwgread "})",
                                  R"("/usr/bin/dwgread")"},
                      DwgreadCase{"inner_blank_kept", R"({"path":"/opt/my tools/dwgread"})",
                                  R"("/opt/my tools/dwgread")"}),
    [](const auto& info) { return info.param.name; });

TEST_F(SettingsCommands, SetAsideAFileThatDoesNotParseThenWriteAFreshOne) {
  // Cut off mid-literal, so the text does not parse.
  write_file(settings_file(), "{\"close_to_tray\": tru");
  auto app = make();
  // The first read moves the file aside and answers the defaults, naming the kept file and its
  // folder.
  EXPECT_EQ(call(*app, "get_settings").body, defaults_naming("settings.json.corrupt", data()));
  // The set-aside copy holds the damaged bytes unchanged, and the store's own name no longer
  // exists.
  EXPECT_EQ(read_file(settings_file() + ".corrupt"), "{\"close_to_tray\": tru");
  struct stat st {};
  EXPECT_NE(::stat(settings_file().c_str(), &st), 0);

  // The setter starts from the defaults, since the damaged values are not read. It writes a fresh
  // store and tells the tray once.
  ASSERT_TRUE(call(*app, "set_close_to_tray", R"({"enabled":true})").ok);
  EXPECT_EQ(call(*app, "get_settings").body,
            R"({"dwgread_path":null,"ai_provider":null,"ai_model":null,"ai_ollama_url":null,)"
            R"("crash_reports_opt_in":null,"close_to_tray":true})");
  EXPECT_EQ(call(*app, "get_close_to_tray").body, "true");
  EXPECT_EQ(tray_.calls, std::vector<bool>{true});
}

struct DamagedCase {
  const char* name;
  std::string text;
  // Whether the text must be moved to settings.json.corrupt (true), or left in place with the
  // defaults answered and no copy made (false).
  bool set_aside;
};

class DamagedSettings : public SettingsCommands,
                        public ::testing::WithParamInterface<DamagedCase> {};

TEST_P(DamagedSettings, GiveTheDefaults) {
  write_file(settings_file(), GetParam().text);
  auto app = make();
  EXPECT_EQ(call(*app, "get_settings").body,
            GetParam().set_aside ? defaults_naming("settings.json.corrupt", data()) : kDefaults);
  EXPECT_EQ(call(*app, "get_crash_opt_in").body, "false");
  struct stat st {};
  if (GetParam().set_aside) {
    EXPECT_EQ(read_file(settings_file() + ".corrupt"), GetParam().text);
    EXPECT_NE(::stat(settings_file().c_str(), &st), 0);
  } else {
    EXPECT_EQ(read_file(settings_file()), GetParam().text);
    EXPECT_NE(::stat((settings_file() + ".corrupt").c_str(), &st), 0);
  }
}

// Each text is damage to the whole file: empty, not JSON, an array rather than an object, a member
// given twice, text after the object, or bytes that are not UTF-8 in a key.
INSTANTIATE_TEST_SUITE_P(
    App, DamagedSettings,
    ::testing::Values(DamagedCase{"empty", "", true},
                      DamagedCase{"not_json", "close_to_tray=yes", true},
                      // Read member by member only in the object form.
                      DamagedCase{"array_form_wrong_type", R"([true])", true},
                      DamagedCase{"repeated_member",
                                  R"({"close_to_tray":true,"close_to_tray":false})", true},
                      DamagedCase{"trailing_text", R"({"close_to_tray":true} x)", true},
                      // Not UTF-8 in a key; in a setting's value it costs that one alone.
                      DamagedCase{"not_utf8", "{\"dwgread_path\":\"C:\",\"\xe9t\xe9\":1}", true}),
    [](const auto& info) { return info.param.name; });

// A member that does not read (a later version's value, a hand edit) leaves that member
// alone at its default and is named; the others are in use. The file is no damaged one: it
// stays as it is, and a change of another setting writes it back with that member as written,
// as well as any member this build does not know.
struct PartlyReadCase {
  const char* name;
  std::string text;
  // The six members as the answer gives them once left_out is removed.
  std::string settings;  // the answer's six members
  // Members with unreadable values, in the order the answer lists them. An unknown member is never
  // listed.
  std::vector<std::string> left_out;
  std::string kept_after_a_change;  // what the file still holds after set_dwgread_path
};

class PartlyReadSettings : public SettingsCommands,
                           public ::testing::WithParamInterface<PartlyReadCase> {};

TEST_P(PartlyReadSettings, KeepTheOtherMembersAndNameTheOneLeftOut) {
  const PartlyReadCase& c = GetParam();
  write_file(settings_file(), c.text);
  auto app = make();
  const Reply got = call(*app, "get_settings");
  ASSERT_TRUE(got.ok) << got.body;
  Json answer = parse(got.body);
  // Partly read is not damaged, so nothing is set aside and there is no set_aside member.
  EXPECT_FALSE(answer.contains("set_aside")) << got.body;
  if (c.left_out.empty()) {
    EXPECT_FALSE(answer.contains("left_out")) << got.body;
  } else {
    EXPECT_EQ(answer["left_out"], Json(c.left_out));
  }
  // Removed so that the six settings compare on their own; erasing a member that is absent is
  // harmless.
  answer.erase("left_out");
  EXPECT_EQ(answer, parse(c.settings));
  EXPECT_EQ(read_file(settings_file()), c.text);  // a read writes nothing back
  struct stat st {};
  EXPECT_NE(::stat((settings_file() + ".corrupt").c_str(), &st), 0);

  // A change to a member that did read, which forces the whole file to be written.
  const Reply set = call(*app, "set_dwgread_path", R"({"path":"/usr/bin/dwgread"})");
  ASSERT_TRUE(set.ok) << set.body;
  Json after = parse(set.body);
  EXPECT_EQ(after["dwgread_path"], "/usr/bin/dwgread");
  // The unreadable member keeps its written value after the write, so it is still named.
  EXPECT_EQ(after.contains("left_out"), !c.left_out.empty()) << set.body;
  const std::string written = read_file(settings_file());
  // Searched as a substring in the pretty-printed form (`"key": value`), so the unreadable value
  // or unknown member survives the write with its own text.
  EXPECT_NE(written.find(c.kept_after_a_change), std::string::npos) << written;
  EXPECT_TRUE(parse(written).is_object()) << written;
  // The setter's answer and a fresh read agree, left_out included.
  EXPECT_EQ(parse(call(*app, "get_settings").body), after);
  EXPECT_NE(::stat((settings_file() + ".corrupt").c_str(), &st), 0);
}

// Cases: a string where a boolean goes, which may be a later version's value; two hand edits of
// the wrong type; and an unknown object member, kept in the file without being named in left_out.
INSTANTIATE_TEST_SUITE_P(
    App, PartlyReadSettings,
    ::testing::Values(
        PartlyReadCase{
            "later_value",
            R"({"crash_reports_opt_in": "ask", "close_to_tray": true, "ai_model": "m"})",
            R"({"dwgread_path":null,"ai_provider":null,"ai_model":"m","ai_ollama_url":null,)"
            R"("crash_reports_opt_in":null,"close_to_tray":true})",
            {"crash_reports_opt_in"},
            R"("crash_reports_opt_in": "ask")"},
        PartlyReadCase{"two_hand_edits",
                       R"({"ai_model": 5, "ai_provider": "openai", "close_to_tray": "yes"})",
                       R"({"dwgread_path":null,"ai_provider":"openai","ai_model":null,)"
                       R"("ai_ollama_url":null,"crash_reports_opt_in":null,"close_to_tray":null})",
                       {"ai_model", "close_to_tray"},
                       R"("close_to_tray": "yes")"},
        PartlyReadCase{
            "unknown_member",
            R"({"close_to_tray": true, "theme": {"mode": "dark"}})",
            R"({"dwgread_path":null,"ai_provider":null,"ai_model":null,"ai_ollama_url":null,)"
            R"("crash_reports_opt_in":null,"close_to_tray":true})",
            {},
            R"("theme": {"mode": "dark"})"}),
    [](const auto& info) { return info.param.name; });

// Members left out go back exactly as the file wrote them, each in its own place, whatever
// their text holds: a value that reads like another member, bytes that are not UTF-8 (a hand
// edit saved in Latin-1, which costs that setting alone). The other members are in use, and a
// change of another setting writes the file whole as expected.
struct KeptAsWrittenCase {
  const char* name;
  std::string text;
  std::vector<std::string> left_out;
  // The whole file, byte for byte, after close_to_tray is set to true.
  std::string written;  // the file after set_close_to_tray
};

class KeptAsWritten : public SettingsCommands,
                      public ::testing::WithParamInterface<KeptAsWrittenCase> {};

TEST_P(KeptAsWritten, EachMemberLeftOutGoesBackInItsOwnPlace) {
  const KeptAsWrittenCase& c = GetParam();
  write_file(settings_file(), c.text);
  auto app = make();
  const Reply got = call(*app, "get_settings");
  ASSERT_TRUE(got.ok) << got.body;
  Json answer = parse(got.body);
  EXPECT_FALSE(answer.contains("set_aside")) << got.body;
  EXPECT_EQ(answer["left_out"], Json(c.left_out));
  // A member that reads is in use even when its neighbours are left out.
  EXPECT_EQ(answer["ai_ollama_url"], "http://gpu:11434");
  EXPECT_EQ(read_file(settings_file()), c.text);

  const Reply set = call(*app, "set_close_to_tray", R"({"enabled":true})");
  ASSERT_TRUE(set.ok) << set.body;
  // The left-out values go back with their raw text, including an inner newline and indentation,
  // each in its own slot of the fixed order. They are not reformatted.
  EXPECT_EQ(read_file(settings_file()), c.written);
  answer = parse(call(*app, "get_settings").body);
  EXPECT_EQ(answer["left_out"], Json(c.left_out));
  EXPECT_EQ(answer["close_to_tray"], true);
  struct stat st {};
  EXPECT_NE(::stat((settings_file() + ".corrupt").c_str(), &st), 0);
}

// The first case's ai_provider value holds the text `"ai_model": null`, so a text search for the
// member would find the wrong place. The second holds a Latin-1 byte (\xe8) in ai_model alone.
INSTANTIATE_TEST_SUITE_P(
    App, KeptAsWritten,
    ::testing::Values(
        KeptAsWrittenCase{"a_value_that_reads_like_another_member",
                          "{\"ai_provider\": {\"kind\": \"anthropic\",\n  \"ai_model\": null},\n"
                          "  \"ai_model\": 5, \"ai_ollama_url\": \"http://gpu:11434\"}",
                          {"ai_provider", "ai_model"},
                          "{\n"
                          "  \"dwgread_path\": null,\n"
                          "  \"ai_provider\": {\"kind\": \"anthropic\",\n  \"ai_model\": null},\n"
                          "  \"ai_model\": 5,\n"
                          "  \"ai_ollama_url\": \"http://gpu:11434\",\n"
                          "  \"crash_reports_opt_in\": null,\n"
                          "  \"close_to_tray\": true\n"
                          "}"},
        KeptAsWrittenCase{"latin1_in_one_member",
                          "{\"ai_model\": \"mod\xe8le\", \"ai_ollama_url\": \"http://gpu:11434\"}",
                          {"ai_model"},
                          "{\n"
                          "  \"dwgread_path\": null,\n"
                          "  \"ai_provider\": null,\n"
                          "  \"ai_model\": \"mod\xe8le\",\n"
                          "  \"ai_ollama_url\": \"http://gpu:11434\",\n"
                          "  \"crash_reports_opt_in\": null,\n"
                          "  \"close_to_tray\": true\n"
                          "}"}),
    [](const auto& info) { return info.param.name; });

// A member left out that the user then sets is theirs: written, read, no longer named.
TEST_F(SettingsCommands, SettingAMemberLeftOutReplacesIt) {
  // close_to_tray is left out because "ask" is not a boolean, and theme is unknown.
  write_file(settings_file(), R"({"close_to_tray": "ask", "theme": "dark"})");
  auto app = make();
  // A left-out boolean reads as false.
  EXPECT_EQ(call(*app, "get_close_to_tray").body, "false");
  ASSERT_TRUE(call(*app, "set_close_to_tray", R"({"enabled":true})").ok);
  const Json file = parse(read_file(settings_file()));
  EXPECT_EQ(file["close_to_tray"], true);
  // The unknown member survives the write, while the left-out member is replaced.
  EXPECT_EQ(file["theme"], "dark");
  const Json answer = parse(call(*app, "get_settings").body);
  // A member the user has set is no longer named as left out.
  EXPECT_FALSE(answer.contains("left_out"));
  EXPECT_EQ(answer["close_to_tray"], true);
}

TEST_F(SettingsCommands, ReadMembersInAnyOrderAndIgnoreUnknownOnes) {
  // Members are read in any order, and an unknown one in the middle does not stop the later ones
  // from being read.
  write_file(settings_file(),
             R"({"close_to_tray":true,"theme":"dark","crash_reports_opt_in":true})");
  auto app = make();
  EXPECT_EQ(call(*app, "get_close_to_tray").body, "true");
  EXPECT_EQ(call(*app, "get_crash_opt_in").body, "true");
}

TEST_F(SettingsCommands, ARefusedArgumentOrAFailedWriteChangesNothing) {
  auto app = make();
  ASSERT_TRUE(call(*app, "set_close_to_tray", R"({"enabled":false})").ok);
  const std::string before = read_file(settings_file());

  // An integer is refused where a boolean goes, with the decoder's type message in the answer.
  const Reply refused = call(*app, "set_crash_opt_in", R"({"enabled":1})");
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.body,
            "invalid args `enabled` for command `set_crash_opt_in`: invalid type: integer `1`, "
            "expected a boolean");
  // A missing required key gives its own wording, which names the command a second time.
  const Reply missing = call(*app, "set_close_to_tray", "{}");
  EXPECT_EQ(missing.body,
            "invalid args `enabled` for command `set_close_to_tray`: command set_close_to_tray "
            "missing required key enabled");
  EXPECT_EQ(read_file(settings_file()), before);

  // A file where the data folder should be: the folder cannot be made.
  write_file(dir_ / "blocked", "x");
  // A regular file sits where a parent folder should be, so making the data folder fails with
  // ENOTDIR, and the answer carries the system's text and number.
  auto blocked = make_app(
      {.data_dir = dir_ / "blocked/app.dravolint.desktop", .events = &events_, .tray = &tray_});
  const Reply failed = call(*blocked, "set_close_to_tray", R"({"enabled":true})");
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.body, "create data dir: Not a directory (os error 20)");
  EXPECT_EQ(tray_.calls, std::vector<bool>{false});  // only the first, successful call
}

// A folder in the store's place cannot be read as settings: it is set aside whole, with what
// it holds, and the setter writes a fresh store.
TEST_F(SettingsCommands, AFolderInTheStoresPlaceIsSetAsideWhole) {
  // A real store is made first, so it exists before a folder takes its place.
  auto app = make();
  ASSERT_TRUE(call(*app, "set_close_to_tray", R"({"enabled":true})").ok);
  // The file is replaced by a folder holding one file, so nothing at the store's name can be read
  // as settings.
  ASSERT_EQ(::unlink(settings_file().c_str()), 0);
  ASSERT_EQ(::mkdir(settings_file().c_str(), 0700), 0);
  write_file(settings_file() + "/inside", "x");

  const Reply set = call(*app, "set_dwgread_path", R"({"path":"/usr/bin/dwgread"})");
  ASSERT_TRUE(set.ok) << set.body;
  // The folder is moved whole, with its contents, to the .corrupt name.
  EXPECT_EQ(read_file(settings_file() + ".corrupt/inside"), "x");
  // close_to_tray is null again: the true stored earlier went away with the file the folder
  // replaced, and the fresh store holds only the new path.
  EXPECT_EQ(call(*app, "get_settings").body,
            R"({"dwgread_path":"/usr/bin/dwgread","ai_provider":null,"ai_model":null,)"
            R"("ai_ollama_url":null,"crash_reports_opt_in":null,"close_to_tray":null})");
}

// Every setter reads, changes and writes under one lock, so setters of different members
// that run at the same time keep each other's changes, and a reader never sees a torn or
// missing file (it would set it aside and answer the defaults).
TEST_F(SettingsCommands, ConcurrentReadersAndSettersLoseNothing) {
  auto app = make();
  // ai_model is seeded and no thread changes it. A read that lost the file would answer the
  // defaults, where ai_model is empty, and that is the sign the reader looks for.
  ASSERT_TRUE(update_settings(*app, [](records::Settings& s) { s.ai_model = "m"; }).ok());
  constexpr int kRounds = 150;
  std::atomic<bool> reader_saw_defaults{false};
  std::atomic<bool> writing{true};
  std::vector<std::thread> threads;
  // Three setters each change a different member. Unless each read-change-write runs under the one
  // lock, one thread's write would carry stale values of the others' members and undo their
  // changes.
  threads.emplace_back([&] {
    for (int i = 0; i < kRounds; ++i) {
      ASSERT_TRUE(update_settings(*app, [i](records::Settings& s) {
                    s.dwgread_path = "/d/" + std::to_string(i);
                  }).ok());
    }
  });
  threads.emplace_back([&] {
    for (int i = 0; i < kRounds; ++i) {
      ASSERT_TRUE(
          update_settings(*app, [i](records::Settings& s) { s.close_to_tray = i % 2 == 0; }).ok());
    }
  });
  threads.emplace_back([&] {
    for (int i = 0; i < kRounds; ++i) {
      ASSERT_TRUE(update_settings(*app, [i](records::Settings& s) {
                    s.ai_provider = "p" + std::to_string(i);
                  }).ok());
    }
  });
  // The reader loops only while the setters run. Any read of a torn or missing file would set it
  // aside and answer without ai_model.
  std::thread reader([&] {
    while (writing) {
      if (!load_settings(*app).ai_model) reader_saw_defaults = true;
    }
  });
  for (auto& t : threads) t.join();
  // Set only after every setter has joined, so the reader covers the whole span of writes.
  writing = false;
  reader.join();

  const records::Settings last = load_settings(*app);
  EXPECT_FALSE(reader_saw_defaults.load());
  // Each thread's rounds run in order, so its last value, round 149, is the one left.
  EXPECT_EQ(last.dwgread_path, "/d/" + std::to_string(kRounds - 1));
  EXPECT_EQ(last.close_to_tray, (kRounds - 1) % 2 == 0);
  EXPECT_EQ(last.ai_provider, "p" + std::to_string(kRounds - 1));
  EXPECT_EQ(last.ai_model, "m");
  struct stat st {};
  // No read during the run ever judged the file damaged.
  EXPECT_NE(::stat((settings_file() + ".corrupt").c_str(), &st), 0);
}

TEST(DataPaths, FollowXdgDataHomeAndFallBackToHome) {
  const char* saved_xdg = std::getenv("XDG_DATA_HOME");
  const char* saved_home = std::getenv("HOME");
  // The values are copied before any setenv, which may overwrite the text that getenv pointed to.
  const std::string xdg = saved_xdg ? saved_xdg : "";
  const std::string home = saved_home ? saved_home : "";

  ::setenv("XDG_DATA_HOME", "/x/data/", 1);
  ::setenv("HOME", "/home/u", 1);
  // A trailing slash on XDG_DATA_HOME does not double the separator: "/x/data/" gives
  // "/x/data/app.dravolint.desktop".
  EXPECT_EQ(default_data_dir().value(), "/x/data/app.dravolint.desktop");
  ::setenv("XDG_DATA_HOME", "relative/data", 1);  // not absolute: ignored
  EXPECT_EQ(default_data_dir().value(), "/home/u/.local/share/app.dravolint.desktop");
  ::unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(default_data_dir().value(), "/home/u/.local/share/app.dravolint.desktop");
  ::unsetenv("HOME");
  // With neither variable set, there is no folder to fall back to, and the result is an error.
  EXPECT_FALSE(default_data_dir().ok());

  // A variable that was unset at the start stays unset, since the calls above ended with unsetenv
  // for both.
  if (saved_xdg) ::setenv("XDG_DATA_HOME", xdg.c_str(), 1);
  if (saved_home) ::setenv("HOME", home.c_str(), 1);
}

}  // namespace
}  // namespace dravolint::app
