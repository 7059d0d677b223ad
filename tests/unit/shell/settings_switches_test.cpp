// tests/unit/shell/settings_switches_test.cpp
#include "shell/settings_switches.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace dravolint::shell {
namespace {

using dravolint::testing::TempDir;

struct SwitchCase {
  std::string name;
  std::string file;  // settings.json text; "<none>" for no file
  bool opt_in;
  bool close_to_tray;
  bool set_aside = false;  // the store moves a file it cannot read as settings to .corrupt
};

const SwitchCase kSwitchCases[] = {
    {"absent_file", "<none>", false, false},
    {"empty_object", "{}", false, false},
    {"both_true", R"({"crash_reports_opt_in":true,"close_to_tray":true})", true, true},
    {"explicit_false", R"({"crash_reports_opt_in":false,"close_to_tray":false})", false, false},
    {"null_is_off", R"({"crash_reports_opt_in":null,"close_to_tray":null})", false, false},
    // Members of the wrong type read as off, each on its own; the file stays as written.
    {"text_true_is_off", R"({"close_to_tray":"true","crash_reports_opt_in":1})", false, false},
    {"only_tray", R"({"close_to_tray":true,"dwgread_path":"/usr/bin/dwgread"})", false, true},
    {"damaged_file", R"({"close_to_tray":tr)", false, false, true},
    {"not_an_object", "[true]", false, false, true},
};

class ReadShellSwitches : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(ReadShellSwitches, OnlyAnExplicitTrueCounts) {
  const SwitchCase& c = GetParam();
  TempDir dir;
  if (c.file != "<none>") dravolint::testing::write_file(dir / "settings.json", c.file);
  const ShellSwitches got = read_shell_switches(dir.path());
  EXPECT_EQ(got.crash_reports_opt_in, c.opt_in);
  EXPECT_EQ(got.close_to_tray, c.close_to_tray);
  // A readable file is never moved or rewritten by reading it; one that is not settings is
  // set aside whole, so nothing the user wrote is lost.
  if (c.file == "<none>") return;
  EXPECT_EQ(dravolint::testing::read_file(
                dir / (c.set_aside ? "settings.json.corrupt" : "settings.json")),
            c.file);
}

INSTANTIATE_TEST_SUITE_P(Shell, ReadShellSwitches, ::testing::ValuesIn(kSwitchCases),
                         [](const auto& info) { return info.param.name; });

TEST(ReadShellSwitchesTest, NoDataFolderMeansDefaults) {
  const ShellSwitches got = read_shell_switches("");
  EXPECT_FALSE(got.close_to_tray);
  EXPECT_FALSE(got.crash_reports_opt_in);
}

}  // namespace
}  // namespace dravolint::shell
