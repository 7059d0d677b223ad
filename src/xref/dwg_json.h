// xref/dwg_json.h: the external-reference block headers in dwgread's JSON export.
//
// dwgread lists every object of a drawing, so its export of a large DWG runs to hundreds of
// megabytes, nearly all of it entities we never look at. The export is checked to be one
// JSON value as it streams through a fixed buffer, and only the few members that make a
// reference are kept: of the top-level object's member "OBJECTS" (an array; a later member
// of that name replaces an earlier one, whatever it holds), the elements that are objects
// whose "object" is the string "BLOCK_HEADER" and whose "blkisxref" is the integer 1 (not
// 1.0, not true), with their "name" and "xref_pname" when those are strings (else empty).
// A member given twice counts as its last value. Memory stays flat in the size of the
// export: nothing else is stored, nesting is limited and a kept text is capped.
//
// Invalid UTF-8 inside a string becomes U+FFFD; outside strings it is a syntax error, as is
// anything after the value but white space. An optional byte-order mark may lead.
//   auto headers = xref::read_dwg_json_xrefs(source);
//   if (headers.ok()) for (const DwgXrefHeader& h : *headers) { ... }
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "result.h"
#include "xref/dxf_reader.h"

namespace dravolint::xref {

struct DwgXrefHeader {
  std::string name;        // "name", UTF-8; empty when absent or not a string
  std::string xref_pname;  // "xref_pname", UTF-8; empty when absent or not a string

  bool operator==(const DwgXrefHeader&) const = default;
};

// Arrays and objects nested deeper than this refuse the export.
inline constexpr std::size_t kDwgJsonDepthLimit = 256;
// The longest "name" or "xref_pname" kept, in bytes: a reference block whose text is longer
// refuses the export rather than be cut (such a text is no path any drawing program writes).
inline constexpr std::size_t kDwgJsonTextCap = kXrefTextCap;

// The reference block headers of one export, in the order of the array, or why the export
// is not JSON.
Result<std::vector<DwgXrefHeader>> read_dwg_json_xrefs(const ByteSource& source);

}  // namespace dravolint::xref
