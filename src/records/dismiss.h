// records/dismiss.h: the duplicate groups the user has hidden (dismissed-dupes.json).
#pragma once
#include <string>
#include <string_view>
#include <vector>

#include "records/record_def.h"
#include "result.h"

namespace dravolint::records {

// One hidden group. The reader accepts any number of members; the command that hides a
// group is the one that insists on two or more.
struct DismissedGroup {
  std::string root;                  // the searched folder, exactly as the page sent it
  std::vector<std::string> members;  // full paths, in the order the page sent them

  bool operator==(const DismissedGroup&) const = default;
};

struct DismissStore {
  std::vector<DismissedGroup> dismissed;  // oldest first; empty when the key is missing

  bool operator==(const DismissStore&) const = default;
};

template <>
struct RecordDef<DismissedGroup> {
  static constexpr std::string_view name = "DismissedGroup";
  static constexpr auto members = std::tuple{
      required("root", &DismissedGroup::root),
      required("members", &DismissedGroup::members),
  };
};

// A missing `dismissed` is an empty list; null is refused like any list member.
template <>
struct RecordDef<DismissStore> {
  static constexpr std::string_view name = "DismissStore";
  static constexpr auto members = std::tuple{defaulted("dismissed", &DismissStore::dismissed)};
};

// The whole text of dismissed-dupes.json -> the store, or the reader's message with its
// position. The dismiss store treats a failure as "no hidden groups".
Result<DismissStore> dismiss_store_from_json_text(std::string_view text);
Result<DismissedGroup> dismissed_group_from_json_text(std::string_view text);
Result<DismissedGroup> dismissed_group_from_json_value(const json::Value& value);
// The text of dismissed-dupes.json: the indented form, no line feed at the end.
std::string dismiss_store_to_indented_json(const DismissStore& store);

}  // namespace dravolint::records
