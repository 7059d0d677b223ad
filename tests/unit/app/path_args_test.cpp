// Every path a command receives is refused whole when it holds a NUL (the system would stop
// reading at the NUL and act on a shorter path) or, where a file is read or written, when it
// is not absolute. The refusal names the argument and nothing is written.
#include <gtest/gtest.h>

#include "app/dispatch.h"
#include "support/command_fixture.h"
#include "support/temp_dir.h"

namespace dravolint::app {
namespace {

using namespace dravolint::testing;

struct PathCase {
  std::string name;
  std::string command;
  std::string args;  // "@" stands for the test's folder
  std::string key;
  std::string reason;
};

const std::string kNul = "\\u0000";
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
    {"plan_reorg_nul", "plan_reorg",
     R"({"path":"@)" + kNul + R"(/Sub","ruleset":null,"layout":null})", "path", kNulReason},
    {"dismiss_nul", "dismiss_duplicate_group",
     R"({"root":"@)" + kNul + R"(","members":["@/a.dwg","@/b.dwg"]})", "root", kNulReason},
    {"restore_nul", "restore_dismissed_duplicates", R"({"root":"@)" + kNul + R"("})", "root",
     kNulReason},
    {"dwgread_nul", "set_dwgread_path", R"({"path":"/usr/bin/dwgread)" + kNul + R"(x"})", "path",
     kNulReason},
};

class PathArguments : public ::testing::TestWithParam<PathCase> {};

TEST_P(PathArguments, AreRefusedWholeNamingTheArgumentAndWriteNothing) {
  const PathCase& c = GetParam();
  TempDir dir;
  TempDir data;
  records::NullEventSink events;
  auto app = make_app({.data_dir = data / "app", .events = &events});
  std::string args = c.args;
  for (std::size_t at = args.find('@'); at != std::string::npos; at = args.find('@', at)) {
    args.replace(at, 1, dir.path());
  }
  const Reply reply = call(*app, c.command, args);
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.body,
            "invalid args `" + c.key + "` for command `" + c.command + "`: " + c.reason);
  EXPECT_TRUE(list_tree(dir.path()).empty());
  EXPECT_TRUE(list_tree(data.path()).empty());
}

INSTANTIATE_TEST_SUITE_P(App, PathArguments, ::testing::ValuesIn(kPathCases),
                         [](const auto& info) { return info.param.name; });

TEST(PathArguments, ArgumentsNestedTooDeeplyAreSaidToBeSo) {
  records::NullEventSink events;
  TempDir data;
  auto app = make_app({.data_dir = data.path(), .events = &events});
  const std::string deep = R"({"path":)" + std::string(200, '[') + std::string(200, ']') + "}";
  const Reply reply = call(*app, "scan_folder", deep);
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.body,
            "invalid args `path` for command `scan_folder`: the arguments are nested too deeply");
}

}  // namespace
}  // namespace dravolint::app
