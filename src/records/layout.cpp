#include "records/layout.h"

namespace dravolint::records {

const char* Segment::tag() const {
  static constexpr const char* kTags[] = {"literal", "field", "ext"};
  return kTags[variant.index()];
}

}  // namespace dravolint::records
