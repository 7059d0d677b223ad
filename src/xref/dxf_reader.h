// xref/dxf_reader.h: reading the external-reference blocks of a DXF drawing, and nothing
// else.
//
// A drawing is read as a stream through a fixed buffer, never loaded whole: an untrusted
// file of any size costs the same little memory. Of the block definitions only the external
// references (flags bit 4) are kept; every other block is dropped as soon as its flags are
// known, so a drawing of millions of ordinary blocks costs no more than one without. Three forms
// are told apart by their first bytes: text DXF (LF or CRLF, an optional UTF-8 byte-order mark),
// binary DXF (one-byte group codes before R13 with 255 escaping a two-byte code, two-byte codes
// from R13 on, each value typed by its code's range) and DXB, which holds geometry only and so has
// no block definitions.
//
// Only the header variable $ACADVER and the BLOCKS section are looked at; reading stops
// after the BLOCKS section's ENDSEC. Of each BLOCK only its own group codes 2, 70 and 1 are
// taken, up to its next code 0 (an ATTDEF inside the block reuses code 1 for its default
// text). Strings are Windows-1252 until $ACADVER names AC1021 (R2007) or later, then UTF-8;
// before AC1021 the \U+XXXX escapes are decoded. The result is always valid UTF-8.
//
// A file that ends before the BLOCKS section's ENDSEC (or, in a drawing without BLOCKS,
// before its EOF marker), a line longer than the cap, an unknown binary group code, a group
// code line that is not a number, or a reference block whose name or saved path decodes to
// more than kXrefTextCap bytes is refused: the whole drawing is unreadable, and no
// half-read list of blocks and no cut text is ever returned.
//   auto blocks = xref::read_dxf_xref_blocks(bytes);
//   if (blocks.ok()) for (const DxfBlock& b : *blocks) { ... }
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "result.h"

namespace dravolint::xref {

struct DxfBlock {
  std::string name;        // group code 2, decoded to UTF-8
  std::int32_t flags = 0;  // group code 70; bit 4 marks an external reference
  std::string xref_path;   // group code 1 as saved, decoded to UTF-8; empty when absent

  bool operator==(const DxfBlock&) const = default;
};

// Fills up to `size` bytes at `buffer` and returns how many; 0 only at the end.
using ByteSource = std::function<Result<std::size_t>(char* buffer, std::size_t size)>;

// The longest text line or binary string accepted.
inline constexpr std::size_t kDxfLineCap = std::size_t{256} << 10;
// The longest name or saved path of a reference kept, in bytes of UTF-8, from a DXF drawing
// and from dwgread's export alike: no drawing program writes a longer path, and a host's
// references reach every answer about it, where each is written more than once.
inline constexpr std::size_t kXrefTextCap = std::size_t{64} << 10;

// The block definitions of the drawing whose flags have bit 4 set (external references and
// overlays), in file order.
Result<std::vector<DxfBlock>> read_dxf_xref_blocks(const ByteSource& source);
Result<std::vector<DxfBlock>> read_dxf_xref_blocks(std::string_view bytes);

// A saved DXF string as UTF-8: Windows-1252 with \U+XXXX escapes decoded, or, for a
// drawing of AC1021 or later, UTF-8 with each bad byte replaced by U+FFFD.
std::string decode_dxf_string(std::string_view raw, bool utf8);

}  // namespace dravolint::xref
