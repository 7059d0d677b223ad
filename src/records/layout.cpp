/*
 * Compact JSON writers and readers for folder layouts and the layout store. Each one hands
 * straight to the record codec, which the RecordDef tables in the header drive.
 */
#include "records/layout.h"

#include "records/record_io.h"

namespace dravolint::records {

void layout_json(const Layout& layout, std::string& out) {
  append_compact_json(out, layout);
}

std::string layout_to_json(Layout layout) {
  return to_compact_json(layout);
}

std::string layout_store_to_json(LayoutStore store) {
  return to_compact_json(store);
}

Result<LayoutStore> layout_store_from_json_text(std::string_view text) {
  return from_json_text<LayoutStore>(text);
}

// Goes through the parsed-value reader, so its errors carry no line or column.
Result<Layout> layout_from_ai_value(json::Value value) {
  return from_json_value<Layout>(value);
}

}  // namespace dravolint::records
