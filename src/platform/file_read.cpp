#include "platform/file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/fd.h"
#include "platform/fs.h"

namespace dravolint::platform {

Result<std::string> read_regular_file(const std::string& path, std::size_t cap) {
  // O_NONBLOCK only matters for the open itself: a FIFO without a writer opens at once
  // instead of waiting, and is then refused below.
  Fd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd.valid()) return os_error(errno);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return os_error(errno);
  if (!S_ISREG(st.st_mode)) return Error{"not a regular file (a folder, device or pipe)"};
  auto too_large = [cap] {
    const bool whole_mib = cap >= (std::size_t{1} << 20) && cap % (std::size_t{1} << 20) == 0;
    return Error{"the file is larger than " +
                 (whole_mib ? std::to_string(cap >> 20) + " MiB" : std::to_string(cap) + " bytes")};
  };
  if (static_cast<std::uint64_t>(st.st_size) > cap) return too_large();
  // A regular file never blocks; clearing the flag keeps reads plain on odd file systems.
  ::fcntl(fd.get(), F_SETFL, ::fcntl(fd.get(), F_GETFL) & ~O_NONBLOCK);

  std::string text;
  text.reserve(static_cast<std::size_t>(st.st_size));
  char buffer[64 * 1024];
  for (;;) {
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      return os_error(errno);
    }
    if (got == 0) break;
    // The file may grow while it is read; the cap holds all the same.
    if (text.size() + static_cast<std::size_t>(got) > cap) return too_large();
    text.append(buffer, static_cast<std::size_t>(got));
  }
  return text;
}

}  // namespace dravolint::platform
