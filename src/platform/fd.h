// platform/fd.h: the one owner of a file descriptor.
//
// An int handle does not fit unique_ptr, so a tiny class: the destructor is the only place a
// descriptor is closed, except close_now() where close()'s own failure matters (NFS reports
// write errors there).
//   platform::Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
//   if (!fd.valid()) return platform::os_error(errno);
#pragma once
#include <unistd.h>

#include <utility>

namespace dravolint::platform {

class Fd {
 public:
  explicit Fd(int fd = -1) noexcept : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const noexcept { return fd_; }
  bool valid() const noexcept { return fd_ >= 0; }
  // Closes now and returns close()'s result; the descriptor is gone either way.
  int close_now() noexcept { return ::close(std::exchange(fd_, -1)); }

 private:
  int fd_;
};

}  // namespace dravolint::platform
