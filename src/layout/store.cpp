/*
 * Reads and writes the user's layout store. Each call builds a fresh JsonStore from the path with
 * four parts: a parser that keeps the layouts that read and names those left out, an indented
 * writer, builtin_layout_store as the fallback and file mode 0600. Changes go through update,
 * whose callback edits the store and answers a Status. set_active_layout_in_store is the one call
 * that loads before it updates: an unknown name costs no write.
 */
#include "layout/store.h"

#include <algorithm>

#include "layout/layout.h"
#include "platform/json_store.h"
#include "records/kept_records.h"
#include "records/record_io.h"

namespace dravolint::layout {
namespace {

using records::Layout;
using records::LayoutStore;

// An empty list is no store at all: it parses to the built-in layouts, so every change
// starts from what the user was shown. A layout this build cannot read (a later version's
// segment, a hand edit) is left out alone (platform/json_store.h).
Result<platform::KeptRead<LayoutStore>> parse_store(std::string_view text) {
  // A parse failure is passed on unchanged as the error, so a damaged file is left to the store
  // mechanism to handle.
  auto parsed = records::read_keeping_records<LayoutStore>(text);
  if (!parsed.ok()) return parsed.error();
  // An empty list is swapped for the built-in layouts, but the names of any layouts left out are
  // still carried along.
  if (parsed->value.layouts.empty()) {
    return platform::KeptRead<LayoutStore>{builtin_layout_store(), std::move(parsed->left_out)};
  }
  return platform::KeptRead<LayoutStore>{std::move(parsed->value), std::move(parsed->left_out)};
}

platform::JsonStore<LayoutStore> layout_file(const std::string& path) {
  return platform::JsonStore<LayoutStore>(
      path, platform::JsonStore<LayoutStore>::ParseKeeping(parse_store),
      [](const LayoutStore& store) { return records::to_indented_json(store); },
      builtin_layout_store, 0600);
}

bool has_layout(const LayoutStore& store, const std::string& name) {
  return std::any_of(store.layouts.begin(), store.layouts.end(),
                     [&](const Layout& layout) { return layout.name == name; });
}

}  // namespace

LayoutStore load_layout_store(const std::string& path, std::vector<std::string>* left_in_place) {
  platform::StoreLoad<LayoutStore> loaded = layout_file(path).load();
  // The names are handed out only when the file was not set aside, that is, when the file read in
  // part still stays in place.
  if (left_in_place != nullptr && !loaded.set_aside_path) *left_in_place = loaded.left_out;
  return std::move(loaded.value);
}

Result<LayoutStore> read_layout_store(const std::string& path,
                                      std::vector<std::string>* left_in_place) {
  platform::StoreLoad<LayoutStore> loaded = layout_file(path).load();
  // When the file did not read at all, its error is returned, so the built-ins never pass for a
  // saved store.
  if (loaded.unread) return *loaded.unread;
  if (left_in_place != nullptr && !loaded.set_aside_path) *left_in_place = loaded.left_out;
  return std::move(loaded.value);
}

Status save_layout_store(const std::string& path, const LayoutStore& store) {
  return layout_file(path).save(store);
}

Result<LayoutStore> save_layout_in_store(const std::string& path, const Layout& layout) {
  // Validation comes before update, so an invalid layout returns validate_layout's error and the
  // file is never opened for writing.
  if (Status valid = validate_layout(layout); !valid.ok()) return valid.error();
  return layout_file(path).update([&](LayoutStore& store) -> Status {
    auto same = std::find_if(store.layouts.begin(), store.layouts.end(),
                             [&](const Layout& stored) { return stored.name == layout.name; });
    // find_if stops at the first layout of that name, so if the store somehow holds two, only the
    // first is replaced.
    if (same != store.layouts.end()) {
      *same = layout;
    } else {
      store.layouts.push_back(layout);
    }
    store.active = layout.name;
    return Ok{};
  });
}

Result<LayoutStore> delete_layout_from_store(const std::string& path, const std::string& name) {
  return layout_file(path).update([&](LayoutStore& store) -> Status {
    std::erase_if(store.layouts, [&](const Layout& layout) { return layout.name == name; });
    // The list never saves empty. Deleting the only layout "A" leaves [file_type_layout()], and
    // the next line makes that layout active.
    if (store.layouts.empty()) store.layouts.push_back(file_type_layout());
    if (store.active == name) store.active = store.layouts.front().name;
    return Ok{};
  });
}

Result<LayoutStore> set_active_layout_in_store(const std::string& path, const std::string& name) {
  const platform::JsonStore<LayoutStore> file = layout_file(path);
  platform::StoreLoad<LayoutStore> loaded = file.load();
  if (loaded.unread) return *loaded.unread;
  // An unknown name returns the loaded store without calling update, so nothing is locked or
  // written.
  if (!has_layout(loaded.value, name)) return std::move(loaded.value);
  return file.update([&](LayoutStore& store) -> Status {
    // Judged again under the lock: another writer may have removed it meanwhile.
    if (has_layout(store, name)) store.active = name;
    return Ok{};
  });
}

}  // namespace dravolint::layout
