// app/commands/repath.h: repath scripts for broken references: made (job pool) and saved.
// Each body takes its decoded arguments from Args and answers compact JSON text or the
// error text for the page.
#pragma once
#include <cstdint>
#include <string>

#include "app/app.h"
#include "app/args.h"
#include "result.h"

namespace dravolint::app::commands {

Result<std::string> xref_repath_script(const Args& args, App& app);
Result<std::string> save_repath_script(const Args& args, App& app);

// Writes `script` to `path` byte for byte (the save dialog asked before replacing a file);
// its length in bytes, or "write script: {}".
Result<std::uint64_t> write_repath_script(const std::string& path, const std::string& script);

}  // namespace dravolint::app::commands
