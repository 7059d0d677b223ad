#include "library/store.h"

#include <algorithm>
#include <functional>

#include "library/ruleset_file.h"
#include "platform/file_read.h"
#include "platform/file_write.h"
#include "platform/json_store.h"
#include "records/kept_records.h"
#include "records/record_io.h"
#include "rules/builtins.h"
#include "rules/compile.h"
#include "text/unicode.h"
#include "text/utf8.h"

namespace dravolint::library {
namespace {

using records::Ruleset;
using records::RulesetStore;

// A standard this build cannot read (a later version's field kind, a hand edit) is left out
// alone; the file is set aside whole and the others written back (platform/json_store.h).
Result<platform::KeptRead<RulesetStore>> read_store(std::string_view text) {
  auto read = records::read_keeping_records<RulesetStore>(text);
  if (!read.ok()) return read.error();
  return platform::KeptRead<RulesetStore>{std::move(read->value), std::move(read->left_out)};
}

platform::JsonStore<RulesetStore> ruleset_store(const std::string& path) {
  return platform::JsonStore<RulesetStore>(
      path, platform::JsonStore<RulesetStore>::ParseKeeping(read_store),
      [](const RulesetStore& store) { return records::to_indented_json(store); },
      seeded_ruleset_store, 0600);
}

// A stored standard named exactly like a built-in takes the built-in's source, so a
// hand-edited file can neither make a built-in exportable nor lock the user out of
// exporting a standard of their own. True when anything changed.
bool correct_sources(RulesetStore& store) {
  const std::vector<Ruleset> builtins = rules::builtin_presets();
  bool changed = false;
  for (Ruleset& stored : store.rulesets) {
    const auto builtin = std::find_if(builtins.begin(), builtins.end(),
                                      [&](const Ruleset& b) { return b.name == stored.name; });
    if (builtin != builtins.end() && builtin->source != stored.source) {
      stored.source = builtin->source;
      changed = true;
    }
  }
  return changed;
}

// The store as loaded, with the built-ins in place of an empty list and the sources
// corrected in memory. True when a correction is still to be written back.
bool settle(RulesetStore& store) {
  if (store.rulesets.empty()) {
    store = seeded_ruleset_store();
    return false;
  }
  return correct_sources(store);
}

// A read without the lock. A correction is written back under the lock, made again on the
// file as it is then, so a standard another process saved since this read is kept; a
// failure of that write changes nothing the caller sees.
RulesetStoreLoad load_unlocked(const std::string& path) {
  const auto store = ruleset_store(path);
  platform::StoreLoad<RulesetStore> loaded = store.load();
  RulesetStoreLoad load{std::move(loaded.value), std::move(loaded.set_aside_path),
                        std::move(loaded.left_out), std::move(loaded.unread)};
  if (load.unread || !settle(load.store)) return load;
  auto written = store.update_if_changed([](RulesetStore& now) -> Result<bool> {
    if (now.rulesets.empty()) return false;  // the seeded store is never written by a read
    return correct_sources(now);
  });
  if (written.ok() && !written->rulesets.empty()) load.store = std::move(written.value());
  return load;
}

// Loads the store under its lock, lets `change` edit it and saves it.
Result<RulesetStore> update_store(const std::string& path,
                                  const std::function<Status(RulesetStore&)>& change) {
  return ruleset_store(path).update([&](RulesetStore& loaded) -> Status {
    (void)settle(loaded);
    return change(loaded);
  });
}

}  // namespace

RulesetStore seeded_ruleset_store() {
  RulesetStore store;
  store.rulesets = rules::builtin_presets();
  store.active = store.rulesets.front().name;
  return store;
}

// A plain load takes the lock only to set a damaged file aside or to write corrected sources
// back.
RulesetStoreLoad load_ruleset_store_reporting(const std::string& path) {
  return load_unlocked(path);
}

RulesetStore load_ruleset_store(const std::string& path) {
  return load_ruleset_store_reporting(path).store;
}

// The store is private to the user; an exported standard (below) is meant to be shared.
Status save_ruleset_store(const std::string& path, const RulesetStore& store) {
  return ruleset_store(path).save(store);
}

std::string imported_name(const RulesetStore& store, const std::string& name) {
  auto taken = [&](const std::string& candidate) {
    return std::any_of(store.rulesets.begin(), store.rulesets.end(),
                       [&](const Ruleset& r) { return r.name == candidate; });
  };
  if (!taken(name)) return name;
  std::string candidate = name + " (imported)";
  for (std::uint64_t n = 2; taken(candidate); ++n) {
    candidate = name + " (imported " + std::to_string(n) + ")";
  }
  return candidate;
}

Result<RulesetStore> save_ruleset(const std::string& path, Ruleset ruleset) {
  if (text::trim_white_space(ruleset.name).empty()) {
    return Error{"a standard name is required"};
  }
  if (auto compiled = rules::compile_ruleset(ruleset); !compiled.ok()) return compiled.error();
  return update_store(path, [&ruleset](RulesetStore& store) -> Status {
    const std::string name = ruleset.name;
    auto same = std::find_if(store.rulesets.begin(), store.rulesets.end(),
                             [&](const Ruleset& r) { return r.name == name; });
    if (same != store.rulesets.end()) {
      ruleset.source = same->source;
      *same = std::move(ruleset);
    } else {
      store.rulesets.push_back(std::move(ruleset));
    }
    store.active = name;
    return Ok{};
  });
}

Result<RulesetStore> delete_ruleset(const std::string& path, const std::string& name) {
  return update_store(path, [&name](RulesetStore& store) -> Status {
    std::erase_if(store.rulesets, [&](const Ruleset& r) { return r.name == name; });
    if (store.rulesets.empty()) store.rulesets.push_back(rules::default_ruleset());
    if (store.active == name) store.active = store.rulesets.front().name;
    return Ok{};
  });
}

Result<RulesetStore> set_active_ruleset(const std::string& path, const std::string& name) {
  auto known = [&](const RulesetStore& store) {
    return std::any_of(store.rulesets.begin(), store.rulesets.end(),
                       [&](const Ruleset& r) { return r.name == name; });
  };
  // An unknown name changes nothing, so it neither locks nor writes.
  RulesetStoreLoad load = load_unlocked(path);
  if (load.unread) return *load.unread;
  if (!known(load.store)) return std::move(load.store);
  // Judged again under the lock: a name deleted meanwhile leaves `active` as it is.
  return update_store(path, [&](RulesetStore& store) -> Status {
    if (known(store)) store.active = name;
    return Ok{};
  });
}

Result<RulesetStore> import_ruleset(const std::string& path, const std::string& file_path) {
  auto text = platform::read_regular_file(file_path, platform::kStoreReadCap);
  if (!text.ok()) return Error{"couldn't read the file: " + text.error().text};
  // A file saved in another encoding is unreadable as text; it is not a malformed
  // standard, and the user's fix is to save it again as UTF-8.
  if (!text::is_valid_utf8(text.value())) {
    return Error{"couldn't read the file: stream did not contain valid UTF-8"};
  }
  auto imported = import_ruleset_file(text.value());
  if (!imported.ok()) return imported.error();
  return update_store(path, [&imported](RulesetStore& store) -> Status {
    Ruleset ruleset = std::move(imported.value());
    ruleset.name = imported_name(store, ruleset.name);
    store.active = ruleset.name;
    store.rulesets.push_back(std::move(ruleset));
    return Ok{};
  });
}

Status export_ruleset(const std::string& path, const std::string& name, const std::string& out_path,
                      std::optional<std::string> exported_at,
                      std::optional<std::string> app_version) {
  RulesetStoreLoad load = load_ruleset_store_reporting(path);
  if (load.unread) return *load.unread;
  const RulesetStore& store = load.store;
  const auto found = std::find_if(store.rulesets.begin(), store.rulesets.end(),
                                  [&](const Ruleset& r) { return r.name == name; });
  if (found == store.rulesets.end()) {
    return Error{"standard \u201c" + name + "\u201d not found"};
  }
  auto text = export_ruleset_file(*found, std::move(exported_at), std::move(app_version));
  if (!text.ok()) return text.error();
  if (Status written = platform::replace_file(out_path, text.value(), 0644); !written.ok()) {
    return Error{"couldn't write the file: " + written.error().text};
  }
  return Ok{};
}

}  // namespace dravolint::library
