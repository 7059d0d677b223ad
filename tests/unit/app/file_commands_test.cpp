// The CSV export, the script save, and what may be handed to the desktop.
#include "app/file_commands.h"

#include <gtest/gtest.h>

#include "app/args.h"
#include "app/dispatch.h"
#include "app_test_support.h"
#include "support/temp_dir.h"

namespace dravolint::app {
namespace {

using dravolint::testing::list_tree;
using dravolint::testing::read_file;
using dravolint::testing::TempDir;
using dravolint::testing::write_file;
using testing_support::call;
using testing_support::RecordingOpener;

// Golden output: a header row, CRLF line ends, a status column reduced to Fix or Review, a Folder
// column relative to the root, and text cells escaped as traced below.
TEST(ExportCsv, WritesTheGoldenBytes) {
  TempDir dir;
  const std::vector<records::AuditRow> rows = {
      {"fix", "a b.dwg", "a-b.dwg", "/jobs/tower/a b.dwg", "spaces, not dashes"},
      {"review", "=SUM(A1).dwg", "", "/jobs/tower/arch/level 2/=SUM(A1).dwg", "has \"quotes\""},
      {"fix", "@x.dwg", "-x.dwg", "/elsewhere/@x.dwg", "-starts with a minus"},
      {"ignored", "+1,2.dwg", "n\r\nl", "/jobs/tower/sub/+1,2.dwg", ""},
      {"Fix", "\tt.dwg", "t.dwg", "/jobs/towerX/t.dwg", "x"},
  };
  const std::string path = dir / "audit.csv";
  auto written = export_csv(path, "/jobs/tower", rows);
  ASSERT_TRUE(written.ok()) << written.error().text;
  // The value is the number of data rows written, not counting the header.
  EXPECT_EQ(written.value(), 5u);
  // Traced: only "fix" gives Fix, while "review", "ignored" and a capitalised "Fix" all give
  // Review; a file directly in the root has folder ".", and one outside it (/elsewhere, or
  // /jobs/towerX, which only starts like the root) gets its absolute folder; a name, proposal or
  // reason starting with =, @, -, + or a tab gets a leading apostrophe; a cell holding a comma,
  // quote or CR LF is quoted with inner quotes doubled, after any apostrophe is added.
  const std::string expected =
      "Status,Folder,Current name,Proposed name,Reason,Full path\r\n"
      "Fix,.,a b.dwg,a-b.dwg,\"spaces, not dashes\",/jobs/tower/a b.dwg\r\n"
      "Review,arch/level 2,'=SUM(A1).dwg,,\"has \"\"quotes\"\"\",/jobs/tower/arch/level "
      "2/=SUM(A1).dwg\r\n"
      "Fix,/elsewhere,'@x.dwg,'-x.dwg,'-starts with a minus,/elsewhere/@x.dwg\r\n"
      "Review,sub,\"'+1,2.dwg\",\"n\r\nl\",,\"/jobs/tower/sub/+1,2.dwg\"\r\n"
      "Review,/jobs/towerX,'\tt.dwg,t.dwg,x,/jobs/towerX/t.dwg\r\n";
  EXPECT_EQ(read_file(path), expected);
}

TEST(ExportCsv, NoRowsGivesTheHeaderAlone) {
  TempDir dir;
  // An empty row list still writes the header line, and the count is zero.
  auto written = export_csv(dir / "empty.csv", "/r", {});
  ASSERT_TRUE(written.ok());
  EXPECT_EQ(written.value(), 0u);
  EXPECT_EQ(read_file(dir / "empty.csv"),
            "Status,Folder,Current name,Proposed name,Reason,Full path\r\n");
}

TEST(ExportCsv, FolderColumnComparesWholeFolderLevels) {
  // Root given with a trailing slash; a file beside a folder whose name merely starts the same.
  const std::string csv = render_audit_csv("/r/jobs/", {{"fix", "a", "b", "/r/jobs/a", ""},
                                                        {"fix", "a", "b", "/r/jobs2/a", ""},
                                                        {"fix", "a", "b", "a", ""},
                                                        {"fix", "a", "b", "/r/jobs/x/\xff/a", ""}});
  // A root with a trailing slash still matches its own files; /r/jobs2 does not count as under
  // /r/jobs; a bare name with no folder gets "."; and the Folder column shows the invalid \xff
  // byte as the UTF-8 replacement character, while Full path keeps the raw byte.
  EXPECT_EQ(csv,
            "Status,Folder,Current name,Proposed name,Reason,Full path\r\n"
            "Fix,.,a,b,,/r/jobs/a\r\n"
            "Fix,/r/jobs2,a,b,,/r/jobs2/a\r\n"
            "Fix,.,a,b,,a\r\n"
            "Fix,x/\xEF\xBF\xBD,a,b,,/r/jobs/x/\xff/a\r\n");
}

TEST(ExportCsv, AFailedWriteKeepsTheOldFileAndLeavesNoTemporaryFile) {
  TempDir dir;
  write_file(dir / "out.csv", "old contents");
  write_file(dir / "taken/keep.txt", "k");
  // The tree is listed first so the end can show that neither failure left a file behind.
  const auto before = list_tree(dir.path());

  auto missing_folder = export_csv(dir / "nowhere/out.csv", "/r", {});
  ASSERT_FALSE(missing_folder.ok());
  // OS failures give the system message with the error number in brackets after it, behind a
  // "write CSV: " prefix.
  EXPECT_EQ(missing_folder.error().text, "write CSV: No such file or directory (os error 2)");

  // A folder stands where the file should go: the rename fails after the data was written.
  auto over_folder = export_csv(dir / "taken", "/r", {{"fix", "a", "b", "/r/a", ""}});
  ASSERT_FALSE(over_folder.ok());
  // Only the prefix is checked, since the system message for renaming onto a folder is not fixed
  // by this test.
  EXPECT_EQ(over_folder.error().text.rfind("write CSV: ", 0), 0u);

  // Equal listings mean the data written before the failed rename was removed and nothing else
  // changed.
  EXPECT_EQ(list_tree(dir.path()), before);
  EXPECT_EQ(read_file(dir / "out.csv"), "old contents");
}

TEST(SaveRepathScript, WritesTheBytesAsGivenAndCountsBytes) {
  TempDir dir;
  const std::string script = "; Généré\r\n(command \"-XREF\" \"P\")\n";
  // The script text is written as given, with no change to line ends or encoding, and the reply is
  // its size in bytes.
  auto written = save_repath_script(dir / "fix.scr", script);
  ASSERT_TRUE(written.ok());
  EXPECT_EQ(written.value(), script.size());
  EXPECT_EQ(written.value(), 35u);  // 32 characters; each é is two bytes
  EXPECT_EQ(read_file(dir / "fix.scr"), script);

  auto failed = save_repath_script(dir / "no/such/fix.scr", script);
  ASSERT_FALSE(failed.ok());
  // A missing parent folder fails with the same message form behind a "write script: " prefix.
  EXPECT_EQ(failed.error().text, "write script: No such file or directory (os error 2)");
}

// One address for open_url, and whether the opener should receive it.
struct UrlCase {
  const char* url;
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

// An accepted address reaches the opener unchanged, recorded as "url " plus the address; a refused
// one never reaches it and gets one fixed message.
TEST_P(OpenUrl, OpensOnlyWebAndMailAddresses) {
  TempDir dir;
  RecordingOpener opener;
  records::NullEventSink events;
  auto app = make_app({.data_dir = dir.path(), .events = &events, .opener = &opener});
  const std::string args = Json{{"url", GetParam().url}}.dump();
  const Reply reply = call(*app, "open_url", args);
  if (GetParam().opened) {
    EXPECT_TRUE(reply.ok) << reply.body;
    EXPECT_EQ(reply.body, "null");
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
  std::string error;  // empty: opened
};

// Folders open, and files open only when the extension after the last dot is html, htm, pdf, csv,
// txt or log in any letter case; a name that is only a dot and an extension, a name ending in a
// dot, a name with no extension and a listed extension followed by another one are refused; paths
// that do not exist, including a link whose target is gone, fail with their own message.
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
  // Entries ending in "/" are folders, and "name->target" entries are symbolic links pointing at
  // target.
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
    // The opener receives the path as given, so a link is opened under its own name rather than
    // its target's.
    EXPECT_EQ(opener.calls(), std::vector<std::string>{"path " + path});
  } else {
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.body, GetParam().error);
    EXPECT_TRUE(opener.calls().empty());
  }
}

INSTANTIATE_TEST_SUITE_P(App, OpenPath, ::testing::ValuesIn(kPathCases),
                         [](const auto& info) { return info.param.name; });

// reveal_path hands any file type to the opener, and gone.dwg shows that it reaches the opener
// even when the file does not exist.
TEST(OpenerCommands, PassTheOpenersErrorThroughAndRevealAnyType) {
  TempDir dir;
  write_file(dir / "A-101.dwg", "x");
  RecordingOpener opener;
  records::NullEventSink events;
  auto app = make_app({.data_dir = dir / "data", .events = &events, .opener = &opener});

  const Reply revealed = call(*app, "reveal_path", Json{{"path", dir / "A-101.dwg"}}.dump());
  EXPECT_TRUE(revealed.ok);
  EXPECT_EQ(revealed.body, "null");

  // From here on the opener fails, and its message becomes the reply body unchanged.
  opener.fail_with("no handler for this kind of file");
  const Reply failed = call(*app, "open_path", Json{{"path", dir.path()}}.dump());
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.body, "no handler for this kind of file");
  const Reply reveal_failed = call(*app, "reveal_path", Json{{"path", dir / "gone.dwg"}}.dump());
  EXPECT_EQ(reveal_failed.body, "no handler for this kind of file");

  // Every call reaches the opener in order, the failing ones too, each recorded with its kind:
  // reveal, path, reveal.
  EXPECT_EQ(opener.calls(),
            (std::vector<std::string>{"reveal " + (dir / "A-101.dwg"), "path " + dir.path(),
                                      "reveal " + (dir / "gone.dwg")}));
}

}  // namespace
}  // namespace dravolint::app
