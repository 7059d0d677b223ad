// records/reorg.h: the plan of a reorganisation or archive move, and the live layout preview.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace dravolint::records {

// One planned file move. Rows that stay in place are listed too, with moves false.
struct PlannedMove {
  std::string old_path;
  std::string new_path;  // root, destination folder, file name
  std::string rel_old;   // current folder relative to the root; "(root)" directly in it
  std::string rel_new;   // destination folder relative to the root
  std::string file_name;
  bool moves = false;
  bool collision = false;      // only for moving rows
  bool path_too_long = false;  // only for moving rows: over 259 UTF-16 code units

  bool operator==(const PlannedMove&) const = default;
};

// The answer of plan_reorg and plan_archive_duplicates.
struct ReorgPlan {
  std::string root;
  std::uint64_t total = 0;  // rows in plans
  std::vector<PlannedMove> plans;

  bool operator==(const ReorgPlan&) const = default;
};

// One row of the preview_layout answer.
struct LayoutPreviewRow {
  std::string name;     // the sample name exactly as the page sent it
  std::string subpath;  // destination folder relative to the organised folder

  bool operator==(const LayoutPreviewRow&) const = default;
};

}  // namespace dravolint::records
