// rules/name_check.h: the standard tester: what a standard makes of one sample name the user
// typed, before any folder is scanned.
//   auto check = rules::check_sample_name("  A 101.DWG ", standard);
//   if (check.ok()) show(check->status, check->new_name, check->reason, check->cleaned);
#pragma once
#include <string_view>

#include "records/audit.h"
#include "records/ruleset.h"
#include "result.h"

namespace dravolint::rules {

// The typed name, trimmed of white space at both ends, against `ruleset`: "ignored" when an
// ignore pattern matches it (a scan would skip the file), else the verdict ("compliant",
// "fix" with the proposed name, "review") with what the clean-up rules alone make of it.
// Fails with "type a sample file name to test" when nothing is left after trimming, else
// with the standard's compile error. Pure: touches no file.
Result<records::NameCheck> check_sample_name(std::string_view typed,
                                             const records::Ruleset& ruleset);

}  // namespace dravolint::rules
