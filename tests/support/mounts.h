// support/mounts.h: real disks for tests that need one: an ext4 file system in a file on a
// loop device, or a tmpfs, mounted on a folder and unmounted again. Needs a machine that lets
// this process mount (root); a test checks mounted() and skips with the reason otherwise.
#pragma once
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

namespace dravolint::testing {

// What a shell command printed, or nothing when it failed.
inline std::optional<std::string> run_command(const std::string& command) {
  const std::string line = "PATH=\"$PATH:/usr/sbin:/sbin\" " + command + " 2>/dev/null";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(line.c_str(), "r"), ::pclose);
  if (!pipe) return std::nullopt;
  std::string out;
  char buffer[256];
  while (std::fgets(buffer, sizeof buffer, pipe.get()) != nullptr) out += buffer;
  if (::pclose(pipe.release()) != 0) return std::nullopt;
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

// A loop device holding `image`, detached again when this goes.
class LoopDevice {
 public:
  explicit LoopDevice(const std::string& image)
      : device_(run_command("losetup --find --show '" + image + "'").value_or("")) {}
  ~LoopDevice() {
    if (!device_.empty()) (void)run_command("losetup -d '" + device_ + "'");
  }
  LoopDevice(const LoopDevice&) = delete;
  LoopDevice& operator=(const LoopDevice&) = delete;
  const std::string& device() const { return device_; }

 private:
  std::string device_;
};

// `source` mounted at `at` (with mount's `options`, e.g. "-t tmpfs"), unmounted again when
// this goes (or by unmount()).
class Mount {
 public:
  Mount(const std::string& source, const std::string& at, const std::string& options = "")
      : at_(at),
        mounted_(::geteuid() == 0 &&
                 run_command("mount " + options + " '" + source + "' '" + at + "'").has_value()) {}
  ~Mount() { unmount(); }
  Mount(const Mount&) = delete;
  Mount& operator=(const Mount&) = delete;
  bool mounted() const { return mounted_; }
  bool unmount() {
    if (mounted_ && run_command("umount '" + at_ + "'")) mounted_ = false;
    return !mounted_;
  }

 private:
  std::string at_;
  bool mounted_;
};

// An SFTP share of the folder `source` at `at`: sshfs talking to the system's sftp-server
// through a pipe (no daemon, no network), unmounted again when this goes. Not mounted where
// sshfs or sftp-server is missing or this process may not mount.
class SftpShare {
 public:
  SftpShare(const std::string& source, const std::string& at) : at_(at) {
    const std::string pipe = at + ".sftp";
    if (::geteuid() != 0 || ::access("/usr/lib/openssh/sftp-server", X_OK) != 0) return;
    std::FILE* script = std::fopen(pipe.c_str(), "w");
    if (script == nullptr) return;
    std::fputs("#!/bin/sh\nexec /usr/lib/openssh/sftp-server\n", script);
    std::fclose(script);
    mounted_ = run_command("chmod +x '" + pipe + "' && sshfs -o ssh_command='" + pipe +
                           "' 'localhost:" + source + "' '" + at + "'")
                   .has_value();
  }
  ~SftpShare() {
    if (mounted_) (void)run_command("umount '" + at_ + "' || umount -l '" + at_ + "'");
  }
  SftpShare(const SftpShare&) = delete;
  SftpShare& operator=(const SftpShare&) = delete;
  bool mounted() const { return mounted_; }

 private:
  std::string at_;
  bool mounted_ = false;
};

// An ext4 file system of `megabytes` in the file `image`, made with mkfs.ext4's `options`
// (e.g. "-I 128": inodes too small to keep birth times); false when mkfs.ext4 is missing.
inline bool make_ext4_image(const std::string& image, int megabytes,
                            const std::string& options = "") {
  std::FILE* made = std::fopen(image.c_str(), "w");
  if (made == nullptr) return false;
  const bool sized = ::ftruncate(::fileno(made), static_cast<off_t>(megabytes) << 20) == 0;
  std::fclose(made);
  return sized && run_command("mkfs.ext4 -q -F " + options + " '" + image + "'").has_value();
}

}  // namespace dravolint::testing
