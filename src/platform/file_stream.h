// platform/file_stream.h: reading a file the program did not write, piece by piece.
//
// What sits at a path may be a FIFO (a read would wait for a writer for ever), a device
// (endless bytes) or a folder. The file is opened non-blocking, so even a FIFO without a
// writer opens at once, and is checked to be a regular file on the open descriptor, so no
// one can swap the name between a check and the open. Reading then goes in caller-sized
// pieces: a file of any size costs only the caller's buffer.
//   auto file = platform::open_regular_file(path);
//   if (!file.ok()) return file.error();
//   while (auto got = file->read(buffer, sizeof buffer); got.ok() && *got > 0) { ... }
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>

#include "platform/fd.h"
#include "platform/fs.h"
#include "result.h"

namespace dravolint::platform {

class FileStream {
 public:
  FileStream(FileStream&&) noexcept = default;
  FileStream& operator=(FileStream&&) = delete;
  FileStream(const FileStream&) = delete;

  // Up to `size` bytes into `buffer`; 0 at the end of the file. Errors are the system's
  // text ("Input/output error (os error 5)").
  Result<std::size_t> read(char* buffer, std::size_t size);
  // The file's size when it was opened.
  std::uint64_t size() const { return size_; }

 private:
  friend Result<FileStream> open_regular_file(const std::string& path, bool follow_final_link);
  friend Result<FileStream> open_regular_file_in(const OpenFolder& folder, const std::string& name);
  static Result<FileStream> checked(Fd owned);
  FileStream(Fd fd, std::uint64_t size) : fd_(std::move(fd)), size_(size) {}
  Fd fd_;
  std::uint64_t size_;
};

// Opens the regular file at `path` for reading, following a link in its last component
// unless `follow_final_link` is false (then a link there fails with "Too many levels of
// symbolic links (os error 40)"). Anything but a regular file fails with "not a regular file
// (a folder, device or pipe)"; a failed open with the system's text.
Result<FileStream> open_regular_file(const std::string& path, bool follow_final_link = true);

// As open_regular_file for `name` in the open folder, a link there never followed.
Result<FileStream> open_regular_file_in(const OpenFolder& folder, const std::string& name);

// Whether the two files hold the very same bytes: the sizes they were opened with first,
// then both read side by side in pieces until they differ. A failed read counts as
// different: only bytes seen to agree do.
bool same_bytes(FileStream& a, FileStream& b);

}  // namespace dravolint::platform
