// repath/script_writers.h: the AutoCAD script (.scr) and AutoLISP program that carry a
// repath plan into AutoCAD, and the note on what the plan leaves out.
//
// Both texts only issue AutoCAD's own -XREF Path command. Every text in them comes from the
// page or from untrusted drawings, and AutoCAD runs them: every control character (C0, DEL
// and C1, line breaks among them) is dropped from every header, comment and token, and
// strings are escaped for their dialect. Lines end with one line feed, never a carriage
// return; each text ends with a line feed.
//   std::string scr = repath::render_repath_scr(plan, repath_trigger_text("repair"), when, 2, 3,
//   0);
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "records/xref.h"

namespace dravolint::repath {

struct RepathPlan {
  std::vector<records::RepathHost> per_host;  // hosts with at least one entry, in plan order
  std::uint64_t unresolved = 0;               // references that needed a fix and got none
  std::vector<records::XrefEdge> unresolved_references;  // those references, in plan order
};

// "after a rename/move batch", "broken-reference repair" or
// "cloud-path normalization (absolute → relative)".
std::string repath_trigger_text(std::string_view mode);

// The text without any control character: C0 (line feed and carriage return among them), DEL
// and C1. What AutoCAD reads as one line stays one line, and no escape reaches its terminal.
std::string strip_line_breaks(std::string_view text);
// A double-quoted script token: double quotes and control characters dropped, nothing else
// escaped (backslashes stay single).
std::string script_string_literal(std::string_view text);
// An AutoLISP string: "\" doubled, '"' as '\"', control characters dropped.
std::string lisp_string_literal(std::string_view text);

std::string render_repath_scr(const RepathPlan& plan, std::string_view trigger,
                              std::string_view generated_at, std::uint64_t hosts_affected,
                              std::uint64_t repaths_total, std::uint64_t dwg_hosts_skipped);
std::string render_repath_lisp(const RepathPlan& plan, std::string_view trigger,
                               std::string_view generated_at, std::uint64_t dwg_hosts_skipped);
std::string compose_repath_note(bool dwgread_available, std::uint64_t dwg_hosts_skipped,
                                std::uint64_t unresolved);

// The whole answer of a plan: both texts, the note and the counts.
records::RepathResult assemble_repath_result(RepathPlan plan, std::string_view mode,
                                             std::string_view generated_at,
                                             std::uint64_t dwg_hosts_skipped,
                                             bool dwgread_available);

}  // namespace dravolint::repath
