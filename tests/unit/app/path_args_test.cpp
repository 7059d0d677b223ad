// Every path a command receives is refused whole when it holds a NUL (the system would stop
// reading at the NUL and act on a shorter path) or, where a file is read or written, when it
// is not absolute. The refusal names the argument and nothing is written.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "app/dispatch.h"
#include "support/command_fixture.h"
#include "support/source_tree.h"
#include "support/temp_dir.h"

namespace dravolint::app {
namespace {

using namespace dravolint::testing;

// One row of the refusal test: the gtest name of the case, the command called, its JSON arguments
// before "@" is replaced, and the argument key and reason that the refusal text must carry.
struct PathCase {
  std::string name;
  std::string command;
  std::string args;  // "@" stands for the test's folder
  // The key is named per argument, not per command: export_csv is refused on `path` in one row and
  // on `root` in another, depending on which argument holds the NUL.
  std::string key;
  std::string reason;
};

// Six characters, a JSON escape, so the NUL only becomes a byte once the app's JSON decoder reads
// it. A raw NUL inside a C string literal would end that literal before the rest of the path.
const std::string kNul = "\\u0000";
// EveryPathACommandReadsHasItsNulRow counts a row as a NUL row only when its reason is exactly
// this string, so a relative-path row never stands in for one.
const std::string kNulReason = "the path holds a NUL character";
const std::string kRelativeReason = "the path is not absolute";

const PathCase kPathCases[] = {
    {"csv_nul", "export_csv", R"({"path":"@/out.csv)" + kNul + R"(.x","root":"@","rows":[]})",
     "path", kNulReason},
    {"csv_relative", "export_csv", R"({"path":"out.csv","root":"@","rows":[]})", "path",
     kRelativeReason},
    {"csv_root_nul", "export_csv", R"({"path":"@/out.csv","root":"@)" + kNul + R"(","rows":[]})",
     "root", kNulReason},
    {"script_nul", "save_repath_script", R"({"path":"@/fix.scr)" + kNul + R"(.x","script":"x"})",
     "path", kNulReason},
    {"report_nul", "export_compliance_report",
     R"({"path":"@/r.html)" + kNul + R"(.x","firm":"","project":"","standard":""})", "path",
     kNulReason},
    {"export_nul", "export_ruleset",
     R"({"name":"General default","path":"@/s.dvstd)" + kNul + R"(.x"})", "path", kNulReason},
    {"import_nul", "import_ruleset", R"({"path":"@/s.dvstd)" + kNul + R"(.x"})", "path",
     kNulReason},
    {"import_relative", "import_ruleset", R"({"path":"s.dvstd"})", "path", kRelativeReason},
    {"scan_nul", "scan_folder", R"({"path":"@)" + kNul + R"(/Sub","ruleset":null})", "path",
     kNulReason},
    {"repath_nul", "xref_repath_script",
     R"({"path":"@)" + kNul + R"(/Sub","ruleset":null,"mode":"repair","generatedAt":"t"})", "path",
     kNulReason},
    {"reorg_root_nul", "apply_reorg", R"({"root":"@)" + kNul + R"(","items":[]})", "root",
     kNulReason},
    {"graph_nul", "xref_graph", R"({"path":"@)" + kNul + R"(/Sub","ruleset":null})", "path",
     kNulReason},
    {"impact_nul", "xref_impact", R"({"path":"@)" + kNul + R"(/Sub","ruleset":null,"targets":[]})",
     "path", kNulReason},
    {"verify_nul", "verify_dwgread", R"({"path":"/usr/bin/dwgread)" + kNul + R"(x"})", "path",
     kNulReason},
    {"preview_layout_nul", "preview_layout",
     R"({"path":"@)" + kNul + R"(/Sub","layout":null,"ruleset":null,"names":[]})", "path",
     kNulReason},
    {"plan_reorg_nul", "plan_reorg",
     R"({"path":"@)" + kNul + R"(/Sub","ruleset":null,"layout":null})", "path", kNulReason},
    {"dismiss_nul", "dismiss_duplicate_group",
     R"({"root":"@)" + kNul + R"(","members":["@/a.dwg","@/b.dwg"]})", "root", kNulReason},
    {"restore_nul", "restore_dismissed_duplicates", R"({"root":"@)" + kNul + R"("})", "root",
     kNulReason},
    {"dwgread_nul", "set_dwgread_path", R"({"path":"/usr/bin/dwgread)" + kNul + R"(x"})", "path",
     kNulReason},
    {"archive_root_nul", "apply_archive", R"({"root":"@)" + kNul + R"(","items":[]})", "root",
     kNulReason},
    {"find_duplicates_nul", "find_duplicates", R"({"path":"@)" + kNul + R"(/Sub","ruleset":null})",
     "path", kNulReason},
    {"plan_archive_nul", "plan_archive_duplicates", R"({"root":"@)" + kNul + R"(","paths":[]})",
     "root", kNulReason},
    {"infer_nul", "infer_ruleset", R"({"path":"@)" + kNul + R"(/Sub","recursive":true})", "path",
     kNulReason},
    {"open_nul", "open_path", R"({"path":"@/a.dwg)" + kNul + R"(.x"})", "path", kNulReason},
    {"reveal_nul", "reveal_path", R"({"path":"@/a.dwg)" + kNul + R"(.x"})", "path", kNulReason},
    {"watch_nul", "start_watch", R"({"path":"@)" + kNul + R"(/Sub","ruleset":null})", "path",
     kNulReason},
};

// Carries no state of its own; each instantiation reaches its row only through GetParam.
class PathArguments : public ::testing::TestWithParam<PathCase> {};

TEST_P(PathArguments, AreRefusedWholeNamingTheArgumentAndWriteNothing) {
  const PathCase& c = GetParam();
  // The app's data folder is kept in a second TempDir, so the two emptiness checks at the end tell
  // a write beside the named path apart from a write to the app's own store.
  TempDir dir;
  TempDir data;
  records::NullEventSink events;
  // The data folder is a child that does not exist yet, so if the command created it, `data` would
  // no longer list empty.
  auto app = make_app({.data_dir = data / "app", .events = &events});
  std::string args = c.args;
  // Each "@" becomes the folder's path, and the next search starts where the inserted path begins.
  // With the folder "/tmp/t", "@/out.csv" becomes "/tmp/t/out.csv".
  for (std::size_t at = args.find('@'); at != std::string::npos; at = args.find('@', at)) {
    args.replace(at, 1, dir.path());
  }
  const Reply reply = call(*app, c.command, args);
  EXPECT_FALSE(reply.ok);
  // The whole body is compared, so the key, the command and the reason must all match the row, and
  // the wording must match exactly.
  EXPECT_EQ(reply.body,
            "invalid args `" + c.key + "` for command `" + c.command + "`: " + c.reason);
  // Both folders are still empty: no output file, no partial file, no data folder, no lock file.
  EXPECT_TRUE(list_tree(dir.path()).empty());
  EXPECT_TRUE(list_tree(data.path()).empty());
}

// Each instance takes its row's name, so a failure reads as, for example,
// App/PathArguments.AreRefusedWholeNamingTheArgumentAndWriteNothing/csv_nul.
INSTANTIATE_TEST_SUITE_P(App, PathArguments, ::testing::ValuesIn(kPathCases),
                         [](const auto& info) { return info.param.name; });

namespace fs = std::filesystem;

// Every (command, key) whose argument a command body reads with a path decoder
// (Args::path, Args::path_text), found in the sources: a body's own reads and those of the
// helpers of its file it hands its arguments to. Functions are named to commands by the
// command table.
std::set<std::pair<std::string, std::string>> path_arguments_in_sources(const fs::path& source) {
  // Filled from the command table, so a function not listed there is never reported, even if it
  // decodes paths.
  std::map<std::string, std::string> command_of;  // body function -> command name
  const std::string table = dravolint::testing::read_file(source / "src/app/command_table.cpp");
  // Group 1 is the command name and group 2 the function in namespace commands. A row laid out
  // differently, for example with a space before the first comma, is not matched, and its command
  // goes unchecked.
  const std::regex row(R"re(Command\{"(\w+)",\s*commands::(\w+),)re");
  for (std::sregex_iterator it(table.begin(), table.end(), row), end; it != end; ++it) {
    command_of[(*it)[2]] = (*it)[1];
  }
  std::map<std::string, std::set<std::string>> keys;     // function -> keys it reads as paths
  std::map<std::string, std::set<std::string>> helpers;  // function -> functions given its args
  // A line that starts at column 0 with a letter and holds a name followed by "(const Args&"
  // starts a new current function. Every following line is credited to it until the next match,
  // and indented definitions are not seen.
  const std::regex definition(R"(^[A-Za-z][^;(]*\b(\w+)\(const Args&)");
  // Only literal keys made of word characters are seen; a key passed in a variable is not found.
  const std::regex decoder(R"re(\bargs\.(path|path_text)\("(\w+)"\))re");
  // Any call whose first argument starts with the word `args` records the callee as a helper of
  // the current function, `plan(args, x)` for example.
  const std::regex hand_over(R"(\b(\w+)\(args\b)");
  // Only the top level of commands/ is read, and only its .cpp files.
  for (const auto& entry : fs::directory_iterator(source / "src/app/commands")) {
    if (entry.path().extension() != ".cpp") continue;
    std::istringstream lines(dravolint::testing::read_file(entry.path()));
    std::string function;
    for (std::string line; std::getline(lines, line);) {
      std::smatch found;
      if (std::regex_search(line, found, definition)) {
        function = found[1];
        continue;
      }
      // Lines before the first definition in a file, such as includes and file-level declarations,
      // belong to no function and are skipped.
      if (function.empty()) continue;
      for (std::sregex_iterator it(line.begin(), line.end(), decoder), end; it != end; ++it) {
        keys[function].insert((*it)[2]);
      }
      for (std::sregex_iterator it(line.begin(), line.end(), hand_over), end; it != end; ++it) {
        helpers[function].insert((*it)[1]);
      }
    }
  }
  std::set<std::pair<std::string, std::string>> found;
  // Helper keys are merged one level deep: a helper's own helpers are not followed. Helpers are
  // also looked up by bare name across every file read.
  for (const auto& [function, command] : command_of) {
    // Copied so that merging helper keys does not grow the function's own entry, which another
    // command may look up as a helper.
    std::set<std::string> reads = keys[function];
    for (const std::string& helper : helpers[function]) {
      reads.insert(keys[helper].begin(), keys[helper].end());
    }
    for (const std::string& key : reads) found.insert({command, key});
  }
  return found;
}

// A command that takes a path cannot be added without its NUL row above.
TEST(PathArguments, EveryPathACommandReadsHasItsNulRow) {
  // The set of (command, key) pairs found by reading src/ at run time, not a list kept by hand.
  const auto in_sources = path_arguments_in_sources(dravolint::testing::source_dir());
  // The search itself: a body's own read and a read in a helper it hands its arguments to.
  ASSERT_EQ(in_sources.count({"scan_folder", "path"}), 1u) << "the command sources were not read";
  ASSERT_EQ(in_sources.count({"apply_archive", "root"}), 1u);
  // A key the command does not decode as a path must not be picked up.
  EXPECT_EQ(in_sources.count({"apply_renames", "items"}), 0u);
  std::set<std::pair<std::string, std::string>> rows;
  for (const PathCase& c : kPathCases) {
    // Only NUL rows count, because every path argument must refuse a NUL, while only some must
    // refuse a relative path.
    if (c.reason == kNulReason) rows.insert({c.command, c.key});
  }
  // The check runs one way only: a row whose command reads no path in the sources is not flagged.
  for (const auto& [command, key] : in_sources) {
    EXPECT_EQ(rows.count({command, key}), 1u)
        << "`" << command << "` reads `" << key << "` as a path but has no NUL row";
  }
}

TEST(PathArguments, ArgumentsNestedTooDeeplyAreSaidToBeSo) {
  records::NullEventSink events;
  TempDir data;
  auto app = make_app({.data_dir = data.path(), .events = &events});
  // The value of path is 200 empty arrays nested in each other, which is valid JSON but nested
  // deeper than the decoder accepts. The refusal still names `path` and says why, instead of
  // reporting a type error.
  const std::string deep = R"({"path":)" + std::string(200, '[') + std::string(200, ']') + "}";
  const Reply reply = call(*app, "scan_folder", deep);
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.body,
            "invalid args `path` for command `scan_folder`: the arguments are nested too deeply");
}

}  // namespace
}  // namespace dravolint::app
