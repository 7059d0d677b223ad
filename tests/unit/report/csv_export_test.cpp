// The audit as CSV: the golden bytes, the Folder column, and a failed write that changes
// nothing.
#include "report/csv_export.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/path_text.h"
#include "support/temp_dir.h"

namespace dravolint::report {
namespace {

using dravolint::testing::list_tree;
using dravolint::testing::read_file;
using dravolint::testing::TempDir;
using dravolint::testing::write_file;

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
  auto written = export_audit_csv(path, "/jobs/tower", rows);
  ASSERT_TRUE(written.ok()) << written.error().text;
  EXPECT_EQ(written.value(), 5u);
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
  auto written = export_audit_csv(dir / "empty.csv", "/r", {});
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
  EXPECT_EQ(csv,
            "Status,Folder,Current name,Proposed name,Reason,Full path\r\n"
            "Fix,.,a,b,,/r/jobs/a\r\n"
            "Fix,/r/jobs2,a,b,,/r/jobs2/a\r\n"
            "Fix,.,a,b,,a\r\n"
            "Fix,x/\xEF\xBF\xBD,a,b,,/r/jobs/x/\xff/a\r\n");
}

// A row for a path that is not valid text carries a NUL and the path's bytes after the part
// shown; the CSV shows it as the page does, and holds no NUL.
TEST(ExportCsv, APathThatIsNotValidTextIsShownWithoutItsBytes) {
  const std::string csv = render_audit_csv(
      "/r",
      {{"review", "a\xEF\xBF\xBD.dwg", "", platform::path_as_text("/r/x\xff/a\xfe.dwg"), "can't"}});
  EXPECT_EQ(csv,
            "Status,Folder,Current name,Proposed name,Reason,Full path\r\n"
            "Review,x\xEF\xBF\xBD,a\xEF\xBF\xBD.dwg,,can't,/r/x\xEF\xBF\xBD/a\xEF\xBF\xBD.dwg\r\n");
}

TEST(ExportCsv, AFailedWriteKeepsTheOldFileAndLeavesNoTemporaryFile) {
  TempDir dir;
  write_file(dir / "out.csv", "old contents");
  write_file(dir / "taken/keep.txt", "k");
  const auto before = list_tree(dir.path());

  auto missing_folder = export_audit_csv(dir / "nowhere/out.csv", "/r", {});
  ASSERT_FALSE(missing_folder.ok());
  EXPECT_EQ(missing_folder.error().text, "write CSV: No such file or directory (os error 2)");

  // A folder stands where the file should go: the rename fails after the data was written.
  auto over_folder = export_audit_csv(dir / "taken", "/r", {{"fix", "a", "b", "/r/a", ""}});
  ASSERT_FALSE(over_folder.ok());
  EXPECT_EQ(over_folder.error().text.rfind("write CSV: ", 0), 0u);

  EXPECT_EQ(list_tree(dir.path()), before);
  EXPECT_EQ(read_file(dir / "out.csv"), "old contents");
}

}  // namespace
}  // namespace dravolint::report
