// records/command_args.h: the records that exist only as command arguments.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/record_def.h"
#include "records/ruleset.h"
#include "result.h"

namespace dravolint::records {

// One rename of apply_renames: the file stays in its folder.
struct RenameItem {
  std::string old_path;  // the file's current full path
  std::string new_name;  // a bare file name, no folder part

  bool operator==(const RenameItem&) const = default;
};

// One move of apply_reorg and apply_archive; the batch's root travels beside the list.
struct MoveItem {
  std::string old_path;  // the file's current full path
  std::string new_path;  // its full path after the move, inside the root
  // An archive's copy only: the file kept of its group, whose bytes the copy must still hold
  // when it moves (a copy saved over since the search is left where it is).
  std::optional<std::string> keeper = std::nullopt;

  bool operator==(const MoveItem&) const = default;
};

// The filters of the change-history search. An absent member restricts nothing; texts that
// are empty after trimming restrict nothing either (the search applies that rule).
struct SearchFilters {
  std::optional<std::string> text;  // substring of the old or the new path
  std::optional<std::int64_t> batch_id;
  std::optional<std::string> kind;    // "rename", "reorg", "archive"
  std::optional<std::string> status;  // "applied", "notapplied", "rolledback", "partial", "planned"
  std::optional<std::int64_t> from;   // batches created at or after, Unix seconds
  std::optional<std::int64_t> to;     // batches created at or before, Unix seconds

  bool operator==(const SearchFilters&) const = default;
};

// The grouping options of the duplicate search.
struct DupOptions {
  bool cross_extension = false;   // true: the extension is not part of the grouping key
  bool same_folder_only = false;  // true: only files in the same folder can be duplicates

  bool operator==(const DupOptions&) const = default;
};

template <>
struct RecordDef<RenameItem> {
  static constexpr std::string_view name = "RenameItem";
  static constexpr auto members = std::tuple{
      required("old_path", &RenameItem::old_path),
      required("new_name", &RenameItem::new_name),
  };
};

template <>
struct RecordDef<MoveItem> {
  static constexpr std::string_view name = "MoveItem";
  static constexpr auto members = std::tuple{
      required("old_path", &MoveItem::old_path),
      required("new_path", &MoveItem::new_path),
      defaulted("keeper", &MoveItem::keeper).omitted_when_absent(),
  };
};

// Optional only in the object form: the array form needs all six elements (null allowed).
template <>
struct RecordDef<SearchFilters> {
  static constexpr std::string_view name = "SearchFilters";
  static constexpr auto members = std::tuple{
      optional("text", &SearchFilters::text), optional("batch_id", &SearchFilters::batch_id),
      optional("kind", &SearchFilters::kind), optional("status", &SearchFilters::status),
      optional("from", &SearchFilters::from), optional("to", &SearchFilters::to),
  };
};

// Both members may be left off (false) but never null.
template <>
struct RecordDef<DupOptions> {
  static constexpr std::string_view name = "DupOptions";
  static constexpr auto members = std::tuple{
      defaulted("cross_extension", &DupOptions::cross_extension),
      defaulted("same_folder_only", &DupOptions::same_folder_only),
  };
};

// Each is read as a command argument by Args::record<T> (app/args.h), through the member
// table above: object and array forms are accepted; null and every other JSON type are
// refused with the record's expecting text, or "a sequence" for a list.

}  // namespace dravolint::records
