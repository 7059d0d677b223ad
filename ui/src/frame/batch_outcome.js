// How a batch's outcome is told, the same way in every view that applies or undoes one:
// every file done takes the done look; some refused takes the warning look, with the refused
// files named (the first five, then how many more) and a plain reason each; nothing done
// takes the failure look. The refused files are the answer's `not_done`, each named by its
// place under the batch's folder. Pure: the views paint the look this hands back.
import { groupDigits, countText, relName } from '../kit/format.js';
import { applyWhy, undoWhy, heldOpenWhy, SKIPPED } from '../kit/refusal_words.js';

// Refused files named under an outcome; the rest are counted.
export const LISTED_REFUSALS = 5;

// The reasons' words are the kit's, shared with every view that names a skipped file.
export { applyWhy, undoWhy, heldOpenWhy } from '../kit/refusal_words.js';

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
    // The links a move would have left behind come with the refusal, not with what was sent.
    else if (item.reason === 'breaks link') why = applyWhy(item.reason, verb, item, root);
    else why = applyWhy(item.reason, verb, bySent.get(item.old_path), root);
    return `${relName(shownAt(item, undo), root)} — ${why}`;
  });
  const lines = all.slice(0, cap);
  const batches = notDone.map((item) => (undo && item.reason === 'later batch' ? Number(item.later_batch) || 0 : 0));
  let look = 'done';
  if (refused > 0) look = done > 0 ? 'partial' : 'failed';
  // With no file named, the count alone says it: no "…and N more" under nothing.
  return { look, done, refused, lines, more: lines.length > 0 ? refused - lines.length : 0, all, batches };
}

// Where a refused file is now, which is where the user finds it: an apply left it at its old
// path; an undo left it where the batch put it (`new_path`, when known), not at the path it
// would have gone back to.
function shownAt(item, undo) {
  return undo && typeof item.new_path === 'string' && item.new_path !== '' ? item.new_path : item.old_path;
}

// The class a bar takes for a look: none for done.
export function lookClass(look) {
  return look === 'partial' ? 'is-partial' : look === 'failed' ? 'is-error' : '';
}

// The last line of a list of refused files: "…and 3 more", or '' when every one is named.
export function moreLine(more) {
  return more > 0 ? `…and ${groupDigits(more)} more` : '';
}

// The line over the skipped files: "1 file skipped:"; '' when none was skipped. Apply and
// undo say it alike, whatever the batch does to a file.
export function refusedDetail(report) {
  const n = report.refused;
  if (n <= 0) return '';
  return `${countText(n, 'file', 'files')} ${SKIPPED}${report.lines.length > 0 || report.more > 0 ? ':' : '.'}`;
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

// An apply that stopped after files moved answers an error that says how far it got:
// "Renamed 511 of 1,813 files, then stopped. {cause} The 511 renamed files can be put back:
// undo batch #12 in History." ("Moved" for a reorganisation or an archive). -> { verb:
// 'rename' | 'move', done, total, batchId, headline (its first sentence), detail (the rest) },
// or null for any other error, which changed nothing.
const STOPPED_HEAD = /^(Renamed|Moved) ([\d,]+) of ([\d,]+) files, then stopped\./;

export function stoppedApply(error) {
  const text = String(error ?? '');
  const head = STOPPED_HEAD.exec(text);
  if (!head) return null;
  const count = (digits) => Number(digits.replace(/,/g, '')) || 0;
  const batch = /batch #(\d+)/.exec(text);
  return {
    verb: head[1] === 'Renamed' ? 'rename' : 'move',
    done: count(head[2]),
    total: count(head[3]),
    batchId: batch ? Number(batch[1]) : 0,
    headline: head[0],
    detail: text.slice(head[0].length).trim(),
  };
}
