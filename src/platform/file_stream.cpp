#include "platform/file_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/fs.h"

namespace dravolint::platform {

Result<std::size_t> FileStream::read(char* buffer, std::size_t size) {
  for (;;) {
    const ssize_t got = ::read(fd_.get(), buffer, size);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) return os_error(errno);
  }
}

Result<FileStream> open_regular_file(const std::string& path, bool follow_final_link) {
  if (path.find('\0') != std::string::npos) return os_error(EINVAL);
  const int flags =
      O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (follow_final_link ? 0 : O_NOFOLLOW);
  Fd owned(::open(path.c_str(), flags));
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

}  // namespace dravolint::platform
