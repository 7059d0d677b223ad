// The names of folders by composed form in lower case, each folder listed once.
#include "platform/composed_names.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "support/temp_dir.h"

namespace dravolint::platform {
namespace {

using dravolint::testing::build_tree;
using dravolint::testing::TempDir;

// Asked folder by folder and back again, each folder answers with its own names, also once the
// names have moved to another holder.
TEST(ComposedNames, EachFolderAnswersForItselfWhateverWasAskedBefore) {
  TempDir dir;
  build_tree(dir.path(), {"a/PLAN.dwg", "b/Caf\xC3\xA9.dwg", "c/"});
  const std::string a = dir / "a";
  const std::string b = dir / "b";
  const std::string c = dir / "c";
  struct Ask {
    const std::string* folder;
    const char* name;
    bool held;
  };
  const Ask asks[] = {
      {&a, "plan.dwg", true},         {&a, "plan.dwg", true},        {&b, "plan.dwg", false},
      {&b, "CAFE\xCC\x81.dwg", true}, {&a, "cafe.dwg", false},       {&c, "plan.dwg", false},
      {&a, "Plan.DWG", true},         {&b, "caf\xC3\xA9.DWG", true},
  };
  ComposedNames names;
  for (const Ask& ask : asks) {
    EXPECT_EQ(names.held_otherwise(*ask.folder, ask.name, ""), ask.held)
        << *ask.folder << " " << ask.name;
  }
  ComposedNames moved(std::move(names));
  EXPECT_TRUE(moved.held_otherwise(b, "cafe\xCC\x81.dwg", ""));
  EXPECT_FALSE(moved.held_otherwise(c, "caf\xC3\xA9.dwg", ""));
}

}  // namespace
}  // namespace dravolint::platform
