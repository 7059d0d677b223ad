// app/commands/journal.cpp: the commands that rename, move and restore files through the
// change journal. The journal service owns every check and every per-file message; these
// bodies add the journal's path, the batch kind and the applying count around the call.
#include "records/journal.h"

#include "app/applying.h"
#include "app/commands/commands.h"
#include "app/data_paths.h"
#include "journal/apply.h"
#include "journal/move.h"
#include "journal/undo.h"
#include "records/command_args.h"

namespace dravolint::app::commands {

namespace {

// The journal lives in the data folder; the folder is made private before the journal makes
// its file there.
Result<std::string> journal_path(App& app) {
  return data_file_for_writing(app, "changelog.sqlite");
}

Result<std::string> apply_result_json(const Result<records::ApplyResult>& result) {
  if (!result.ok()) return result.error();
  return records::serialize_apply_result(result.value());
}

Result<std::string> move_batch(const Args& args, App& app, std::string_view kind) {
  auto root = args.path("root");
  if (!root.ok()) return root.error();
  auto items = args.record("items", records::move_items_from_command_arg);
  if (!items.ok()) return items.error();
  auto changelog = journal_path(app);
  if (!changelog.ok()) return changelog.error();
  ApplyingGuard applying(app);
  return apply_result_json(
      journal::apply_move_batch(changelog.value(), kind, root.value(), items.value()));
}

}  // namespace

Result<std::string> apply_renames(const Args& args, App& app) {
  auto items = args.record("items", records::rename_items_from_command_arg);
  if (!items.ok()) return items.error();
  auto changelog = journal_path(app);
  if (!changelog.ok()) return changelog.error();
  ApplyingGuard applying(app);
  return apply_result_json(journal::apply_rename_items(changelog.value(), items.value()));
}

Result<std::string> apply_reorg(const Args& args, App& app) {
  return move_batch(args, app, "reorg");
}

Result<std::string> apply_archive(const Args& args, App& app) {
  return move_batch(args, app, "archive");
}

Result<std::string> rollback_batch(const Args& args, App& app) {
  auto id = args.whole_number("id");
  if (!id.ok()) return id.error();
  auto changelog = journal_path(app);
  if (!changelog.ok()) return changelog.error();
  ApplyingGuard applying(app);
  return apply_result_json(journal::undo_batch(changelog.value(), id.value()));
}

}  // namespace dravolint::app::commands
