// The one join: separators only between items, empty items kept in their place.
#include "text/join.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace dravolint::text {
namespace {

TEST(Join, PutsTheSeparatorBetweenEachTwoItems) {
  const struct {
    std::vector<std::string> items;
    std::string_view separator;
    std::string joined;
  } cases[] = {
      {{}, ", ", ""},
      {{"A"}, ", ", "A"},
      {{"A", "B", "C"}, ", ", "A, B, C"},
      {{"", "a", ""}, "/", "/a/"},
      {{"x", "y"}, "", "xy"},
      {{"C:", "Jobs"}, "\\", "C:\\Jobs"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(join(c.items, c.separator), c.joined) << c.joined;
    const std::vector<std::string_view> views(c.items.begin(), c.items.end());
    EXPECT_EQ(join(views, c.separator), c.joined) << c.joined;
  }
}

}  // namespace
}  // namespace dravolint::text
