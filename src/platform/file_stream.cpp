#include "platform/file_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>

#include "platform/fs.h"

namespace dravolint::platform {

Result<std::size_t> FileStream::read(char* buffer, std::size_t size) {
  for (;;) {
    const ssize_t got = ::read(fd_.get(), buffer, size);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) return os_error(errno);
  }
}

Result<FileStream> FileStream::checked(Fd owned) {
  if (!owned.valid()) return os_error(errno);
  const int fd = owned.get();
  FileStream stream(std::move(owned), 0);
  struct stat st {};
  if (::fstat(fd, &st) != 0) return os_error(errno);
  if (!S_ISREG(st.st_mode)) return Error{"not a regular file (a folder, device or pipe)"};
  // A regular file never blocks; clearing the flag keeps reads plain on odd file systems.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  stream.size_ = static_cast<std::uint64_t>(st.st_size);
  return stream;
}

Result<FileStream> open_regular_file(const std::string& path, bool follow_final_link) {
  if (path.find('\0') != std::string::npos) return os_error(EINVAL);
  const int flags =
      O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (follow_final_link ? 0 : O_NOFOLLOW);
  return FileStream::checked(Fd(::open(path.c_str(), flags)));
}

Result<FileStream> open_regular_file_in(const OpenFolder& folder, const std::string& name) {
  if (name.find('\0') != std::string::npos) return os_error(EINVAL);
  return FileStream::checked(Fd(::openat(
      folder.fd.get(), name.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW)));
}

namespace {

constexpr std::size_t kComparePiece = std::size_t{64} << 10;

// Up to `size` bytes of `file` into `buffer`, fewer only at its end; nothing on a failed read.
std::optional<std::size_t> read_piece(FileStream& file, char* buffer, std::size_t size) {
  std::size_t have = 0;
  while (have < size) {
    auto got = file.read(buffer + have, size - have);
    if (!got.ok()) return std::nullopt;
    if (got.value() == 0) break;
    have += got.value();
  }
  return have;
}

}  // namespace

bool same_bytes(FileStream& a, FileStream& b) {
  if (a.size() != b.size()) return false;
  const auto pieces = std::make_unique<char[]>(2 * kComparePiece);
  char* piece_a = pieces.get();
  char* piece_b = pieces.get() + kComparePiece;
  for (;;) {
    const std::optional<std::size_t> got_a = read_piece(a, piece_a, kComparePiece);
    const std::optional<std::size_t> got_b = read_piece(b, piece_b, kComparePiece);
    if (!got_a || !got_b || *got_a != *got_b) return false;
    if (*got_a == 0) return true;
    if (std::memcmp(piece_a, piece_b, *got_a) != 0) return false;
  }
}

}  // namespace dravolint::platform
