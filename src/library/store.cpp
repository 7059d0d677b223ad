#include "library/store.h"

#include <algorithm>

#include "library/ruleset_file.h"
#include "library/store_file.h"
#include "platform/file_write.h"
#include "platform/fs.h"
#include "records/record_io.h"
#include "rules/builtins.h"
#include "rules/compile.h"
#include "text/unicode.h"
#include "text/utf8.h"

namespace dravolint::library {
namespace {

using records::Ruleset;
using records::RulesetStore;

std::optional<std::string> parent_folder(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0) return std::nullopt;
  return path.substr(0, slash);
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

RulesetStoreLoad load_unlocked(const std::string& path) {
  RulesetStoreLoad load;
  auto text = read_text_file(path);
  std::optional<Result<RulesetStore>> parsed;
  if (text.ok()) parsed.emplace(records::ruleset_store_from_json_text(text.value()));
  if (!parsed || !parsed->ok()) {
    // Something that holds the name but cannot be read or parsed would be replaced by the
    // next save; move it out of the way first so the user's standards in it survive. What
    // cannot be moved is left where it is.
    if (platform::is_present(path)) {
      auto moved = set_aside_corrupt(path);
      if (moved.ok()) load.set_aside_path = std::move(moved.value());
    }
    load.store = seeded_ruleset_store();
    return load;
  }
  load.store = std::move(parsed->value());
  if (load.store.rulesets.empty()) {
    load.store = seeded_ruleset_store();
    return load;
  }
  if (correct_sources(load.store)) {
    (void)save_ruleset_store(path, load.store);  // the corrected store is returned either way
  }
  return load;
}

}  // namespace

RulesetStore seeded_ruleset_store() {
  RulesetStore store;
  store.rulesets = rules::builtin_presets();
  store.active = store.rulesets.front().name;
  return store;
}

// A plain load takes no lock: it changes nothing but what a lone rename can do atomically
// (setting an unreadable file aside, writing corrected sources back whole).
RulesetStoreLoad load_ruleset_store_reporting(const std::string& path) {
  return load_unlocked(path);
}

RulesetStore load_ruleset_store(const std::string& path) {
  return load_ruleset_store_reporting(path).store;
}

Status save_ruleset_store(const std::string& path, const RulesetStore& store) {
  if (auto folder = parent_folder(path)) {
    if (Status made = platform::make_folders(*folder); !made.ok()) {
      return Error{"create data dir: " + made.error().text};
    }
  }
  // The store is private to the user; an exported standard (below) is meant to be shared.
  return platform::replace_file(path, records::to_indented_json(store), 0600);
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
  StoreLock lock(path);
  RulesetStore store = load_unlocked(path).store;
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
  if (Status saved = save_ruleset_store(path, store); !saved.ok()) return saved.error();
  return store;
}

Result<RulesetStore> delete_ruleset(const std::string& path, const std::string& name) {
  StoreLock lock(path);
  RulesetStore store = load_unlocked(path).store;
  std::erase_if(store.rulesets, [&](const Ruleset& r) { return r.name == name; });
  if (store.rulesets.empty()) store.rulesets.push_back(rules::default_ruleset());
  if (store.active == name) store.active = store.rulesets.front().name;
  if (Status saved = save_ruleset_store(path, store); !saved.ok()) return saved.error();
  return store;
}

Result<RulesetStore> set_active_ruleset(const std::string& path, const std::string& name) {
  auto known = [&](const RulesetStore& store) {
    return std::any_of(store.rulesets.begin(), store.rulesets.end(),
                       [&](const Ruleset& r) { return r.name == name; });
  };
  // An unknown name changes nothing, so it neither locks nor writes.
  if (RulesetStore store = load_unlocked(path).store; !known(store)) return store;
  StoreLock lock(path);
  RulesetStore store = load_unlocked(path).store;
  if (!known(store)) return store;
  store.active = name;
  if (Status saved = save_ruleset_store(path, store); !saved.ok()) return saved.error();
  return store;
}

Result<RulesetStore> import_ruleset(const std::string& path, const std::string& file_path) {
  auto text = read_text_file(file_path);
  if (!text.ok()) return Error{"couldn't read the file: " + text.error().text};
  // A file saved in another encoding is unreadable as text; it is not a malformed
  // standard, and the user's fix is to save it again as UTF-8.
  if (!text::is_valid_utf8(text.value())) {
    return Error{"couldn't read the file: stream did not contain valid UTF-8"};
  }
  auto imported = import_ruleset_file(text.value());
  if (!imported.ok()) return imported.error();
  StoreLock lock(path);
  RulesetStore store = load_unlocked(path).store;
  Ruleset ruleset = std::move(imported.value());
  ruleset.name = imported_name(store, ruleset.name);
  store.active = ruleset.name;
  store.rulesets.push_back(std::move(ruleset));
  if (Status saved = save_ruleset_store(path, store); !saved.ok()) return saved.error();
  return store;
}

Status export_ruleset(const std::string& path, const std::string& name, const std::string& out_path,
                      std::optional<std::string> exported_at,
                      std::optional<std::string> app_version) {
  const RulesetStore store = load_ruleset_store(path);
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
