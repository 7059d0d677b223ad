#include "records/audit.h"

#include "records/record_io.h"

namespace dravolint::records {

namespace {

// Key names, quotes, commas and numbers of one proposal, beside its five texts.
constexpr std::size_t kProposalOverhead = 80;

// An upper-bound guess of the written size, so that the answer grows in place instead of
// being copied over and over as it doubles. Escapes may still push it past the guess.
std::size_t estimated_size(const ScanResult& result) {
  std::size_t size = 128 + result.root.size();
  for (const RenameProposal& p : result.proposals) {
    size += kProposalOverhead + p.old_name.size() + p.new_name.size() + p.path.size() +
            p.status.size() + p.reason.size();
  }
  return size + size / 32;
}

}  // namespace

std::string name_check_to_json(const NameCheck& check) {
  return to_compact_json(check);
}

std::string scan_result_to_json(const ScanResult& result) {
  std::string out;
  out.reserve(estimated_size(result));
  append_compact_json(out, result);
  return out;
}

void rename_proposal_json(std::string& out, const RenameProposal& proposal) {
  append_compact_json(out, proposal);
}

std::string serialize_scan_progress(const ScanProgress& progress) {
  std::string out;
  append_compact_json(out, progress);
  return out;
}

}  // namespace dravolint::records
