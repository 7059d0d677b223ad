// Arrows run one way: every `#include "X/..."` in src/<module>/ names the module itself or
// one it stands on, by the same table CMake links by (cmake/modules.cmake). A module that
// reached past the table would build today only because something else linked it in.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "support/source_tree.h"
#include "support/temp_dir.h"

namespace dravolint::app {
namespace {

namespace fs = std::filesystem;

using dravolint::testing::read_file;
using dravolint::testing::source_dir;

// module -> the modules its line in the table names (the dv_ targets, prefix dropped).
std::map<std::string, std::set<std::string>> module_table() {
  std::map<std::string, std::set<std::string>> table;
  const std::regex line(R"(^\s*dravolint_module\((\w+)(.*)\)\s*$)");
  const std::regex dep(R"(\bdv_(\w+))");
  std::istringstream text(read_file(source_dir() / "cmake/modules.cmake"));
  for (std::string row; std::getline(text, row);) {
    std::smatch m;
    if (!std::regex_match(row, m, line)) continue;
    auto& deps = table[m[1]];
    const std::string rest = m[2];
    for (std::sregex_iterator it(rest.begin(), rest.end(), dep), end; it != end; ++it) {
      deps.insert((*it)[1]);
    }
  }
  return table;
}

// Everything `module` stands on, directly or through another module.
std::set<std::string> reachable(const std::map<std::string, std::set<std::string>>& table,
                                const std::string& module) {
  std::set<std::string> seen{module};
  std::vector<std::string> pending{module};
  while (!pending.empty()) {
    const std::string next = pending.back();
    pending.pop_back();
    const auto found = table.find(next);
    if (found == table.end()) continue;
    for (const std::string& dep : found->second) {
      if (seen.insert(dep).second) pending.push_back(dep);
    }
  }
  return seen;
}

TEST(ModuleTable, NamesEveryModuleAndOnlyModulesAboveItself) {
  const auto table = module_table();
  ASSERT_GE(table.size(), 10u) << "the table in cmake/modules.cmake was not found";
  for (const auto& [module, deps] : table) {
    for (const std::string& dep : deps) {
      EXPECT_TRUE(table.count(dep) == 1) << module << " names dv_" << dep << ", not in the table";
      EXPECT_EQ(reachable(table, dep).count(module), 0u)
          << module << " and " << dep << " stand on each other";
    }
  }
}

TEST(ModuleTable, EveryIncludeOfAModuleIsAllowedByTheTable) {
  const auto table = module_table();
  const std::regex include(R"(^\s*#\s*include\s+"([a-z_]+)/)");
  std::vector<std::string> offences;
  for (const auto& [module, deps] : table) {
    const fs::path folder = source_dir() / "src" / module;
    if (!fs::is_directory(folder)) continue;
    const std::set<std::string> allowed = reachable(table, module);
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      const std::string ext = entry.path().extension().string();
      if (ext != ".h" && ext != ".cpp") continue;
      std::istringstream text(read_file(entry.path()));
      for (std::string row; std::getline(text, row);) {
        std::smatch m;
        if (!std::regex_search(row, m, include)) continue;
        const std::string target = m[1];
        if (table.count(target) == 0) continue;  // not a module (a generated folder, ...)
        if (allowed.count(target) == 0) {
          offences.push_back(fs::relative(entry.path(), source_dir()).string() + ": " + row);
        }
      }
    }
  }
  EXPECT_TRUE(offences.empty()) << [&] {
    std::string all;
    for (const std::string& o : offences) all += o + "\n";
    return all;
  }();
}

// The table says what a module stands on, no more: an arrow no include uses would let the
// module grow a dependency unseen, and tells a reader of the table something false.
TEST(ModuleTable, EveryArrowIsUsedByAnInclude) {
  const auto table = module_table();
  const std::regex include(R"(^\s*#\s*include\s+"([a-z_]+)/)");
  std::vector<std::string> unused;
  for (const auto& [module, deps] : table) {
    const fs::path folder = source_dir() / "src" / module;
    if (!fs::is_directory(folder)) continue;
    std::set<std::string> included;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      const std::string ext = entry.path().extension().string();
      if (ext != ".h" && ext != ".cpp") continue;
      std::istringstream text(read_file(entry.path()));
      for (std::string row; std::getline(text, row);) {
        std::smatch m;
        if (std::regex_search(row, m, include)) included.insert(m[1]);
      }
    }
    for (const std::string& dep : deps) {
      if (included.count(dep) == 0) unused.push_back(module + " -> " + dep);
    }
  }
  EXPECT_EQ(unused, std::vector<std::string>{});
}

// The journal keeps SQLite to itself: no header another module can include names it, and
// no other module includes the journal's private headers.
TEST(ModuleTable, OnlyTheJournalSeesSqlite) {
  const std::set<std::string> private_headers = {
      "journal/sqlite.h",     "journal/rows.h",       "journal/file_ops.h",   "journal/recover.h",
      "journal/folder_log.h", "journal/undo_judge.h", "journal/place_codes.h"};
  std::vector<std::string> offences;
  for (const auto& entry : fs::recursive_directory_iterator(source_dir() / "src")) {
    const std::string ext = entry.path().extension().string();
    if (ext != ".h" && ext != ".cpp") continue;
    const std::string relative = fs::relative(entry.path(), source_dir() / "src").string();
    const bool in_journal = relative.rfind("journal/", 0) == 0;
    const std::string text = read_file(entry.path());
    if (!in_journal && text.find("sqlite3") != std::string::npos) offences.push_back(relative);
    if (!in_journal) {
      for (const std::string& header : private_headers) {
        if (text.find("\"" + header + "\"") != std::string::npos) offences.push_back(relative);
      }
    }
    if (in_journal && ext == ".h" && private_headers.count(relative) == 0 &&
        text.find("sqlite3") != std::string::npos) {
      offences.push_back(relative);
    }
  }
  EXPECT_TRUE(offences.empty()) << offences.front();
}

}  // namespace
}  // namespace dravolint::app
