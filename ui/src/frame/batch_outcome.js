// How a batch's outcome is told, the same way in every view that applies or undoes one:
// every file done takes the done look; some refused takes the warning look, with the refused
// files named (the first five, then how many more) and a plain reason each; nothing done
// takes the failure look. The refused files are the answer's `not_done`, each named by its
// place under the batch's folder. Pure: the views paint the look this hands back.
import { groupDigits, countText, baseName, relFolder, relName } from '../kit/format.js';

// Refused files named under an outcome; the rest are counted.
export const LISTED_REFUSALS = 5;

// Why an apply left a file as it was, by the core's keyword, in plain words. `verb` is what
// the batch does to a file ('rename' or 'move'); `item` is what was sent for it, when known.
export function applyWhy(reason, verb, item = null, root = '') {
  const renaming = verb === 'rename';
  switch (reason) {
    case 'missing': return renaming ? 'the original file is no longer there' : 'the file is no longer there';
    case 'invalid name':
    case 'invalid path': return renaming ? 'that name isn’t valid' : 'its new place isn’t a valid path';
    case 'read-only': return 'the folder is read-only';
    case 'in use': return 'the file is in use by another program';
    case 'name too long': return renaming ? 'the new name is too long for this disk' : 'the new path is too long for this disk';
    case 'name taken': return takenWhy(verb, item, root);
    case 'outside folder': return 'it lies outside the folder';
    case 'cross-volume': return 'its new folder is on another disk';
    case 'create folder': return 'its new folder couldn’t be made';
    case 'no safe rename': return `this disk can’t ${renaming ? 'rename' : 'move'} a file without the risk of replacing another of the same name`;
    default: return `the system refused to ${renaming ? 'rename' : 'move'} this file`;
  }
}

function takenWhy(verb, item, root) {
  if (verb === 'rename') {
    return item && item.new_name ? `“${item.new_name}” already exists here` : 'a file of that name already exists here';
  }
  if (!item || !item.new_path) return 'a file of that name is already where it would go';
  const folder = relFolder(item.new_path, root);
  return `“${baseName(item.new_path)}” is already in ${folder === '(root)' ? 'the top folder' : folder}`;
}

