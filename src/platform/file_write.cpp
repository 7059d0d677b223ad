#include "platform/file_write.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <random>

#include "platform/fs.h"
#include "platform/path_text.h"

namespace dravolint::platform {

namespace {

// Closes on every way out; the write path below has many.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) noexcept : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const noexcept { return fd_; }
  // Closes now and reports close()'s own failure (NFS reports write errors here).
  int close_now() noexcept {
    const int result = ::close(fd_);
    fd_ = -1;
    return result;
  }

 private:
  int fd_;
};

// A short name of fixed size in the target's folder: ".dv-" and 12 hex digits. Built from
// the folder, never from the target's own name, so any name that fits the file system fits
// here too (a name of 250 bytes plus a suffix would not).
std::string temporary_name(const std::string& path) {
  thread_local std::mt19937_64 random{std::random_device{}() ^
                                      static_cast<std::uint64_t>(::getpid()) << 32};
  static constexpr char kHex[] = "0123456789abcdef";
  std::string name = ".dv-";
  std::uint64_t bits = random();
  for (int i = 0; i < 12; ++i, bits >>= 4) name += kHex[bits & 0xF];
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? name : path.substr(0, slash + 1) + name;
}

Status write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return os_error(errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return Ok{};
}

}  // namespace

Status replace_file(const std::string& path, std::string_view bytes, mode_t mode) {
  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temp = temporary_name(path);
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd < 0 && errno != EEXIST) return os_error(errno);
  }
  if (fd < 0) return os_error(EEXIST);
  FileDescriptor file(fd);

  auto fail = [&temp](int err) -> Status {
    ::unlink(temp.c_str());
    return os_error(err);
  };
  if (auto written = write_all(file.get(), bytes); !written.ok()) {
    ::unlink(temp.c_str());
    return written.error();
  }
  if (::fsync(file.get()) != 0) return fail(errno);
  if (file.close_now() != 0) return fail(errno);
  if (::rename(temp.c_str(), path.c_str()) != 0) return fail(errno);

  // The rename is durable only once the folder itself is on disk.
  const std::string parent = parent_folder(path).value_or(".");
  const int folder = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folder >= 0) {
    FileDescriptor folder_fd(folder);
    ::fsync(folder_fd.get());
  }
  return Ok{};
}

}  // namespace dravolint::platform
