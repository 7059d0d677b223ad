#include "journal/move.h"

#include <set>
#include <unordered_map>

#include "journal/apply.h"
#include "journal/file_ops.h"
#include "journal/folder_log.h"
#include "journal/journal.h"
#include "journal/keys.h"
#include "journal/sqlite.h"
#include "journal/target_names.h"
#include "platform/file_stream.h"
#include "platform/fs.h"
#include "platform/link_move.h"
#include "platform/path_text.h"
#include "platform/walk.h"
#include "text/unicode.h"
#include "text/utf8.h"

namespace dravolint::journal {
namespace {

bool is_blank(std::string_view text) {
  return text.find_first_not_of(" \t\r\n\v\f") == std::string_view::npos;
}

bool inside_or_equal(const std::string& path, const std::string& root) {
  return path == root || lies_inside(path, root);
}

// The nearest existing folder at or above `folder`, resolved through every link. The
// folders below it do not exist yet and will be made inside it.
std::string resolved_existing_ancestor(const std::string& folder) {
  std::optional<std::string> current = folder;
  while (current) {
    if (platform::is_present(*current)) return canonical_or_written(*current);
    current = parent_folder(*current);
  }
  return folder;
}

}  // namespace

Result<records::ApplyResult> apply_move_batch(const std::string& changelog_path,
                                              std::string_view kind, const std::string& root,
                                              const std::vector<records::MoveItem>& items,
                                              const ApplyHook& hook, const MoveNotice& notice) {
  auto db = open_changelog(changelog_path);
  if (!db.ok()) return db.error();
  if (is_blank(root)) return Error{"internal error: reorg/archive batch has no target root folder"};

  records::ApplyResult result;
  std::vector<PlannedRename> planned;
  std::set<std::string> taken;  // targets, composed and lower-cased
  ComposedNames composed;
  TargetNames target_names(composed);
  std::vector<std::string> source_folders;
  std::set<std::string> source_seen;
  std::uint64_t refused = 0;
  std::size_t to_move = 0;
  // A refused item is journalled with the batch too, as a failed row with its reason.
  auto refuse = [&](const records::MoveItem& item, std::string message, const char* reason) {
    ++refused;
    if (!message.empty()) result.messages.push_back(std::move(message));
    result.not_done.push_back({item.old_path, reason});
    planned.push_back(PlannedRename{lossy_utf8(platform::shown_part(item.old_path)),
                                    lossy_utf8(platform::shown_part(item.new_path)), 0, reason});
  };

  // Each archived copy's keeper, by the copy's path as its row holds it.
  std::unordered_map<std::string, std::string> keepers;

  const auto lexical_root = normalize_lexically(root);
  const std::string resolved_root = canonical_or_written(root);

  // Files born after this are never those the batch moves (journal/keys.h prove_file).
  const std::int64_t planned_ns = birth_clock_ns();
  // The links of the tree as they stand now, not as the dry run found them: one made since
  // would lead nowhere as surely.
  platform::LinksInTree links(lexical_root.value_or(root));
  if (!items.empty() && lexical_root) {
    platform::WalkHooks hooks;
    hooks.on_entry = [&](platform::WalkEntry e) { links.note(e); };
    hooks.on_linked_folder = [&](platform::WalkEntry e) { links.note(e); };
    platform::walk_tree(*lexical_root, platform::keep_every_entry, hooks);
  }
  std::vector<std::size_t> accepted;  // index in `planned` of each move let through
  std::vector<platform::LinkedMove> moves;

  for (const records::MoveItem& asked : items) {
    records::MoveItem item = asked;
    item.old_path = with_climbs_resolved(asked.old_path);
    item.new_path = with_climbs_resolved(asked.new_path);
    const std::string& old_path = item.old_path;
    const std::string& new_path = item.new_path;
    if (is_blank(new_path) || last_component(new_path).empty() || !is_acceptable_path(new_path)) {
      refuse(item, "skipped (invalid target): " + lossy_utf8(new_path), "invalid name");
      continue;
    }
    if (!is_acceptable_path(old_path) || last_component(old_path).empty()) {
      refuse(item, "skipped (invalid name): " + lossy_utf8(old_path), "invalid path");
      continue;
    }
    const auto lexical_target = normalize_lexically(new_path);
    if (!lexical_root || !lexical_target || !lies_inside(*lexical_target, *lexical_root) ||
        !inside_or_equal(resolved_existing_ancestor(*parent_folder(*lexical_target)),
                         resolved_root)) {
      refuse(item, "skipped (target outside audited folder): " + new_path, "outside folder");
      continue;
    }
    // Every name written below the root, a rename's rule: no control character, nothing
    // Windows users of the share could not open.
    if (TargetNames::holds_invalid_name(*lexical_target, *lexical_root)) {
      refuse(item, "skipped (invalid target): " + lossy_utf8(new_path), "invalid name");
      continue;
    }
    // A name no scan would ever see again: the drawing would drop out of every audit.
    if (TargetNames::holds_hidden_name(*lexical_target, *lexical_root)) {
      refuse(item, "skipped (hidden name): " + new_path, "hidden name");
      continue;
    }
    const auto size = platform::sized_file_if_file(old_path);
    if (!size) {
      refuse(item, "skipped (missing): " + old_path, "missing");
      continue;
    }
    const std::string source_folder = *parent_folder(old_path);
    // The file is taken from its folder as reached from the root without following a link,
    // so its folder must lie inside the root as written too, not only once resolved.
    const auto lexical_source = normalize_lexically(source_folder);
    if (!lexical_source || !inside_or_equal(*lexical_source, *lexical_root) ||
        !inside_or_equal(canonical_or_written(source_folder), resolved_root)) {
      refuse(item, "skipped (source outside audited folder): " + old_path, "outside folder");
      continue;
    }
    // Nor is a file of a hidden folder below the root, or a hidden file: the walk never
    // enters or shows them, so no plan names one (a ".git" folder's files are not drawings).
    if (TargetNames::holds_hidden_name(join_path(*lexical_source, last_component(old_path)),
                                       *lexical_root)) {
      refuse(item, "skipped (hidden name): " + lossy_utf8(old_path), "hidden name");
      continue;
    }
    if (same_components(new_path, old_path)) {
      refuse(item, "", "unchanged");
      continue;
    }
    const std::string target_folder = *parent_folder(*lexical_target);
    // A link reads its target from its own folder: moved, it must still reach its file. One the
    // walk met is judged with the whole batch below, where what it leads to may move too.
    if (!links.knows_link(old_path) &&
        platform::link_after_move(old_path, target_folder) == platform::LinkMove::leads_elsewhere) {
      refuse(item, "skipped (link would lead elsewhere): " + old_path, "link target");
      continue;
    }
    if (item.keeper) {
      // The keeper is read, never moved: any file the page names will do, but never the
      // copy itself, which would always hold its own bytes.
      const auto copy = platform::file_id(old_path);
      if (!is_acceptable_path(*item.keeper) || (copy && platform::file_id(*item.keeper) == copy)) {
        refuse(item, "skipped (invalid keeper): " + lossy_utf8(*item.keeper), "invalid path");
        continue;
      }
    }
    std::string lowered = text::to_lower(text::to_nfc(new_path));
    // Taken too where the target folder holds the name in another letter case or Unicode
    // spelling, unless that entry is the file itself, changing only its case in place.
    if (taken.count(lowered) != 0 || platform::is_present(new_path) ||
        composed.held_otherwise(target_folder, last_component(*lexical_target),
                                target_folder == source_folder ? last_component(old_path) : "") ||
        target_names.makes_twin_folder(*lexical_target, *lexical_root)) {
      refuse(item, "skipped (target collision): " + std::string(last_component(new_path)),
             "name taken");
      continue;
    }
    taken.insert(std::move(lowered));
    target_names.accept(*lexical_target, *lexical_root);
    if (source_seen.insert(source_folder).second) source_folders.push_back(source_folder);
    if (item.keeper) keepers.insert_or_assign(old_path, *item.keeper);
    accepted.push_back(planned.size());
    moves.push_back({old_path, new_path});
    planned.push_back(
        PlannedRename{old_path, new_path, size->size, {}, file_id_text(*size, planned_ns)});
    ++to_move;
  }
  // A move that would leave a link leading elsewhere or nowhere once the batch is done stays,
  // journalled as refused like any other.
  for (platform::LinkBreak& held : links.breaks(moves)) {
    PlannedRename& row = planned[accepted[held.move]];
    const std::string old_path = row.old_path;
    ++refused;
    --to_move;
    if (held.moved_link) {
      result.messages.push_back("skipped (link would lead elsewhere): " + old_path);
      result.not_done.push_back({old_path, "link target"});
      row = PlannedRename{lossy_utf8(platform::shown_part(old_path)),
                          lossy_utf8(platform::shown_part(row.new_path)), 0, "link target"};
      continue;
    }
    result.messages.push_back("skipped (link would lead nowhere): " + held.links.front() +
                              " leads to " + old_path);
    records::NotDone not_done{old_path, "breaks link"};
    not_done.links = held.links;
    result.not_done.push_back(std::move(not_done));
    row = PlannedRename{lossy_utf8(platform::shown_part(old_path)),
                        lossy_utf8(platform::shown_part(row.new_path)), 0, "breaks link"};
  }

  result.skipped = refused;
  // Nothing to move: nothing changes, and no batch is written.
  if (to_move == 0) return result;

  auto batch_id = create_batch(*db, kind, root, planned);
  if (!batch_id.ok()) return batch_id.error();
  // A copy is archived only while it still holds its keeper's bytes: one saved over since the
  // search (or whose keeper was) is another drawing now, and stays.
  MoveGate same_as_keeper;
  if (!keepers.empty()) {
    same_as_keeper = [&keepers](const std::string& old_path, const platform::OpenFolder& folder,
                                const std::string& name) -> std::optional<MoveRefused> {
      const auto keeper = keepers.find(old_path);
      if (keeper == keepers.end()) return std::nullopt;
      auto copy = platform::open_regular_file_in(folder, name);
      auto kept = platform::open_regular_file(keeper->second, /*follow_final_link=*/false);
      if (copy.ok() && kept.ok() && platform::same_bytes(*copy, *kept)) return std::nullopt;
      return MoveRefused{"skipped (changed since the search): " + old_path, "changed"};
    };
  }
  auto counts = apply_batch(*db, batch_id.value(), true, result.messages, hook, &result.not_done,
                            notice, same_as_keeper);
  if (!counts.ok()) return counts.error();
  // The folders the moves emptied go, each noted first with the identity it had, so that an
  // undo puts that very folder back for every batch that knew it.
  FoldersBeneathRoot beneath(root);
  prune_folders(raw_db(*db), batch_id.value(), beneath, folders_to_tidy(root, source_folders),
                result.messages, hook);
  result.batch_id = batch_id.value();
  result.applied = counts->moved;
  result.skipped = refused + counts->failed;
  return result;
}

}  // namespace dravolint::journal