// Why an undo left a file where the batch put it. `path` is where the file would be restored.
export function undoWhy(reason, path, laterBatch) {
  switch (reason) {
    case 'later batch': return `changed by a later batch${laterBatch > 0 ? ` (#${laterBatch})` : ''}: undo that one first`;
    case 'name taken': return `the name “${baseName(path)}” is taken by another file now`;
    case 'missing': return 'the file is no longer where the batch left it';
    case 'read-only': return 'the folder is read-only';
    case 'in use': return 'the file is in use by another program';
    case 'outside folder': return 'its folder was moved or replaced since the batch';
    case 'create folder': return 'its old folder couldn’t be made again';
    case 'cross-volume': return 'its old folder is on another disk now';
    case 'name too long': return 'the old name is too long for this disk';
    case 'invalid name':
    case 'invalid path': return 'its old name isn’t valid here';
    case 'no safe rename': return 'this disk can’t move it back without the risk of replacing another file of the same name';
    default: return 'the system refused to move it back';
  }
}

// A drawing left as it was because CAD has it open: the lock file beside it is named, with
// what to do when nobody has it open.
export function heldOpenWhy(lockFile) {
  return `open in CAD: “${lockFile}” is beside it; if nobody has it open, delete that file and try again`;
}

// A file the core left as it was for a reason that is no refusal: it already had its new name.
const NOT_REFUSED = new Set(['unchanged']);

// The outcome of a batch, from its ApplyResult as batchOutcome reads it:
//   undo   whether it is an undo (its `not_done` names where each file would be restored)
//   verb   'rename' or 'move' (an archive moves)
//   root   the batch's folder, which the files are named under
//   sent   the items sent ({ old_path, new_name | new_path }), for the words of a name taken
// -> { look: 'done' | 'partial' | 'failed', done, refused, lines, more, all, batches }:
// `refused` counts the files refused, `lines` names the first few ("x/plan.dwg — the folder
// is read-only") and `more` counts the rest; `all` names every refused file the answer
// names, for the list that opens in full, and `batches` gives, line by line of `all`, the
// later batch that holds the file (0 for none), whose number the page makes a link.
export function outcomeOf(outcome, { undo = false, verb = 'move', root = '', sent = [], cap = LISTED_REFUSALS } = {}) {
  const done = Number(outcome && (undo ? outcome.restored ?? outcome.applied : outcome.applied)) || 0;
  const notDone = (Array.isArray(outcome && outcome.notDone) ? outcome.notDone : [])
    .filter((item) => item && typeof item.old_path === 'string' && !NOT_REFUSED.has(item.reason));
  const unchanged = (Array.isArray(outcome && outcome.notDone) ? outcome.notDone : []).filter((item) => item && NOT_REFUSED.has(item.reason)).length;
  const skipped = Number(outcome && outcome.skipped) || 0;
  const refused = Math.max(notDone.length, skipped - unchanged);
  const bySent = new Map((sent || []).map((item) => [item.old_path, item]));
  const all = notDone.map((item) => {
    let why;
    if (item.reason === 'in use' && typeof item.lock_file === 'string' && item.lock_file !== '') why = heldOpenWhy(item.lock_file);
    else if (undo) why = undoWhy(item.reason, item.old_path, Number(item.later_batch) || 0);
    else why = applyWhy(item.reason, verb, bySent.get(item.old_path), root);
    return `${relName(item.old_path, root)} — ${why}`;
  });
  const lines = all.slice(0, cap);
  const batches = notDone.map((item) => (undo && item.reason === 'later batch' ? Number(item.later_batch) || 0 : 0));
  let look = 'done';
  if (refused > 0) look = done > 0 ? 'partial' : 'failed';
  // With no file named, the count alone says it: no "…and N more" under nothing.
  return { look, done, refused, lines, more: lines.length > 0 ? refused - lines.length : 0, all, batches };
}

// The class a bar takes for a look: none for done.
export function lookClass(look) {
  return look === 'partial' ? 'is-partial' : look === 'failed' ? 'is-error' : '';
}

// The last line of a list of refused files: "…and 3 more", or '' when every one is named.
export function moreLine(more) {
  return more > 0 ? `…and ${groupDigits(more)} more` : '';
}

// The line over the refused files: "1 file couldn’t be moved:"; '' when none was refused.
// `done` is the past participle: 'renamed', 'moved', 'restored'.
export function refusedDetail(report, done) {
  const n = report.refused;
  if (n <= 0) return '';
  return `${groupDigits(n)} ${n === 1 ? 'file' : 'files'} couldn’t be ${done}${report.lines.length > 0 || report.more > 0 ? ':' : '.'}`;
}

// The headline of an undo: "↩ Undid 3 moves.", "↩ Undid 2 of 3 moves." when it left some
// files where they are, "Couldn’t undo any of the 3 moves." when it restored none; `after`
// goes before the full stop (" from an earlier batch"). The files left are named under it.
export function undoneLine(outcome, one, many, after = '') {
  const restored = outcome.restored;
  const total = restored + outcome.skipped;
  if (outcome.skipped > 0 && restored === 0) {
    return total === 1 ? `Couldn’t undo the ${one}${after}.` : `Couldn’t undo any of the ${groupDigits(total)} ${many}${after}.`;
  }
  if (outcome.skipped > 0) return `↩ Undid ${groupDigits(restored)} of ${groupDigits(total)} ${many}${after}.`;
  return `↩ Undid ${countText(restored, one, many)}${after}.`;
}

// The status after an undo: "Restored." or how many of the batch came back; then `next`.
export function restoredLine(outcome, next) {
  if (outcome.skipped > 0 && outcome.restored === 0) return `Nothing was restored. ${next}`;
  if (outcome.skipped > 0) return `Restored ${groupDigits(outcome.restored)} of ${groupDigits(outcome.restored + outcome.skipped)}. ${next}`;
  return `Restored. ${next}`;
}
