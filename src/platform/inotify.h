// platform/inotify.h: the kernel's change notifications for folders, and a way to wake the
// thread that waits for them.
//
// One Inotify is one inotify instance with an eventfd beside it. The owning thread waits on
// both; any other thread may call wake() to make that wait return at once (to stop, or to
// ask for a drain). Closing the instance drops every watch it holds, so a start that fails
// half-way leaves nothing watched.
//   auto notes = platform::Inotify::open();
//   auto wd = notes->add_folder("/data/job-42", platform::FinalLink::follow);
//   notes->wait(150); notes->read_available(buffer);
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "platform/fs.h"
#include "result.h"

namespace dravolint::platform {

// add_folder's answer when the per-user limit on watches (fs.inotify.max_user_watches) is
// reached: told apart because the user can raise it.
struct WatchLimitReached {};
// A watch descriptor, the limit, or the system's error text.
using AddedWatch = std::variant<int, WatchLimitReached, Error>;

// What a watch of a folder is told of: every change of its entries and of the folder itself,
// or only names arriving in it (made, or moved in), for a caller that keeps a list of certain
// names and is told of nothing it would not read.
enum class FolderEvents { every_change, names_arriving };

class Inotify {
 public:
  // Opens the instance and its wake-up eventfd, both non-blocking and close-on-exec. Running
  // out of instances or of file descriptors is said in plain words.
  static Result<Inotify> open();
  Inotify(Inotify&& other) noexcept;
  Inotify& operator=(Inotify&& other) noexcept;
  Inotify(const Inotify&) = delete;
  Inotify& operator=(const Inotify&) = delete;
  ~Inotify();

  // Watches the folder `path` for entries created, deleted and moved in or out, and for the
  // folder itself being deleted or moved (FolderEvents::names_arriving: for entries created
  // and moved in alone; IN_IGNORED still tells of the folder gone). Only a folder is watched
  // (IN_ONLYDIR); with FinalLink::refuse a link in the last component is not followed
  // (IN_DONT_FOLLOW). Adding a folder already watched returns its existing descriptor, now
  // told of `events`.
  AddedWatch add_folder(const std::string& path, FinalLink final_link,
                        FolderEvents events = FolderEvents::every_change);
  // Drops one watch; the kernel then queues IN_IGNORED for it. A descriptor already gone is
  // no error.
  void remove(int wd);

  struct Ready {
    bool records = false;  // notification records are waiting
    bool woken = false;    // wake() was called since the last wait
  };
  // Waits up to `timeout_ms` (negative: without limit) for records or a wake-up; clears the
  // wake-up. Returns neither on time-out or a signal.
  Ready wait(int timeout_ms);
  // Appends whole records to `out` without blocking, until none are left or about
  // `max_bytes` were read. Returns the bytes read (0 when nothing was queued).
  Result<std::size_t> read_available(std::vector<char>& out, std::size_t max_bytes);
  // Makes the current or next wait() return; safe from any thread.
  void wake();

 private:
  Inotify(int notify_fd, int wake_fd) : notify_fd_(notify_fd), wake_fd_(wake_fd) {}
  void close_all() noexcept;
  int notify_fd_ = -1;
  int wake_fd_ = -1;
};

// What an entry holds now, judged without following a link: a link to a folder is `other`,
// like a file, a FIFO, a socket or a device.
enum class EntryKind { absent, folder, other };
EntryKind entry_kind(const std::string& path);

// True when changes made by other computers can reach files under `path` without the
// kernel telling inotify: NFS, SMB/CIFS and FUSE file systems (judged by statfs).
bool changes_can_bypass_inotify(const std::string& path);

}  // namespace dravolint::platform
