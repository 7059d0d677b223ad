// rules/name_verdict.h: what evaluating one file name against a standard decided.
#pragma once
#include <string>
#include <string_view>

namespace dravolint::rules {

// Compliant: nothing to do (also when the standard does not apply to the file).
// Fix: `proposed` is the complete compliant name, extension included, and always
// differs from the name evaluated; `reason` says what was changed.
// Review: a person must rename the file; `reason` says why.
struct NameVerdict {
  enum class Kind { Compliant, Fix, Review };

  Kind kind = Kind::Compliant;
  std::string proposed;  // Fix only; empty otherwise
  std::string reason;    // Fix and Review; empty for Compliant

  static NameVerdict compliant() { return {}; }
  static NameVerdict fix(std::string proposed, std::string reason) {
    return {Kind::Fix, std::move(proposed), std::move(reason)};
  }
  static NameVerdict review(std::string reason) { return {Kind::Review, {}, std::move(reason)}; }

  bool is_compliant() const { return kind == Kind::Compliant; }
  bool is_fix() const { return kind == Kind::Fix; }
  bool is_review() const { return kind == Kind::Review; }

  bool operator==(const NameVerdict&) const = default;
};

// The status word shown and stored for a verdict: "compliant", "fix" or "review".
std::string_view status_word(const NameVerdict& verdict);

}  // namespace dravolint::rules
