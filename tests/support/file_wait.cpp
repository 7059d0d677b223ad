/*
 * Waits for a file's text to satisfy a predicate by rereading the whole file whenever inotify
 * reports a change in its folder. It returns the last text read once the predicate holds, the
 * deadline passes, poll times out or fails, or no inotify descriptor could be made.
 */
#include "support/file_wait.h"

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include "support/temp_dir.h"

namespace dravolint::testing {

std::string wait_for_file(const std::string& path,
                          const std::function<bool(const std::string& text)>& done,
                          std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  const std::string folder = path.substr(0, path.rfind('/'));
  const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  // The watch is in place before the first read, so no write can fall between the two.
  if (fd >= 0) {
    (void)::inotify_add_watch(fd, folder.c_str(),
                              IN_MODIFY | IN_CLOSE_WRITE | IN_CREATE | IN_MOVED_TO);
  }
  std::string text = read_file(path);
  while (!done(text)) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || fd < 0) break;
    pollfd changed{fd, POLLIN, 0};
    if (::poll(&changed, 1, static_cast<int>(left.count())) <= 0) break;
    char events[4096];
    // Drains every queued notice so that one reread covers a whole burst of changes; the
    // nonblocking descriptor makes read fail once the queue is empty, which ends the loop.
    while (::read(fd, events, sizeof events) > 0) {
    }
    text = read_file(path);
  }
  if (fd >= 0) ::close(fd);
  return text;
}

}  // namespace dravolint::testing
