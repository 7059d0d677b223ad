/*
 * Keeps the user's dismissal marks in a JSON file through a JsonStore that store_at builds afresh
 * for each call. load_dismiss_store takes whatever value a load carries even when the file did not
 * read, while read_dismiss_store and restore_dismissed pass the store's unread error on. Changes
 * go through update, whose callback works on the store's current contents. dismiss_group and
 * restore_dismissed first check a plain load so that nothing is written when nothing would change.
 */
#include "dedupe/dismiss_store.h"

#include <algorithm>

#include "dedupe/normalize.h"
#include "platform/json_store.h"

namespace dravolint::dedupe {
namespace {

platform::JsonStore<records::DismissStore> store_at(const std::string& path) {
  return platform::JsonStore<records::DismissStore>(path, records::dismiss_store_from_json_text,
                                                    records::dismiss_store_to_indented_json,
                                                    [] { return records::DismissStore{}; });
}

// Two marks match when their roots are equal byte for byte and the group keys of their member
// lists are equal.
bool holds_mark(const records::DismissStore& store, const std::string& root,
                const std::string& key) {
  return std::any_of(store.dismissed.begin(), store.dismissed.end(), [&](const auto& group) {
    return group.root == root && group_key(group.members) == key;
  });
}

std::uint64_t marks_of(const records::DismissStore& store, const std::string& root) {
  return std::count_if(store.dismissed.begin(), store.dismissed.end(),
                       [&](const auto& group) { return group.root == root; });
}

}  // namespace

records::DismissStore load_dismiss_store(const std::string& path) {
  return store_at(path).load().value;
}

Result<records::DismissStore> read_dismiss_store(const std::string& path) {
  platform::StoreLoad<records::DismissStore> loaded = store_at(path).load();
  if (loaded.unread) return *loaded.unread;
  return std::move(loaded.value);
}

Status save_dismiss_store(const std::string& path, const records::DismissStore& store) {
  return store_at(path).save(store);
}

DismissedKeys dismissed_keys(const records::DismissStore& store, const std::string& root) {
  DismissedKeys keys;
  for (const records::DismissedGroup& group : store.dismissed) {
    if (group.root == root) keys.insert(group_key(group.members));
  }
  return keys;
}

Status dismiss_group(const std::string& path, const std::string& root,
                     const std::vector<std::string>& members) {
  if (members.size() < 2) return Error{"A duplicate group has at least two files."};
  const std::string key = group_key(members);
  const auto store = store_at(path);
  // Looked at first without the lock, so a repeated dismissal writes nothing; the update
  // looks again under the lock.
  if (holds_mark(store.load().value, root, key)) return Ok{};
  // The check runs again inside the update because another writer may have added the same mark
  // since the unlocked look.
  auto updated = store.update([&](records::DismissStore& marks) -> Status {
    if (!holds_mark(marks, root, key)) marks.dismissed.push_back({root, members});
    return Ok{};
  });
  if (!updated.ok()) return updated.error();
  return Ok{};
}

Result<std::uint64_t> restore_dismissed(const std::string& path, const std::string& root) {
  const auto store = store_at(path);
  platform::StoreLoad<records::DismissStore> loaded = store.load();
  if (loaded.unread) return *loaded.unread;
  // With no marks for this root the answer is zero and update is never called, so nothing is
  // written.
  if (marks_of(loaded.value, root) == 0) return std::uint64_t{0};
  std::uint64_t removed = 0;
  auto updated = store.update([&](records::DismissStore& marks) -> Status {
    // The count is taken inside the update because the stored marks may differ from the earlier
    // load.
    removed = marks_of(marks, root);
    std::erase_if(marks.dismissed, [&](const auto& group) { return group.root == root; });
    return Ok{};
  });
  if (!updated.ok()) return updated.error();
  return removed;
}

}  // namespace dravolint::dedupe
