// support/read_only_folder.h: a folder the system refuses to write in, for as long as the
// object lives.
#pragma once
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace dravolint::testing {

// Immutable for root, whom permissions do not stop, and without write permission for anyone
// else.
class ReadOnlyFolder {
 public:
  explicit ReadOnlyFolder(const std::string& path) : path_(path) { set(true); }
  ~ReadOnlyFolder() { set(false); }
  ReadOnlyFolder(const ReadOnlyFolder&) = delete;
  ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

 private:
  void set(bool on) {
    if (::geteuid() != 0) {
      ::chmod(path_.c_str(), on ? 0555 : 0755);
      return;
    }
    const int fd = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    int flags = 0;
    ASSERT_EQ(::ioctl(fd, FS_IOC_GETFLAGS, &flags), 0);
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    EXPECT_EQ(::ioctl(fd, FS_IOC_SETFLAGS, &flags), 0);
    ::close(fd);
  }
  std::string path_;
};

// Append-only (chattr +a) for as long as the object lives, where the file system keeps the
// flag and this process may set it (root): entries may be added there, but none renamed or
// removed, and every access check still passes. supported() says whether it took.
class AppendOnlyFolder {
 public:
  explicit AppendOnlyFolder(const std::string& path) : path_(path) { supported_ = set(true); }
  ~AppendOnlyFolder() {
    if (supported_) set(false);
  }
  AppendOnlyFolder(const AppendOnlyFolder&) = delete;
  AppendOnlyFolder& operator=(const AppendOnlyFolder&) = delete;
  bool supported() const { return supported_; }

 private:
  bool set(bool on) {
    const int fd = ::open(path_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? (flags | FS_APPEND_FL) : (flags & ~FS_APPEND_FL);
    done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return done;
  }
  std::string path_;
  bool supported_ = false;
};

// A file the system lets nobody rename, move or change, for as long as the object lives:
// immutable, which only root may set (`held()` is false for anyone else).
class ImmutableFile {
 public:
  explicit ImmutableFile(const std::string& path) : path_(path) { held_ = set(true); }
  ~ImmutableFile() {
    if (held_) set(false);
  }
  ImmutableFile(const ImmutableFile&) = delete;
  ImmutableFile& operator=(const ImmutableFile&) = delete;
  bool held() const { return held_; }

 private:
  bool set(bool on) {
    if (::geteuid() != 0) return false;
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return done;
  }
  std::string path_;
  bool held_ = false;
};

// A file the system holds by `flag` (FS_IMMUTABLE_FL, chattr +i, or FS_APPEND_FL, chattr
// +a) for as long as the object lives: nobody, root included, may rename or move it. Only root
// may set either, on a file system that keeps them: `held()` says whether it took.
class SystemHeldFile {
 public:
  SystemHeldFile(const std::string& path, int flag) : path_(path), flag_(flag) {
    held_ = set(true);
  }
  ~SystemHeldFile() {
    if (held_) set(false);
  }
  SystemHeldFile(const SystemHeldFile&) = delete;
  SystemHeldFile& operator=(const SystemHeldFile&) = delete;
  bool held() const { return held_; }

 private:
  bool set(bool on) {
    if (::geteuid() != 0) return false;
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? (flags | flag_) : (flags & ~flag_);
    done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return done;
  }
  std::string path_;
  int flag_;
  bool held_ = false;
};

}  // namespace dravolint::testing
