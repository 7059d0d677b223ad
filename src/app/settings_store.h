// app/settings_store.h: settings.json, kept through the one JSON store mechanism.
//
// Every setter reads, changes and writes under the store's lock (a mutex in this process, a
// lock file across processes), so the window and dravolint-invoke never lose each other's
// change. A file that cannot be read as settings (not a regular file, not UTF-8, not JSON,
// not the settings record) is set aside as settings.json.corrupt before anything replaces it.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ai/provider.h"
#include "app/app.h"
#include "platform/json_store.h"
#include "records/settings.h"
#include "result.h"

namespace dravolint::app {

// The file's text: all six members in their order, one per line, indented by two spaces,
// absent members as null, no newline after the closing brace.
std::string render_settings_file(const records::Settings& settings);

// The record as the page receives it: the same six members, compact.
std::string render_settings_result(const records::Settings& settings);

// settings.json as the store holds it: the settings, the members that did not read (named,
// left absent) and every member written back as the file had it (records::SettingsRead). A
// file with a member that does not read is no damaged file: it stays in place as it is, and a
// save keeps that member unless the user sets it anew.
struct SettingsFile {
  records::Settings settings;
  std::vector<std::string> left_out;
  std::vector<records::SettingsRead::Kept> kept;
  // The file's name, when it did not read at all and stays whole where it is for now (another
  // writer held its lock): `settings` are then the defaults, in use until it can be set aside.
  std::optional<std::string> unread = {};
};

// The store at `path` (a settings.json), written private to the user (0600).
platform::JsonStore<SettingsFile> settings_store(const std::string& path);

// Reads the settings at `path`; never fails. A missing file gives the defaults and creates
// nothing; a damaged one is set aside first (see above).
records::Settings read_settings_file(const std::string& path);

// The current settings; the defaults when the data folder cannot be resolved.
records::Settings load_settings(App& app);

// As load_settings, with the members left out of the file named, and the file named in
// `unread` when it did not read while another writer held it.
SettingsFile load_settings_file(App& app);

// Reads, changes and writes the settings under the lock, and returns the record written.
// Fails with the path resolver's, the lock's, "create data dir: {}" or the writer's text,
// and then nothing has changed.
Result<records::Settings> update_settings(App& app,
                                          const std::function<void(records::Settings&)>& change);

// As update_settings, with the members still left out of the file named: those the change
// did not set.
Result<SettingsFile> update_settings_file(App& app,
                                          const std::function<void(records::Settings&)>& change);

// The AI provider settings of one request, from the current settings; never fails (the
// defaults when the settings cannot be read).
ai::AiConfig load_ai_config(App& app);

}  // namespace dravolint::app
