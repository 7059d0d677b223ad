#include "records/ruleset.h"

namespace dravolint::records {

const char* FieldKind::tag() const {
  static constexpr const char* kTags[] = {"text", "literal", "enum", "sequence", "revision", "regex", "date"};
  return kTags[variant.index()];
}

}  // namespace dravolint::records
