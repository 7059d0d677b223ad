// platform/file_read.h: reading a whole file the program did not write itself.
//
// Whatever sits at a path may be a FIFO (a read would wait for a writer for ever), a device
// (endless bytes), a folder or a huge file. So the file is opened non-blocking, checked to be
// a regular file on the open descriptor (no window between a check and the open), and read
// up to a stated cap.
//   auto text = platform::read_regular_file(path, platform::kStoreReadCap);
//   if (!text.ok()) return Error{"couldn't read the file: " + text.error().text};
#pragma once
#include <cstddef>
#include <string>

#include "result.h"

namespace dravolint::platform {

// The cap for stores and standard files: far above any real one, far below memory.
inline constexpr std::size_t kStoreReadCap = std::size_t{64} << 20;

// The whole content of the regular file at `path` (links followed). Fails with the
// system's text (os_errno set) when it cannot be opened or read, with
// "not a regular file (a folder, device or pipe)" for anything else at the path, and with
// "the file is larger than 64 MiB" (or "… N bytes") past `cap` bytes; nothing is read past the cap.
Result<std::string> read_regular_file(const std::string& path, std::size_t cap);

}  // namespace dravolint::platform
