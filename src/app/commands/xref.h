// app/commands/xref.h: references between drawings: the graph, the impact of renames and
// the dwgread check (job pool).
// Each body takes its decoded arguments from Args and answers compact JSON text or the
// error text for the page.
#pragma once
#include <string>

#include "app/app.h"
#include "app/args.h"
#include "result.h"

namespace dravolint::app::commands {

Result<std::string> xref_graph(const Args& args, App& app);
Result<std::string> xref_impact(const Args& args, App& app);
Result<std::string> verify_dwgread(const Args& args, App& app);

}  // namespace dravolint::app::commands
