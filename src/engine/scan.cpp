/*
 * Scans a folder tree and sorts each file name into compliant, fix or review against a compiled
 * ruleset, reporting progress as JSON events. The walk first gathers every path and sends
 * "discovering" events with a total of 0, because the count is not yet known. Each name is then
 * judged, and the "checking" events carry the number found as their total. Folders that could not
 * be listed are only counted, in result.unreadable.
 */
#include "engine/scan.h"

#include <cstdint>
#include <vector>

#include "engine/path_text.h"
#include "engine/walk.h"
#include "platform/fs.h"
#include "rules/evaluate.h"
#include "text/utf8.h"

namespace dravolint::engine {
namespace {

void send_progress(records::EventSink& events, const char* phase, std::uint64_t done,
                   std::uint64_t total) {
  std::string payload = "{\"phase\":\"";
  payload += phase;
  payload += "\",\"done\":" + std::to_string(done) + ",\"total\":" + std::to_string(total) + "}";
  events.emit("scan:progress", std::move(payload));
}

}  // namespace

Result<records::ScanResult> scan_worker(const std::string& root,
                                        const rules::CompiledRuleset& ruleset,
                                        records::EventSink& events) {
  if (!platform::is_folder(root)) return Error{"Not a folder: " + root};

  records::ScanResult result;
  result.root = root;

  std::vector<std::string> files;
  result.unreadable = walk_tree(root, ruleset, [&](std::string path) {
    files.push_back(std::move(path));
    if (files.size() % 2000 == 0) send_progress(events, "discovering", files.size(), 0);
  });

  const std::uint64_t found = files.size();
  send_progress(events, "checking", 0, found);
  std::uint64_t judged = 0;
  for (const std::string& path : files) {
    ++judged;
    if (judged % 1000 == 0) send_progress(events, "checking", judged, found);
    const std::string_view name = last_component(path);
    // A path that ends in '/' has an empty last component; it is skipped and not counted.
    if (name.empty()) continue;
    if (!text::is_valid_utf8(name)) {
      // Shown for review and never renamed: no name can be proposed for bytes we cannot read.
      ++result.total;
      result.proposals.push_back(records::RenameProposal{
          lossy_utf8(name), "", lossy_utf8(path), "review", kUnprocessableNameReason});
      continue;
    }
    // Names that start with '.' are left out of total as well as out of the proposals.
    if (name.front() == '.') continue;
    ++result.total;
    rules::NameVerdict verdict = rules::evaluate_file_name(name, ruleset);
    switch (verdict.kind) {
      case rules::NameVerdict::Kind::Compliant:
        // A compliant name only raises the count; no proposal is recorded for it.
        ++result.compliant;
        break;
      case rules::NameVerdict::Kind::Fix:
        result.proposals.push_back(records::RenameProposal{std::string(name),
                                                           std::move(verdict.proposed), path,
                                                           "fix", std::move(verdict.reason)});
        break;
      case rules::NameVerdict::Kind::Review:
        result.proposals.push_back(records::RenameProposal{std::string(name), "", path, "review",
                                                           std::move(verdict.reason)});
        break;
    }
  }
  // This last event reports done equal to total, even when the count is not a multiple of 1000.
  send_progress(events, "checking", found, found);
  return result;
}

}  // namespace dravolint::engine
