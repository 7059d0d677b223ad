// library/store.h: the user's library of naming standards, kept in rulesets.json.
//
// Every operation loads the whole file, changes the loaded store and writes it back
// whole; nothing lives in memory between calls. Loading never fails: a missing, empty or
// unreadable file gives the five built-in standards. An unreadable file is first set aside
// as rulesets.json.corrupt, so the user's standards can still be recovered by hand after
// the next save replaces the file. A file of which only some standards cannot be read (a
// later version's, a hand edit) keeps the others: it is set aside whole all the same, the
// others are written back in its place, and the load names the standards left out.
//
//   auto store = library::save_ruleset(paths.rulesets, edited);  // replaces or appends,
//   if (!store.ok()) return store.error();                       // then makes it active
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "records/ruleset.h"
#include "result.h"

namespace dravolint::library {

// What a load found, beside the store itself.
struct RulesetStoreLoad {
  records::RulesetStore store;
  // Where an unreadable rulesets.json was moved; absent when nothing was set aside.
  std::optional<std::string> set_aside_path;
  // The standards of a partly read rulesets.json that were left out, by name (the file was
  // set aside whole, and the standards that read written back in its place).
  std::vector<std::string> left_out = {};
  // A rulesets.json that did not read, left whole in place while another writer held its
  // lock: the busy words. `store` is then the built-ins, which are not the user's library.
  std::optional<Error> unread = {};
};

// Loads the store at `path`. A file whose sources disagree with the built-ins (a stored
// standard named exactly like a built-in keeps the built-in's source) is corrected and
// written back at once, under the store's lock and on the file as it is then, so nothing
// another process saved meanwhile is lost; the store returned is the one written. A failure
// of that write is ignored.
RulesetStoreLoad load_ruleset_store_reporting(const std::string& path);
records::RulesetStore load_ruleset_store(const std::string& path);

// Writes the store to `path` in the indented form, through a temporary sibling. Fails with
// "create data dir: {}" when the folder cannot be made, else with the system's text; the
// old file then stays as it was.
Status save_ruleset_store(const std::string& path, const records::RulesetStore& store);

// The store holding only the built-in standards, the first of them active.
records::RulesetStore seeded_ruleset_store();

// The library operations. Each holds the store's lock across its load, change and save,
// and returns the store as saved, or the error text for the page.

// Refuses a blank name ("a standard name is required") and a standard that does not
// compile (compile's own text); replaces the first standard of the same name, keeping that
// entry's stored source, or appends it; makes it active.
Result<records::RulesetStore> save_ruleset(const std::string& path, records::Ruleset ruleset);

// Removes every standard named `name`; puts the general default standard in when none is
// left; moves `active` to the first standard when it named the removed one.
Result<records::RulesetStore> delete_ruleset(const std::string& path, const std::string& name);

// Makes `name` active when a standard bears it (and saves); otherwise returns the store
// unchanged and saves nothing. A store that did not read while another writer held it
// answers the busy words.
Result<records::RulesetStore> set_active_ruleset(const std::string& path, const std::string& name);

// Reads the standard file at `file_path` ("couldn't read the file: {}"), checks it as
// import_ruleset_file does, appends it under a free name (see imported_name) and makes it
// active.
Result<records::RulesetStore> import_ruleset(const std::string& path, const std::string& file_path);

// Writes the stored standard `name` as a standard file at `out_path`, replacing any file
// there through a temporary sibling. Fails with "standard “{}” not found", the export's own
// text, "couldn't write the file: {}", or the busy words of a store that did not read while
// another writer held it.
Status export_ruleset(const std::string& path, const std::string& name, const std::string& out_path,
                      std::optional<std::string> exported_at,
                      std::optional<std::string> app_version);

// `name` when no stored standard bears it, else the first free one of "{name} (imported)",
// "{name} (imported 2)", "{name} (imported 3)", ... (names compared byte for byte).
std::string imported_name(const records::RulesetStore& store, const std::string& name);

}  // namespace dravolint::library
