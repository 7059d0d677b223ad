// Whole-file writes at the longest names a folder takes.
#include "platform/file_write.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace dravolint::platform {
namespace {

using dravolint::testing::list_tree;
using dravolint::testing::read_file;
using dravolint::testing::TempDir;
using dravolint::testing::write_file;

// The temporary sibling has a short name of its own, so a target whose name fits the file
// system (255 bytes) can be written, new or over an old file, and nothing else is left.
class ReplaceFileNameLength : public ::testing::TestWithParam<std::size_t> {};

TEST_P(ReplaceFileNameLength, WritesAnyNameThatFits) {
  TempDir dir;
  const std::string name = std::string(GetParam() - 4, 'n') + ".csv";
  const std::string path = dir / name;
  ASSERT_TRUE(replace_file(path, "first").ok());
  const Status again = replace_file(path, "second");
  ASSERT_TRUE(again.ok()) << again.error().text;
  EXPECT_EQ(read_file(path), "second");
  EXPECT_EQ(list_tree(dir.path()), std::vector<std::string>{name + ":6"});
}

INSTANTIATE_TEST_SUITE_P(Platform, ReplaceFileNameLength, ::testing::Values(5, 200, 244, 255),
                         [](const auto& info) { return "bytes_" + std::to_string(info.param); });

TEST(ReplaceFile, ANameTooLongForTheFileSystemFailsAndLeavesNothing) {
  TempDir dir;
  const Status written = replace_file(dir / std::string(256, 'n'), "x");
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error().os_errno, ENAMETOOLONG);
  EXPECT_TRUE(list_tree(dir.path()).empty());
}

}  // namespace
}  // namespace dravolint::platform
