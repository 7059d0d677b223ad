// app/command_table.h: every command of the core by name, with where its body runs.
//
// A body is decode, one service, encode: it reads its arguments with Args (whose refusals
// are already the page's texts), calls the service that owns the work, and returns the
// result as compact JSON text or the service's error text unchanged.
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
