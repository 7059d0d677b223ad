// records/reorg.h: the plan of a reorganisation or archive move, and the live layout preview.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/record_def.h"
#include "result.h"

namespace dravolint::records {

// One planned file move. Rows that stay in place are listed too, with moves false.
struct PlannedMove {
  std::string old_path;
  std::string new_path;  // root, destination folder, file name
  std::string rel_old;   // current folder relative to the root; "(root)" directly in it
  std::string rel_new;   // destination folder relative to the root
  std::string file_name;
  bool moves = false;
  bool collision = false;      // only for moving rows: the move is blocked (`reason` says why)
  bool path_too_long = false;  // only for moving rows: over 259 UTF-16 code units
  // Why a moving row is blocked, as one keyword the page puts in words; empty when it is not.
  // "invalid name" (Windows cannot open a name on the target path), "hidden name" (a name on
  // the target path begins with "." and no scan would see the file again), "link target" (a
  // link whose relative target would reach another file, or none, from its new folder),
  // "changed" (an archived copy no longer holds its keeper's bytes), "name taken" (something
  // is already there), "folder twin" (a folder of the target would stand beside one spelt the
  // same in another letter form), "same target" (several rows of the plan want the path), or
  // what the apply would refuse: "in use" (a CAD lock is beside the drawing) or "read-only"
  // (the file, its folder or the folder it goes to cannot be changed).
  std::string reason = {};
  // "breaks link" only: the links (full paths) that would lead nowhere once the file moves.
  std::optional<std::vector<std::string>> links = std::nullopt;

  bool operator==(const PlannedMove&) const = default;
};

// The answer of plan_reorg and plan_archive_duplicates.
struct ReorgPlan {
  std::string root;
  std::uint64_t total = 0;  // rows in plans
  std::vector<PlannedMove> plans;
  // Folders the reorganisation's walk could not list (their files are in no row), as the
  // audit scan counts them; left out of the JSON while 0.
  std::uint64_t unreadable = 0;

  bool operator==(const ReorgPlan&) const = default;
};

// One row of the preview_layout answer.
struct LayoutPreviewRow {
  std::string name;     // the sample name exactly as the page sent it
  std::string subpath;  // destination folder relative to the organised folder

  bool operator==(const LayoutPreviewRow&) const = default;
};

template <>
struct RecordDef<PlannedMove> {
  static constexpr std::string_view name = "PlannedMove";
  static constexpr auto members = std::tuple{
      required("old_path", &PlannedMove::old_path),
      required("new_path", &PlannedMove::new_path),
      required("rel_old", &PlannedMove::rel_old),
      required("rel_new", &PlannedMove::rel_new),
      required("file_name", &PlannedMove::file_name),
      required("moves", &PlannedMove::moves),
      required("collision", &PlannedMove::collision),
      required("path_too_long", &PlannedMove::path_too_long),
      defaulted("reason", &PlannedMove::reason).omitted_when_absent(),
      optional("links", &PlannedMove::links).omitted_when_absent(),
  };
};

template <>
struct RecordDef<ReorgPlan> {
  static constexpr std::string_view name = "ReorgPlan";
  static constexpr auto members = std::tuple{
      required("root", &ReorgPlan::root),
      required("total", &ReorgPlan::total),
      required("plans", &ReorgPlan::plans),
      defaulted("unreadable", &ReorgPlan::unreadable).omitted_when_absent(),
  };
};

template <>
struct RecordDef<LayoutPreviewRow> {
  static constexpr std::string_view name = "LayoutPreviewRow";
  static constexpr auto members = std::tuple{
      required("name", &LayoutPreviewRow::name),
      required("subpath", &LayoutPreviewRow::subpath),
  };
};

// One planned move as a compact object.
std::string serialize_move_plan_row(const PlannedMove& move);
// The answer of plan_reorg and plan_archive_duplicates.
std::string reorg_plan_to_json(const ReorgPlan& plan);
// The answer of preview_layout: a JSON array of rows in list order, "[]" when empty.
std::string layout_preview_to_json(const std::vector<LayoutPreviewRow>& rows);
// Appends that array to `out`.
void layout_preview_rows_json(std::string& out, const std::vector<LayoutPreviewRow>& rows);

}  // namespace dravolint::records
