// rules/builtins.h: the standards and starter templates that ship with the program.
//
// Every call builds fresh values; callers may change what they receive.
#pragma once
#include <string>
#include <vector>

#include "records/ruleset.h"

namespace dravolint::rules {

// The globs every built-in standard and template ignores, in order.
std::vector<std::string> default_ignore_list();

// "Lowercase-dashed (general)": one lower-case text field. Put back when the user
// deletes the last standard; its ignore list serves folder inference.
records::Ruleset default_ruleset();

// The five built-in standards; the first becomes active in a freshly seeded store.
std::vector<records::Ruleset> builtin_presets();

// A custom standard with separator "-", lower-case extensions and the default ignore
// list, holding `fields` and `allowed_ext`.
records::Ruleset template_ruleset(std::string name, std::vector<records::Field> fields,
                                  std::vector<std::string> allowed_ext);

// The four starter templates offered for a new standard (the list_templates command).
std::vector<records::Ruleset> list_templates();

}  // namespace dravolint::rules
