// The script save, and what may be handed to the desktop.
#include "app/opening_policy.h"

#include <gtest/gtest.h>

#include "app/args.h"
#include "app/commands/commands.h"
#include "app/dispatch.h"
#include "support/command_fixture.h"
#include "support/temp_dir.h"

namespace dravolint::app {
namespace {

using namespace dravolint::testing;

// The script is written byte for byte, the CRLF and the UTF-8 letters included, and the reply
// counts bytes, not characters.
TEST(WriteRepathScript, WritesTheBytesAsGivenAndCountsBytes) {
  TempDir dir;
  const std::string script = "; Généré\r\n(command \"-XREF\" \"P\")\n";
  auto written = commands::write_repath_script(dir / "fix.scr", script);
  ASSERT_TRUE(written.ok());
  EXPECT_EQ(written.value(), script.size());
  EXPECT_EQ(written.value(), 35u);  // 32 characters; each é is two bytes
  EXPECT_EQ(read_file(dir / "fix.scr"), script);

  // A missing folder fails with the system's message under "write script:", and the reply carries
  // no count.
  auto failed = commands::write_repath_script(dir / "no/such/fix.scr", script);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().text, "write script: No such file or directory (os error 2)");
}

struct UrlCase {
  const char* url;
  // Whether the opener should be called; a refused URL must never reach it.
  bool opened;
};

const UrlCase kUrlCases[] = {
    {"https://dravolint.app/help", true},
    {"http://localhost:8080/x", true},
    {"mailto:help@dravolint.app", true},
    {"HTTPS://dravolint.app", false},
    {"Http://dravolint.app", false},
    {" https://dravolint.app", false},
    {"ftp://files.example.com", false},
    {"file:///etc/passwd", false},
    {"javascript:alert(1)", false},
    {"https:/missing-slash", false},
    {"", false},
};

class OpenUrl : public ::testing::TestWithParam<UrlCase> {};

TEST_P(OpenUrl, OpensOnlyWebAndMailAddresses) {
  TempDir dir;
  // RecordingOpener notes each call instead of opening anything, so the test can see what reached
  // the desktop.
  RecordingOpener opener;
  records::NullEventSink events;
  auto app = make_app({.data_dir = dir.path(), .events = &events, .opener = &opener});
  const std::string args = Json{{"url", GetParam().url}}.dump();
  const Reply reply = call(*app, "open_url", args);
  if (GetParam().opened) {
    EXPECT_TRUE(reply.ok) << reply.body;
    EXPECT_EQ(reply.body, "null");
    // The URL reaches the opener unchanged, after the "url " tag the recorder adds.
    EXPECT_EQ(opener.calls(), std::vector<std::string>{std::string("url ") + GetParam().url});
  } else {
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.body, "refused to open a non-web URL");
    EXPECT_TRUE(opener.calls().empty());
  }
}

INSTANTIATE_TEST_SUITE_P(App, OpenUrl, ::testing::ValuesIn(kUrlCases));

struct PathCase {
  std::string name;
  std::string entry;  // what to open, relative to the temp folder
  // The error text the reply must carry, or empty when the path should open.
  std::string error;  // empty: opened
};

// Extensions compare without case and only the last one counts, so report.html.exe is a program;
// ".txt" alone and "notes." have no extension; a type that would open but is missing, as the
// link's dangling target is, answers "no longer exists".
const PathCase kPathCases[] = {
    {"folder", "jobs", ""},
    {"report_upper_case", "jobs/report.HTML", ""},
    {"report_htm", "jobs/report.htm", ""},
    {"pdf", "jobs/sheet.pdf", ""},
    {"csv", "jobs/audit.csv", ""},
    {"txt", "jobs/notes.TxT", ""},
    {"log", "jobs/run.log", ""},
    {"drawing", "jobs/A-101.dwg", "refused to open that file type"},
    {"program", "jobs/setup.exe", "refused to open that file type"},
    {"shell_script", "jobs/run.sh", "refused to open that file type"},
    {"desktop_entry", "jobs/evil.desktop", "refused to open that file type"},
    {"no_extension", "jobs/README", "refused to open that file type"},
    {"dot_name_only", "jobs/.txt", "refused to open that file type"},
    {"trailing_dot", "jobs/notes.", "refused to open that file type"},
    {"double_extension", "jobs/report.html.exe", "refused to open that file type"},
    {"missing", "jobs/gone.pdf", "that path no longer exists"},
    {"link_to_report", "link.html", ""},
    {"dangling_link", "dangling.html", "that path no longer exists"},
};

class OpenPath : public ::testing::TestWithParam<PathCase> {};

TEST_P(OpenPath, OpensFoldersAndHarmlessDocumentsOnly) {
  TempDir dir;
  dravolint::testing::build_tree(
      dir.path(),
      {"jobs/", "jobs/report.HTML", "jobs/report.htm", "jobs/sheet.pdf", "jobs/audit.csv",
       "jobs/notes.TxT", "jobs/run.log", "jobs/A-101.dwg", "jobs/setup.exe", "jobs/run.sh",
       "jobs/evil.desktop", "jobs/README", "jobs/.txt", "jobs/notes.", "jobs/report.html.exe",
       "link.html->jobs/report.htm", "dangling.html->jobs/nothing.htm"});
  RecordingOpener opener;
  records::NullEventSink events;
  auto app = make_app({.data_dir = dir / "data", .events = &events, .opener = &opener});
  const std::string path = dir / GetParam().entry;
  const Reply reply = call(*app, "open_path", Json{{"path", path}}.dump());
  if (GetParam().error.empty()) {
    EXPECT_TRUE(reply.ok) << reply.body;
    // The opener is given the path as asked, the link's own path rather than its target.
    EXPECT_EQ(opener.calls(), std::vector<std::string>{"path " + path});
  } else {
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.body, GetParam().error);
    EXPECT_TRUE(opener.calls().empty());
  }
}

INSTANTIATE_TEST_SUITE_P(App, OpenPath, ::testing::ValuesIn(kPathCases),
                         [](const auto& info) { return info.param.name; });

// Revealing in the file manager is not limited by type, so a drawing is revealed; once the opener
// fails, its own message is the reply of both commands.
TEST(OpenerCommands, PassTheOpenersErrorThroughAndRevealAnyType) {
  TempDir dir;
  write_file(dir / "A-101.dwg", "x");
  RecordingOpener opener;
  records::NullEventSink events;
  auto app = make_app({.data_dir = dir / "data", .events = &events, .opener = &opener});

  const Reply revealed = call(*app, "reveal_path", Json{{"path", dir / "A-101.dwg"}}.dump());
  EXPECT_TRUE(revealed.ok);
  EXPECT_EQ(revealed.body, "null");

  opener.fail_with("no handler for this kind of file");
  const Reply failed = call(*app, "open_path", Json{{"path", dir.path()}}.dump());
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.body, "no handler for this kind of file");
  // A missing file is still handed to the opener for revealing, with no existence check of its
  // own.
  const Reply reveal_failed = call(*app, "reveal_path", Json{{"path", dir / "gone.dwg"}}.dump());
  EXPECT_EQ(reveal_failed.body, "no handler for this kind of file");

  // Every call is recorded in order, the failing ones too, so each command reached the opener
  // exactly once.
  EXPECT_EQ(opener.calls(),
            (std::vector<std::string>{"reveal " + (dir / "A-101.dwg"), "path " + dir.path(),
                                      "reveal " + (dir / "gone.dwg")}));
}

}  // namespace
}  // namespace dravolint::app
