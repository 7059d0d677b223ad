/*
 * Turns a repath plan into two texts for AutoCAD, an .scr script and an AutoLISP command, plus a
 * plain-language note. Every value from the plan or the caller first passes through
 * strip_line_breaks; a value that becomes a command token also passes through
 * script_string_literal or lisp_string_literal. The line helper ends each written line with one
 * line feed. assemble_repath_result counts the hosts and entries, renders both texts and the note,
 * and then moves the plan's lists into the result.
 */
#include "repath/script_writers.h"

#include "text/unicode.h"
#include "text/utf8.h"

namespace dravolint::repath {
namespace {

const char kRule[] = ";; ============================================================";

void line(std::string& out, std::string_view text) {
  out += text;
  out += '\n';
}

}  // namespace

// Any mode other than "batch" or "repair" reads as the cloud-path normalization.
std::string repath_trigger_text(std::string_view mode) {
  if (mode == "batch") return "after a rename/move batch";
  if (mode == "repair") return "broken-reference repair";
  return "cloud-path normalization (absolute \u2192 relative)";
}

std::string strip_line_breaks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  // Each step decodes one code point at i and copies its original bytes unless it is a control
  // character, so "A\r\nB" gives "AB" while non-ASCII characters pass through unchanged.
  for (std::size_t i = 0; i < text.size();) {
    const text::CodePoint cp = text::decode_at(text, i);
    if (!text::is_control(cp.value)) out.append(text.substr(i, cp.length));
    i += cp.length;
  }
  return out;
}

std::string script_string_literal(std::string_view text) {
  std::string out = "\"";
  // Control characters go first, then each double quote is dropped rather than escaped so the
  // token cannot close early; backslashes pass single, so "C:\X\b.dwg" stays as written.
  for (char c : strip_line_breaks(text)) {
    if (c != '"') out += c;
  }
  return out + "\"";
}

