// fuzz-module: xref
// The DXF reader on arbitrary bytes: it must never crash, hang or read past its input, what
// it gives is valid UTF-8, and a drawing it accepts reads the same however the bytes arrive.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "text/utf8.h"
#include "xref/dxf_reader.h"

namespace {

using namespace dravolint;

void require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto whole = xref::read_dxf_xref_blocks(bytes);
  if (whole.ok()) {
    for (const xref::DxfBlock& block : *whole) {
      require(text::is_valid_utf8(block.name));
      require(text::is_valid_utf8(block.xref_path));
    }
  }
  // The same bytes handed over a few at a time, as a slow pipe or a network disk would.
  std::size_t offset = 0;
  const std::size_t step = 1 + (size % 7);
  const xref::ByteSource trickle = [&](char* buffer, std::size_t room) -> Result<std::size_t> {
    const std::size_t n = std::min({room, step, size - offset});
    std::memcpy(buffer, bytes.data() + offset, n);
    offset += n;
    return n;
  };
  auto slow = xref::read_dxf_xref_blocks(trickle);
  require(slow.ok() == whole.ok());
  if (slow.ok()) require(*slow == *whole);
  return 0;
}
