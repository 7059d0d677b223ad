/*
 * Records which file, under which last name, each batch put in place, and when each batch's
 * entries expire, all under one mutex, so that find can tell a batch's own arrival from any other
 * file. begin prunes expired batches and their files before opening a new one. expect records a
 * file for a batch, and end starts that batch's linger clock. find reads the atomic flag first,
 * looks at the file on disk without the lock, and only then consults the maps.
 */
#include "watch/own_changes.h"

#include <cerrno>

#include "platform/path_text.h"

namespace dravolint::watch {

std::uint64_t OwnChanges::begin() {
  std::lock_guard<std::mutex> lock(mutex_);
  const Clock::time_point now = Clock::now();
  for (auto it = batches_.begin(); it != batches_.end();) {
    // A running batch (nullopt) is kept; one whose expiry is at or before now is dropped.
    it = it->second && *it->second <= now ? batches_.erase(it) : std::next(it);
  }
  for (auto it = files_.begin(); it != files_.end();) {
    // Files whose batch was just dropped go with it, so any_ can fall back to false and find can
    // skip the disk look.
    it = batches_.count(it->second.batch) == 0 ? files_.erase(it) : std::next(it);
  }
  any_.store(!files_.empty());
  const std::uint64_t batch = ++last_batch_;
  // nullopt marks the batch as running until end gives it an expiry.
  batches_[batch] = std::nullopt;
  return batch;
}

void OwnChanges::expect(std::uint64_t batch, std::string_view path,
                        const platform::FileMark& file) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A later expect for the same file and name overwrites the batch and birth, so the newest batch
  // owns the entry.
  files_[Key{file.id, std::string(platform::last_component(path))}] = Told{batch, file.birth};
  any_.store(true);
}

void OwnChanges::end(std::uint64_t batch) {
  std::lock_guard<std::mutex> lock(mutex_);
  // An unknown batch is ignored.
  if (auto it = batches_.find(batch); it != batches_.end()) it->second = Clock::now() + linger_;
}

bool OwnChanges::is_told_file(const platform::FileMark& told, const platform::FileMark& found) {
  return told.id == found.id && platform::may_be_same_birth(told.birth, found.birth);
}

OwnChanges::Found OwnChanges::find(const std::string& path) const {
  // any_ is read without the lock: while nothing is told, no file is looked at.
  if (!any_.load()) return Found::other;
  const auto found = platform::file_mark(path);
  // Only a file known to be absent is gone; one that cannot be looked at now (a share's
  // error, a folder shut to this user) may be a colleague's, and is judged as ever.
  if (!found) return errno == ENOENT || errno == ENOTDIR ? Found::gone : Found::other;
  std::lock_guard<std::mutex> lock(mutex_);
  const auto file = files_.find(Key{found->id, std::string(platform::last_component(path))});
  if (file == files_.end()) return Found::other;
  if (!is_told_file(platform::FileMark{file->first.id, file->second.birth}, *found)) {
    return Found::other;
  }
  const auto batch = batches_.find(file->second.batch);
  // Counts while its batch runs or its linger has not elapsed; a batch already pruned by begin
  // counts as over.
  const bool current = batch != batches_.end() && (!batch->second || Clock::now() < *batch->second);
  return current ? Found::own : Found::other;
}

}  // namespace dravolint::watch
