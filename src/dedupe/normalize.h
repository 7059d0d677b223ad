// dedupe/normalize.h: the name a file is grouped by, and the identity of a set of files.
//
// A stem is cut into lower-case letter-and-digit tokens, and noise at its end (copy
// counters, version marks, words like "final" or "copy") is taken off, so that
// "plan", "plan (1)" and "Plan_Final_v3_REAL_USE_THIS" all reduce to "plan".
//   auto n = dedupe::normalize_stem("Plan - Copy (2)");  // n.key "plan", n.stripped 2
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace dravolint::dedupe {

struct NormalizedStem {
  std::string key;             // the kept tokens joined by single spaces; may be empty
  std::uint64_t stripped = 0;  // noise tokens taken off the end
};

// Tokens: runs of characters that are Alphabetic or numeric (Nd, Nl, No), each character
// given its full lower-case mapping; every other character (and every invalid byte) ends a
// token. Then, while more than one token is left, the last is taken off when it is:
//   - "v" and ASCII digits (a version mark);
//   - one of dup, use, real, copy, this, final, duplicate;
//   - ASCII digits inside parentheses in the stem as written ("plan (1)", "S-201 (1)"),
//     whatever comes before them;
//   - ASCII digits standing after a space ("plan 2"), when an earlier token is two or
//     more ASCII letters.
//   Digits after "-", "_" or "." are a sheet or date number, part of the name: A-101 and
//   A-102 are different drawings.
NormalizedStem normalize_stem(std::string_view stem);

// The identity of a set of files: the path texts sorted by their bytes and joined by
// "\n". Letter case counts: on Linux Plan.dwg and plan.dwg are two files.
std::string group_key(std::vector<std::string> paths);

}  // namespace dravolint::dedupe
