#include "dedupe/finder.h"

#include <cstring>
#include <memory>
#include <optional>
#include <unordered_map>

#include "dedupe/normalize.h"
#include "platform/file_stream.h"
#include "platform/folder_refusal.h"
#include "platform/fs.h"
#include "platform/path_text.h"
#include "platform/walk.h"
#include "rules/compile.h"
#include "text/unicode.h"
#include "text/utf8.h"

namespace dravolint::dedupe {
namespace {

constexpr char kKeyJoin = '\x1f';

struct Candidate {
  std::string key;  // the normalised stem shared by the members
  std::vector<records::DuplicateMember> members;
};

// Whether a path found under the root (given here relative to it) may be a member at all.
bool searched(std::string_view relative) {
  if (!text::is_valid_utf8(relative)) return false;
  if (relative.size() > kArchiveFolder.size() && relative.starts_with(kArchiveFolder) &&
      relative[kArchiveFolder.size()] == '/') {
    return false;
  }
  return true;  // hidden files and folders the walk has left out already
}

std::uint64_t unix_seconds(std::int64_t seconds) {
  return seconds > 0 ? static_cast<std::uint64_t>(seconds) : 0;
}

// The bytes compared at a time from each file: two such pieces are all a comparison holds,
// whatever the files' size.
constexpr std::size_t kComparePiece = std::size_t{64} << 10;

// Up to `size` bytes of `file` into `buffer`, fewer only at its end; nothing on a failed read.
std::optional<std::size_t> read_piece(platform::FileStream& file, char* buffer, std::size_t size) {
  std::size_t have = 0;
  while (have < size) {
    auto got = file.read(buffer + have, size - have);
    if (!got.ok()) return std::nullopt;
    if (got.value() == 0) break;
    have += got.value();
  }
  return have;
}

// Whether the regular files at `a` and `b` hold the same bytes, read side by side piece by
// piece until they differ. What cannot be opened as a regular file (a link is not
// followed) or read to its end counts as different: only bytes seen to agree do.
bool same_bytes(const std::string& a, const std::string& b, char* piece_a, char* piece_b) {
  auto file_a = platform::open_regular_file(a, /*follow_final_link=*/false);
  if (!file_a.ok()) return false;
  auto file_b = platform::open_regular_file(b, /*follow_final_link=*/false);
  if (!file_b.ok()) return false;
  for (;;) {
    const std::optional<std::size_t> got_a = read_piece(file_a.value(), piece_a, kComparePiece);
    const std::optional<std::size_t> got_b = read_piece(file_b.value(), piece_b, kComparePiece);
    if (!got_a || !got_b || *got_a != *got_b) return false;
    if (*got_a == 0) return true;
    if (std::memcmp(piece_a, piece_b, *got_a) != 0) return false;
  }
}

}  // namespace

std::size_t suggest_keeper(const std::vector<records::DuplicateMember>& members) {
  std::size_t best = 0;
  for (std::size_t i = 1; i < members.size(); ++i) {
    const records::DuplicateMember& m = members[i];
    const records::DuplicateMember& b = members[best];
    bool better;
    if (m.mtime != b.mtime) {
      better = m.mtime > b.mtime;
    } else if (m.stripped != b.stripped) {
      better = m.stripped < b.stripped;
    } else if (m.name.size() != b.name.size()) {
      better = m.name.size() < b.name.size();
    } else {
      better = m.name <= b.name;  // so on a full tie the later member wins
    }
    if (better) best = i;
  }
  return best;
}

std::string group_tier(const std::vector<records::DuplicateMember>& members) {
  const std::uint64_t size = members.front().size;
  if (size == 0) return "review";
  for (const records::DuplicateMember& m : members) {
    if (m.size != size) return "review";
  }
  // Equal sizes only make the contents worth reading: every member must hold the first
  // member's bytes.
  const auto pieces = std::make_unique<char[]>(2 * kComparePiece);
  for (std::size_t i = 1; i < members.size(); ++i) {
    if (!same_bytes(members.front().path, members[i].path, pieces.get(),
                    pieces.get() + kComparePiece)) {
      return "review";
    }
  }
  return "high";
}

Result<records::DuplicateReport> scan_duplicates(const std::string& root,
                                                 const rules::CompiledRuleset& ruleset,
                                                 const records::DupOptions& options,
                                                 const DismissedKeys& dismissed) {
  if (auto refused = platform::folder_refusal(root, text::lossy_utf8(root))) return Error{*refused};

  records::DuplicateReport report;
  report.root = text::lossy_utf8(root);
  const std::string prefix = platform::join_path(root, "");
  std::unordered_map<std::string, std::size_t> index;  // match key -> position in `found`
  std::vector<Candidate> found;                        // first-seen order

  report.unreadable =
      platform::walk_tree(root, rules::ignore_filter(ruleset), [&](platform::WalkEntry entry) {
        const std::string path = std::move(entry.path);
        if (!path.starts_with(prefix)) return;  // the walk joins every path onto `root`
        if (!searched(std::string_view(path).substr(prefix.size()))) return;
        const std::string_view name = platform::last_component(path);
        auto info = platform::file_info(path);
        // Facts that cannot be read leave the file in with zeros; a folder, pipe or device
        // behind the name is not a drawing at all.
        if (info.ok() && !info->is_regular) return;
        ++report.total;

        const std::size_t dot = name.rfind('.');
        const std::string_view stem = dot == std::string_view::npos ? name : name.substr(0, dot);
        NormalizedStem normalized = normalize_stem(stem);
        std::string match_key = normalized.key;
        if (!options.cross_extension) {
          match_key += kKeyJoin;
          if (dot != std::string_view::npos) match_key += text::ascii_lower(name.substr(dot + 1));
        }
        if (options.same_folder_only) {
          match_key += kKeyJoin;
          match_key += platform::parent_folder(path).value_or(std::string());
        }

        records::DuplicateMember member;
        member.name = std::string(name);
        member.size = info.ok() ? info->size : 0;
        member.mtime = info.ok() ? unix_seconds(info->modified) : 0;
        member.created = info.ok() ? unix_seconds(info->created) : 0;
        member.stripped = normalized.stripped;
        member.path = std::move(path);

        auto [at, added] = index.try_emplace(std::move(match_key), found.size());
        if (added) found.push_back(Candidate{std::move(normalized.key), {}});
        found[at->second].members.push_back(std::move(member));
      });

  for (Candidate& candidate : found) {
    if (candidate.members.size() < 2) continue;
    if (!dismissed.empty()) {
      std::vector<std::string> paths;
      paths.reserve(candidate.members.size());
      for (const records::DuplicateMember& m : candidate.members) paths.push_back(m.path);
      if (dismissed.contains(group_key(std::move(paths)))) {
        ++report.dismissed;
        continue;
      }
    }
    candidate.members[suggest_keeper(candidate.members)].is_suggested_keeper = true;
    records::DuplicateGroup group;
    group.tier = group_tier(candidate.members);
    group.key = std::move(candidate.key);
    group.members = std::move(candidate.members);
    report.duplicates.push_back(std::move(group));
  }
  report.groups = report.duplicates.size();
  return report;
}

Result<records::DuplicateReport> find_duplicates_worker(std::string root,
                                                        rules::CompiledRuleset ruleset,
                                                        records::DupOptions options,
                                                        DismissedKeys dismissed) {
  return scan_duplicates(root, ruleset, options, dismissed);
}

}  // namespace dravolint::dedupe