std::string lisp_string_literal(std::string_view text) {
  std::string out = "\"";
  for (char c : strip_line_breaks(text)) {
    // Each backslash and quote gets a backslash in front: C:\a"b becomes "C:\\a\"b".
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string render_repath_scr(const RepathPlan& plan, std::string_view trigger,
                              std::string_view generated_at, std::uint64_t hosts_affected,
                              std::uint64_t repaths_total, std::uint64_t dwg_hosts_skipped) {
  std::string out;
  line(out, kRule);
  line(out, ";; Dravolint - XREF repath script (AutoCAD .scr)");
  // Header values are stripped so that a line break inside them cannot start a line that AutoCAD
  // reads outside the comment.
  line(out, ";; Generated: " + strip_line_breaks(generated_at));
  line(out, ";; Trigger: " + strip_line_breaks(trigger));
  line(out, ";; Hosts affected: " + std::to_string(hosts_affected) +
                "   Reference paths to update: " + std::to_string(repaths_total));
  line(out, ";;");
  line(out,
       ";; HOW TO USE: open each host drawing listed below in AutoCAD, then run this file via");
  line(out, ";;   Tools > Run Script... (or the SCRIPT command). Each section repaths only that");
  line(out,
       ";;   drawing's references; a section run in the wrong drawing simply reports the xref");
  line(out,
       ";;   was not found. TEST ON A COPY FIRST, then SAVE each drawing to keep the changes.");
  line(out, ";; Dravolint never opens or writes drawing contents - AutoCAD applies this script.");
  if (dwg_hosts_skipped > 0) {
    line(out, ";; NOTE: " + std::to_string(dwg_hosts_skipped) +
                  " DWG host drawing(s) were NOT scanned (LibreDWG/dwgread not");
    line(out, ";;   configured); their references are NOT included here.");
  }
  line(out, kRule);
  line(out, "");
  if (plan.per_host.empty()) line(out, ";; Nothing to repath - no affected references were found.");
  for (const records::RepathHost& host : plan.per_host) {
    line(out, ";; ----- host: " + strip_line_breaks(host.host_name) + " -----");
    line(out, ";; " + strip_line_breaks(host.host_path));
    for (const records::RepathEntry& entry : host.entries) {
      // A reference with no saved path still gets its comment line, with a placeholder on the
      // left.
      const std::string old_path =
          entry.old_path.empty() ? "(no saved path)" : strip_line_breaks(entry.old_path);
      line(out, ";; " + old_path + "  ->  " + strip_line_breaks(entry.new_path));
      // Each entry writes the -XREF command, its Path option, the block name and the new path on
      // lines of their own; the empty line after them matches the trailing "" argument of the
      // AutoLISP form.
      line(out, "_.-XREF");
      line(out, "_Path");
      line(out, script_string_literal(entry.block));
      line(out, script_string_literal(entry.new_path));
      line(out, "");
    }
    line(out, "");
  }
  return out;
}

std::string render_repath_lisp(const RepathPlan& plan, std::string_view trigger,
                               std::string_view generated_at, std::uint64_t dwg_hosts_skipped) {
  std::string out;
  line(out,
       ";; Dravolint - XREF repath (AutoLISP). Load with APPLOAD, then run DVREPATH, or paste");
  line(out,
       ";; at the command line. Runs against the CURRENTLY OPEN drawing; references that aren't");
  line(out,
       ";; in the open drawing are reported as not found. TEST ON A COPY, then save the drawing.");
  line(out, ";; Generated: " + strip_line_breaks(generated_at) +
                "   Trigger: " + strip_line_breaks(trigger));
  if (dwg_hosts_skipped > 0) {
    line(out, ";; NOTE: " + std::to_string(dwg_hosts_skipped) +
                  " DWG host(s) skipped (no LibreDWG/dwgread).");
  }
  // Every host's commands go into one DVREPATH function, which runs in the open drawing; host
  // names appear only as comments, so the entries of every host are sent.
  line(out, "(defun c:DVREPATH ( / )");
  // "\\n" in the C++ literal writes \n into the LISP string, which princ prints as a new line.
  if (plan.per_host.empty()) line(out, "  (princ \"\\nDravolint: nothing to repath.\")");
  for (const records::RepathHost& host : plan.per_host) {
    line(out, "  ;; ----- host: " + strip_line_breaks(host.host_name) + " -----");
    for (const records::RepathEntry& entry : host.entries) {
      line(out, "  (command \"_.-XREF\" \"_Path\" " + lisp_string_literal(entry.block) + " " +
                    lisp_string_literal(entry.new_path) + " \"\")");
    }
  }
  line(out,
       "  (princ \"\\nDravolint: repath commands sent. Save the drawing to keep the changes.\")");
  line(out, "  (princ)");
  line(out, ")");
  return out;
}

std::string compose_repath_note(bool dwgread_available, std::uint64_t dwg_hosts_skipped,
                                std::uint64_t unresolved) {
  // Each sentence ends with a space so the next one joins cleanly, which leaves a trailing space;
  // a missing dwgread and skipped hosts are reported separately, so both sentences can appear.
  std::string note =
      "The script is a text artifact you run inside AutoCAD - Dravolint never opens or writes "
      "drawing contents. "
      "Test on a copy and keep your change log / Undo as the safety net. ";
  if (!dwgread_available) {
    note +=
        "DWG host drawings need LibreDWG (dwgread) - put it on PATH or set DWGREAD to include "
        "them. ";
  }
  if (dwg_hosts_skipped > 0) {
    note += std::to_string(dwg_hosts_skipped) +
            " DWG host(s) were not scanned, so their references are not in this script. ";
  }
  if (unresolved > 0) {
    note += std::to_string(unresolved) +
            " reference(s) needed a fix but couldn't be resolved automatically (no in-folder "
            "match, ambiguous, or "
            "outside the synced tree) - review these by hand. ";
  }
  return note;
}

records::RepathResult assemble_repath_result(RepathPlan plan, std::string_view mode,
                                             std::string_view generated_at,
                                             std::uint64_t dwg_hosts_skipped,
                                             bool dwgread_available) {
  records::RepathResult result;
  result.mode = std::string(mode);
  // The counts come from the plan and go into the .scr header; the AutoLISP text does not show
  // them.
  result.hosts_affected = plan.per_host.size();
  for (const records::RepathHost& host : plan.per_host) result.repaths_total += host.entries.size();
  const std::string trigger = repath_trigger_text(mode);
  // Both renders read plan.per_host, so they must run before per_host and unresolved_references
  // are moved out below; moving first would leave both texts without their entries.
  result.script_text = render_repath_scr(plan, trigger, generated_at, result.hosts_affected,
                                         result.repaths_total, dwg_hosts_skipped);
  result.lisp_text = render_repath_lisp(plan, trigger, generated_at, dwg_hosts_skipped);
  result.note = compose_repath_note(dwgread_available, dwg_hosts_skipped, plan.unresolved);
  result.unresolved = plan.unresolved;
  result.dwg_hosts_skipped = dwg_hosts_skipped;
  result.dwgread_available = dwgread_available;
  result.per_host = std::move(plan.per_host);
  result.unresolved_references = std::move(plan.unresolved_references);
  return result;
}

}  // namespace dravolint::repath
