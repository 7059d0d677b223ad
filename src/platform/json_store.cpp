#include "platform/json_store.h"

#include <cerrno>

#include "platform/file_read.h"
#include "platform/file_write.h"
#include "platform/fs.h"
#include "platform/path_text.h"
#include "text/utf8.h"

namespace dravolint::platform {

Result<FileLock> lock_store(const std::string& store_path) {
  auto lock = FileLock::take_waiting(store_path + ".lock");
  if (!lock.ok()) {
    const int err = lock.error().os_errno;
    return Error{"couldn't lock " + store_path + ": " + os_error_text(err), err};
  }
  return std::move(lock.value());
}

Result<std::string> set_aside_damaged(const std::string& path) {
  const std::string first = path + ".corrupt";
  for (int n = 1; n <= 1000; ++n) {
    const std::string target = n == 1 ? first : first + "." + std::to_string(n);
    if (is_present(target)) continue;
    Status moved = rename_no_replace(path, target);
    if (moved.ok()) return target;
    if (moved.error().os_errno != EEXIST) return moved.error();  // refused for another reason
  }
  return os_error(EEXIST);
}

namespace {

std::function<void(const std::string&)>& read_observer() {
  static std::function<void(const std::string&)> observer;
  return observer;
}

}  // namespace

void set_store_read_observer(std::function<void(const std::string& path)> observer) {
  read_observer() = std::move(observer);
}

namespace detail {

StoreBytes load_bytes(const std::string& path, bool locked,
                      const std::function<bool(std::string_view)>& accept) {
  using State = StoreBytes::State;
  auto judge = [&]() -> State {
    auto text = read_regular_file(path, kStoreReadCap);
    if (!text.ok()) {
      // Only a name that holds nothing is missing; a dangling link, a folder, a FIFO or an
      // unreadable file is damaged, since the next save would replace it.
      return is_present(path) ? State::damaged : State::missing;
    }
    if (!text::is_valid_utf8(text.value())) return State::damaged;
    return accept(text.value()) ? State::accepted : State::damaged;
  };

  StoreBytes bytes;
  bytes.state = judge();
  if (read_observer()) read_observer()(path);
  if (bytes.state != State::damaged) return bytes;
  std::optional<FileLock> lock;
  if (!locked) {
    auto taken = lock_store(path);
    if (!taken.ok()) {
      bytes.set_aside_failure = taken.error();
      return bytes;
    }
    lock.emplace(std::move(taken.value()));
    // Another writer may have set the file aside and saved a good one while we waited.
    bytes.state = judge();
    if (bytes.state != State::damaged) return bytes;
  }
  auto moved = set_aside_damaged(path);
  if (moved.ok()) {
    bytes.set_aside_path = std::move(moved.value());
  } else {
    bytes.set_aside_failure = moved.error();
  }
  return bytes;
}

Status make_store_folder(const std::string& path) {
  const auto folder = parent_folder(path);
  if (!folder) return Ok{};
  return make_data_folder(*folder);
}

Status save_bytes(const std::string& path, std::string_view text, mode_t mode) {
  if (Status made = make_store_folder(path); !made.ok()) return made;
  return replace_file(path, text, mode);
}

}  // namespace detail
}  // namespace dravolint::platform
