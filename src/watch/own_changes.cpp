#include "watch/own_changes.h"

#include "platform/path_text.h"

namespace dravolint::watch {

std::uint64_t OwnChanges::begin() {
  std::lock_guard<std::mutex> lock(mutex_);
  const Clock::time_point now = Clock::now();
  for (auto it = batches_.begin(); it != batches_.end();) {
    it = it->second && *it->second <= now ? batches_.erase(it) : std::next(it);
  }
  for (auto it = files_.begin(); it != files_.end();) {
    it = batches_.count(it->second) == 0 ? files_.erase(it) : std::next(it);
  }
  any_.store(!files_.empty());
  const std::uint64_t batch = ++last_batch_;
  batches_[batch] = std::nullopt;
  return batch;
}

void OwnChanges::expect(std::uint64_t batch, std::string_view path, platform::FileId id) {
  std::lock_guard<std::mutex> lock(mutex_);
  files_[Key{id, std::string(platform::last_component(path))}] = batch;
  any_.store(true);
}

void OwnChanges::end(std::uint64_t batch) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (auto it = batches_.find(batch); it != batches_.end()) it->second = Clock::now() + linger_;
}

bool OwnChanges::is_own(const std::string& path) const {
  if (!any_.load()) return false;
  const auto id = platform::file_id(path);
  if (!id) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  const auto file = files_.find(Key{*id, std::string(platform::last_component(path))});
  if (file == files_.end()) return false;
  const auto batch = batches_.find(file->second);
  return batch != batches_.end() && (!batch->second || Clock::now() < *batch->second);
}

}  // namespace dravolint::watch
