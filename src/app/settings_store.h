// app/settings_store.h: settings.json, read with fallbacks and written whole.
//
// Every read, set-aside and read-modify-write of the file holds the App's settings lock:
// without it a reader could set aside a file that a setter has just put in place, and two
// setters could each write back a record that lacks the other's change.
#pragma once
#include <functional>
#include <string>

#include "app/dispatch.h"
#include "records/settings.h"
#include "result.h"

namespace dravolint::app {

// The file's text: all six members in their order, one per line, indented by two spaces,
// absent members as null, no newline after the closing brace.
std::string render_settings_file(const records::Settings& settings);

// The record as the page receives it: the same six members, compact.
std::string render_settings_result(const records::Settings& settings);

// Reads the settings at `path`; never fails. A missing or unreadable file, or one that is not
// UTF-8, gives the defaults and is left alone; a file that does not parse is moved aside to
// settings.json.corrupt (replacing an earlier one) and the defaults are used.
// The caller holds the settings lock.
records::Settings read_settings_file(const std::string& path);

// Writes the whole record: the folder is made first ("create data dir: {}"), then the text
// goes through a temporary file renamed over the store (the system's text on failure; the
// old file is then still whole). The caller holds the settings lock.
Status write_settings_file(const std::string& path, const records::Settings& settings);

// The current settings; the defaults when the data folder cannot be resolved.
records::Settings load_settings(App& app);

// Reads, changes and writes the settings under the lock, and returns the record written.
// Fails with the path resolver's or the writer's text, and then nothing has changed.
Result<records::Settings> update_settings(App& app,
                                          const std::function<void(records::Settings&)>& change);

}  // namespace dravolint::app
