// platform/large_buffer.h: a hint for a large buffer that is about to be filled.
//
// Memory is given to a process one 4 KB page at a time, each on the first write, and in a
// virtual machine every such fault is dear: filling a 70 MB answer took 17,000 of them.
// Where the kernel allows it (transparent huge pages on "madvise" or "always"), the
// 2 MB-aligned part of the buffer is taken in 2 MB pages instead. Only an optimisation:
// nothing changes if the kernel ignores it, and pages never written still cost nothing.
//   std::string out;
//   out.reserve(n);
//   platform::advise_huge_pages(out.data(), out.capacity());
#pragma once
#include <cstddef>

namespace dravolint::platform {

void advise_huge_pages(const void* data, std::size_t size);

}  // namespace dravolint::platform
