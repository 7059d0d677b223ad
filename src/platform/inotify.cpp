#include "platform/inotify.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <utility>

namespace dravolint::platform {
namespace {

constexpr std::uint32_t kFolderEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                        IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// statfs f_type values of file systems whose files other machines change.
constexpr std::uint32_t kNfs = 0x6969;
constexpr std::uint32_t kSmb = 0x517B;
constexpr std::uint32_t kCifs = 0xFF534D42;
constexpr std::uint32_t kSmb2 = 0xFE534D42;
constexpr std::uint32_t kFuse = 0x65735546;
constexpr std::uint32_t kAfs = 0x5346414F;
constexpr std::uint32_t kCeph = 0x00C36400;

}  // namespace

Result<Inotify> Inotify::open() {
  const int notify_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (notify_fd < 0 && errno == EMFILE) {
    // Either limit gives EMFILE: the user's watchers, or this process's open files.
    return Error{
        "too many folders are watched, or too many files are open (the limits "
        "fs.inotify.max_user_instances and the open-file limit); stop another watch"};
  }
  if (notify_fd < 0) return os_error(errno);
  const int wake_fd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wake_fd < 0) {
    const int err = errno;
    ::close(notify_fd);
    return os_error(err);
  }
  return Inotify(notify_fd, wake_fd);
}

Inotify::Inotify(Inotify&& other) noexcept
    : notify_fd_(std::exchange(other.notify_fd_, -1)),
      wake_fd_(std::exchange(other.wake_fd_, -1)) {}

Inotify& Inotify::operator=(Inotify&& other) noexcept {
  if (this != &other) {
    close_all();
    notify_fd_ = std::exchange(other.notify_fd_, -1);
    wake_fd_ = std::exchange(other.wake_fd_, -1);
  }
  return *this;
}

Inotify::~Inotify() {
  close_all();
}

void Inotify::close_all() noexcept {
  if (notify_fd_ >= 0) ::close(notify_fd_);
  if (wake_fd_ >= 0) ::close(wake_fd_);
  notify_fd_ = wake_fd_ = -1;
}

AddedWatch Inotify::add_folder(const std::string& path, FinalLink final_link, FolderEvents events) {
  std::uint32_t mask =
      events == FolderEvents::every_change ? kFolderEvents : IN_CREATE | IN_MOVED_TO | IN_ONLYDIR;
  if (final_link == FinalLink::refuse) mask |= IN_DONT_FOLLOW;
  const int wd = ::inotify_add_watch(notify_fd_, path.c_str(), mask);
  if (wd >= 0) return wd;
  if (errno == ENOSPC) return WatchLimitReached{};
  return os_error(errno);
}

void Inotify::remove(int wd) {
  ::inotify_rm_watch(notify_fd_, wd);
}

Inotify::Ready Inotify::wait(int timeout_ms) {
  pollfd fds[2] = {{notify_fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
  Ready ready;
  if (::poll(fds, 2, timeout_ms) <= 0) return ready;
  ready.records = (fds[0].revents & POLLIN) != 0;
  if ((fds[1].revents & POLLIN) != 0) {
    std::uint64_t count = 0;
    // Non-blocking: a second waiter's read cannot hang here; the count itself is unused.
    [[maybe_unused]] const ssize_t n = ::read(wake_fd_, &count, sizeof count);
    ready.woken = true;
  }
  return ready;
}

Result<std::size_t> Inotify::read_available(std::vector<char>& out, std::size_t max_bytes) {
  // Big enough for any one record (a header and a NAME_MAX name), so a read never fails
  // with EINVAL for want of room.
  // Read on the stack and appended as read: a batch asks after every file it moves, and
  // mostly a record or none is waiting.
  constexpr std::size_t kChunk = 64 * 1024;
  alignas(inotify_event) char chunk[kChunk];
  std::size_t total = 0;
  while (total < max_bytes) {
    const ssize_t n = ::read(notify_fd_, chunk, kChunk);
    if (n <= 0) {
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno != EAGAIN) return os_error(errno);
      break;
    }
    out.insert(out.end(), chunk, chunk + n);
    total += static_cast<std::size_t>(n);
    // A read hands over every whole record queued, as many as fit: one that left room for the
    // largest record emptied the queue, and asking again would only answer EAGAIN.
    if (static_cast<std::size_t>(n) + sizeof(inotify_event) + NAME_MAX + 1 <= kChunk) break;
  }
  return total;
}

void Inotify::wake() {
  const std::uint64_t one = 1;
  // A full counter (never in practice) means a wake-up is pending anyway.
  [[maybe_unused]] const ssize_t n = ::write(wake_fd_, &one, sizeof one);
}

EntryKind entry_kind(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return EntryKind::absent;
  return S_ISDIR(st.st_mode) ? EntryKind::folder : EntryKind::other;
}

bool changes_can_bypass_inotify(const std::string& path) {
  struct statfs info {};
  if (::statfs(path.c_str(), &info) != 0) return false;
  // f_type is a signed long; the magic numbers are 32-bit values.
  switch (static_cast<std::uint32_t>(info.f_type)) {
    case kNfs:
    case kSmb:
    case kCifs:
    case kSmb2:
    case kFuse:
    case kAfs:
    case kCeph:
      return true;
    default:
      return false;
  }
}

}  // namespace dravolint::platform
