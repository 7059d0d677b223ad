// app/command_table.h: every command of the core by name, with where its body runs.
//
// A body is decode, one service, encode: it reads its arguments with Args (whose refusals
// are already the page's texts), calls the service that owns the work, and returns the
// result as compact JSON text or the service's error text unchanged.
//
// Adding a command: write its body in app/commands/<concern>.cpp, declare it in
// app/commands/commands.h and give it one row below, named as the page calls it.
//
// Its lane, by one rule (the rows below pick each command's lane; nothing else does):
// - `job` for anything that may take long or waits on the network or on another program:
//   scans, reference graphs, duplicate searches, planning, learning from a folder, the
//   dwgread probe, updates, and every AI command, the AI settings and key commands too, since
//   each of them asks the Secret Service (another program, which may be waiting on a keyring
//   prompt) whether a key is there. A job never holds up the command lane.
// - `command` for everything else: quick work on stored state (settings, standards, layouts,
//   dismissed groups, the journal, watches), so two such commands never interleave and each
//   sees the last one's writes.
// A job that writes a store (set_ai_config writes settings.json) is still safe beside the
// lane: every store's read-modify-write holds that store's lock (platform/json_store.h).
// A command that writes names its act and object: a verb first (`save_`, `delete_`, `set_`,
// `apply_`, `export_`, `import_`), then what it writes (`save_layout`, `set_crash_opt_in`);
// a reader is `list_`, `get_` or names its answer. A path it reads goes through Args::path
// or Args::path_text, and tests/unit/app/path_args_test.cpp then asks for its NUL row.
#pragma once
#include <string>
#include <string_view>

#include "app/app.h"
#include "app/args.h"
#include "result.h"

namespace dravolint::app {

// command: the command lane, one at a time in arrival order; job: the job pool, overlapping.
enum class Lane { command, job };

using CommandBody = Result<std::string> (*)(const Args& args, App& app);

struct Command {
  std::string_view name;
  CommandBody body;
  Lane lane;
};

// The table entry whose name equals `name` byte for byte; nullptr for any other name.
const Command* find_command(std::string_view name);

}  // namespace dravolint::app
