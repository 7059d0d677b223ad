/*
 * Registers InferResult with the record serializer, with its four members all required, so that
 * infer_result_to_json can render it through to_compact_json.
 */
#include "infer/infer_result.h"

#include "records/record_io.h"

namespace dravolint::records {

template <>
struct RecordDef<infer::InferResult> {
  static constexpr std::string_view name = "InferResult";
  static constexpr auto members = std::tuple{
      required("ruleset", &infer::InferResult::ruleset),
      required("summary", &infer::InferResult::summary),
      required("sampled", &infer::InferResult::sampled),
      required("matched", &infer::InferResult::matched),
  };
};

}  // namespace dravolint::records

namespace dravolint::infer {

std::string infer_result_to_json(const InferResult& result) {
  return records::to_compact_json(result);
}

}  // namespace dravolint::infer
