// repath/generate.h: the repath job: scan the hosts, plan in one mode, write both texts.
#pragma once
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "records/xref.h"
#include "result.h"
#include "rules/compiled_ruleset.h"
#include "xref/hosts.h"

namespace dravolint::repath {

struct RepathMode {
  enum class Kind { batch, repair, normalize } kind = Kind::repair;
  std::int64_t batch_id = 0;  // batch mode only
};

// Errors: "Folder not found: {}" or "Not a folder: {}", "Change-log batch #{} was not found.",
// "Batch #{} was recorded for a different folder ({}) — pick a batch from this folder, or use
// Repair mode.", or the journal's own text. A batch recorded for the folder or for a folder inside
// it is accepted (a rename batch's root is the folder of its first file).
Result<records::RepathResult> generate_repath_script(
    const std::string& root, const rules::CompiledRuleset& ruleset, const RepathMode& mode,
    const std::string& changelog_path, const std::optional<std::string>& dwgread_setting,
    const std::string& generated_at,
    std::chrono::milliseconds dwg_limit = xref::kDwgConversionLimit);

}  // namespace dravolint::repath
