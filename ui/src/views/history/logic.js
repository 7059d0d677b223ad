// The History view's rules: badge labels, counts and sentences of the change history, the
// date bounds of a search and when Undo is offered. Pure functions, checked without a page;
// times, sizes and names are the kit's, shared with every view.
import { groupDigits, plural, countText, relName, baseName, shownPath } from '../../kit/format.js';
import { SKIPPED, STOPPED_PART_WAY, reasonCounts, undoWhy } from '../../kit/refusal_words.js';

// The one name for a batch that stopped after some of its files moved, whichever way the
// journal recorded it.
export const STOPPED = STOPPED_PART_WAY;

const STATUS_BADGES = {
  applied: ['Applied', 'Applied to disk and fully reversible — click Undo to restore the original names.'],
  rolledback: ['Undone', 'Undone — the files are back at their original names.'],
  // Only an undo that left rows behind marks a batch partial.
  partial: ['Partly rolled back', 'Some changes were undone; the rest still stand and can be undone once what blocks them is undone.'],
  // Applied, with files skipped: the report's heading for such a batch.
  partlyapplied: ['Partially applied', 'Applied, but some files were skipped (for example, a name clash) — those were left as they were. What was changed is still reversible.'],
  planned: ['Planned', 'Previewed but not applied — nothing on disk has changed yet.'],
  // Marked before its first move and never ended (a full disk, the journal taken, the program
  // closed): some files moved, the rest were never tried. Running still, or settled since.
  stopped: [STOPPED, 'It stopped part-way: the files it changed stay changed, the rest were not tried. Undo puts back the files it changed.'],
  // Every file skipped, or the apply stopped before its first change (the journal taken by
  // another program, its disk full or failing): the core reads such a batch so, never planned.
  notapplied: ['Not applied', 'Not applied — nothing on disk changed (every file was skipped, or the apply stopped before its first change), so there is nothing to undo.'],
};

const KIND_BADGES = {
  rename: ['Rename', 'Files renamed in place.'],
  reorg: ['Reorganize', 'Files moved into a new folder structure.'],
  archive: ['Archive', 'Duplicate files moved into an _archive folder.'],
};

// How the journal may record a batch that stopped part-way: "underway" while it runs or
// until the next open settles it, "stopped" once settled.
const STOPPED_STATUSES = new Set(['underway', 'stopped']);

const own = (table, key) => Object.prototype.hasOwnProperty.call(table, key);

// Any other status shows its raw text and has no help.
export function statusLabel(status) {
  const key = String(status ?? '');
  return own(STATUS_BADGES, key) ? STATUS_BADGES[key][0] : key;
}

export function statusHelp(status) {
  const key = String(status ?? '');
  return own(STATUS_BADGES, key) ? STATUS_BADGES[key][1] : '';
}

// Batches written before kinds existed carry none: they are renames.
function kindKey(kind) {
  return kind === undefined || kind === null || kind === '' ? 'rename' : String(kind);
}

export function kindLabel(kind) {
  const key = kindKey(kind);
  return own(KIND_BADGES, key) ? KIND_BADGES[key][0] : key;
}

export function kindHelp(kind) {
  const key = kindKey(kind);
  return own(KIND_BADGES, key) ? KIND_BADGES[key][1] : '';
}

// A date picker's "YYYY-MM-DD" as Unix seconds at the start (00:00:00) or end (23:59:59) of
// that local day, so a To date includes its whole day. null for an empty or unreadable date.
export function dayBound(text, endOfDay) {
  const m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(String(text ?? '').trim());
  if (!m) return null;
  const [year, month, day] = [Number(m[1]), Number(m[2]), Number(m[3])];
  const d = endOfDay ? new Date(year, month - 1, day, 23, 59, 59) : new Date(year, month - 1, day, 0, 0, 0);
  if (Number.isNaN(d.getTime()) || d.getFullYear() !== year || d.getMonth() !== month - 1 || d.getDate() !== day) {
    return null;
  }
  return Math.floor(d.getTime() / 1000);
}

// The two sides of one change, as short as they can be and still tell it: a rename in place
// shows the two names; a move shows each name under the folders where the two paths part
// ("incoming/Pier model.dxf" → "dwg/Pier model.dxf"). Only "/" separates folders.
export function changeNames(oldPath, newPath) {
  const a = String(oldPath ?? '').split('/');
  const b = String(newPath ?? '').split('/');
  let shared = 0;
  while (shared < a.length - 1 && shared < b.length - 1 && a[shared] === b[shared]) shared += 1;
  return { old: a.slice(shared).join('/'), new: b.slice(shared).join('/') };
}

// The two sides of one change of a batch as its undo preview names them, each under the
// batch's folder (`root`), as an outcome names its files: a rename names its folder once,
// before the name the file has ("Old/Elevations.dwg" → "elevations.dwg"); a move names both
// ("dwg/Pier model.dxf" → "incoming/Pier model.dxf"). Two files of one name in two folders
// are then told apart. With no folder known, the short form of changeNames.
export function batchChangeNames(fromPath, toPath, root) {
  if (!String(root ?? '')) return changeNames(fromPath, toPath);
  const from = shownPath(fromPath);
  const to = shownPath(toPath);
  const sameFolder = from.slice(0, from.lastIndexOf('/')) === to.slice(0, to.lastIndexOf('/'));
  return { old: relName(from, root), new: sameFolder ? baseName(to) : relName(to, root) };
}

// A path in the pieces it may break between on a narrow line: each folder with the "/" after
// it, then the last name ("/srv/2401 Riverside/dwg" -> "/", "srv/", "2401 Riverside/", "dwg").
// A line never breaks inside a folder's name while a "/" is there to break at.
export function pathParts(path) {
  return String(path ?? '').split(/(?<=\/)/).filter((part) => part !== '');
}

export function files(n) {
  return countText(n, 'file', 'files');
}

const CHANGED_VERBS = { rename: 'renamed', reorg: 'moved', archive: 'archived' };

// What a batch did to the disk, apart from what it skipped: "1,431 renamed · 32 skipped";
// "· 400 undone" joins in while part of it is undone and part still stands. A batch whose rows
// are not told apart (a journal from before they were, or one never carried out) reads by its
// whole count: "1,463 files".
export function batchCountText(batch) {
  const done = Number(batch?.done) || 0;
  const undone = Number(batch?.undone) || 0;
  const refused = Number(batch?.refused) || 0;
  // Rows whose move was under way when the batch stopped, not settled yet: each moved or not.
  const doubtful = inProgress(batch);
  const changed = done + undone + doubtful;
  if (changed === 0 && refused === 0) return files(Number(batch?.count) || 0);
  const verb = CHANGED_VERBS[kindKey(batch?.kind)] || 'changed';
  const parts = [];
  if (changed > 0) parts.push(`${doubtful > 0 ? 'up to ' : ''}${groupDigits(changed)} ${verb}`);
  if (undone > 0 && done > 0) parts.push(`${groupDigits(undone)} undone`);
  // Files a stopped batch never tried were refused by nothing: they are counted apart.
  const refusals = Array.isArray(batch?.refusals) ? batch.refusals : [];
  const untried = refusals.filter((r) => r?.reason === 'stopped').reduce((n, r) => n + (Number(r.count) || 0), 0);
  const skipped = refused - untried;
  if (skipped > 0) parts.push(`${groupDigits(skipped)} ${SKIPPED}${refusalReasons(refusals.filter((r) => r?.reason !== 'stopped'))}`);
  if (untried > 0) parts.push(`${groupDigits(untried)} not tried`);
  return parts.join(' · ');
}

// ": 1 in use, 1 name taken", largest first, in the names every view gives the reasons;
// '' when the batch names no reasons.
export function refusalReasons(refusals) {
  const counted = reasonCounts(refusals);
  return counted ? `: ${counted}` : '';
}

// The status a batch's badge shows: an undo that left rows behind marks the batch partial even
// when it moved none back; with no change undone (the batch list counts them) it still reads
// as applied.
export function shownStatus(batch, restorable = 0) {
  let status = batch?.status;
  if (STOPPED_STATUSES.has(status)) return 'stopped';
  // An older build left a stopped batch "planned": with a file moved, it stopped part-way.
  if (status === 'planned' && (Number(batch?.done) > 0 || inProgress(batch) > 0 || Number(restorable) > 0)) return 'stopped';
  if (status === 'partial' && batch.undone !== undefined && batch.undone !== null && Number(batch.undone) === 0) status = 'applied';
  // Applied with files skipped reads as the report heads it: partially applied.
  if (status === 'applied' && Number(batch?.refused) > 0) return 'partlyapplied';
  return status;
}

// A batch's badge with how far a stopped one got: "Stopped part-way: 511 renamed" ("moved"
// for a reorganisation or an archive); any other batch's badge is its status's label. Until
// the stop is settled, the files whose move was under way may or may not have moved: "up to
// 512 renamed".
export function batchStatusLabel(batch, restorable = 0) {
  const status = shownStatus(batch, restorable);
  if (status !== 'stopped') return statusLabel(status);
  const upTo = inProgress(batch) > 0 ? 'up to ' : '';
  return `${STOPPED}: ${upTo}${groupDigits(stoppedCount(batch, restorable))} ${movedVerb(batch?.kind)}`;
}

// The rows of a batch whose move was under way when the list was read (journal/history.cpp).
function inProgress(batch) {
  return Number(batch?.in_progress) || 0;
}

// The files a stopped batch carried out: the list's count (with those that may have moved),
// or for a journal that does not count them, what its undo would put back.
function stoppedCount(batch, restorable) {
  return Math.max((Number(batch?.done) || 0) + inProgress(batch), Number(restorable) || 0);
}

function movedVerb(kind) {
  return kindKey(kind) === 'rename' ? 'renamed' : 'moved';
}

// The badge of one change in a search: in a partly rolled back batch, whether this change was
// reverted or still stands, when the row says so (its own `status`); else the batch's badge.
export function rowStatus(row) {
  if (STOPPED_STATUSES.has(row?.batch_status)) return { label: STOPPED, hint: statusHelp('stopped') };
  if (row?.batch_status === 'partial') {
    if (row.status === 'rolledback') return { label: 'Reverted', hint: 'This change was undone — the file is back at its original name or folder.' };
    if (row.status === 'done' || row.status === 'in_progress') return { label: 'Applied', hint: 'This change still stands and can be undone once what blocks it is undone.' };
  }
  return { label: statusLabel(row?.batch_status), hint: statusHelp(row?.batch_status) };
}

// The tail of an undo's headline: " from an earlier batch" while a later batch of the list
// still stands (applied, or undone only in part); '' when every later one is undone, or
// there is none.
export function earlierBatchTail(id, batches) {
  const undone = Number(id);
  const standing = (Array.isArray(batches) ? batches : [])
    .some((b) => Number(b?.id) > undone && (b.status === 'applied' || b.status === 'partial' || STOPPED_STATUSES.has(b.status)));
  return standing ? ' from an earlier batch' : '';
}

// The line under the 50 drawn batches when the journal holds more.
export function overflowText(rest) {
  return `Showing the 50 most recent. ${countText(rest, 'older batch', 'older batches')} ${plural(rest, 'is', 'are')} in the log — search above to find a specific file or batch.`;
}

// What an undo's headline counts, as the view that applied the batch says it: renames for a
// rename batch, moves for a reorganisation or an archive.
export function undoWords(kind) {
  return kindKey(kind) === 'rename' ? ['rename', 'renames'] : ['move', 'moves'];
}

// What an undo does to a file of the batch: a move goes back to its folder, a rename to its name.
function restoredTo(n, kind) {
  const key = kindKey(kind);
  return key === 'reorg' || key === 'archive'
    ? `moved back to ${plural(n, 'its original folder', 'their original folders')}`
    : `restored to ${plural(n, 'its original name', 'their original names')}`;
}

// The preview's heading: what the undo can restore now (`n`), and how many rows it must
// leave (`blocked`, marked in the list under it).
export function undoHeading(n, kind = 'rename', blocked = 0) {
  if (n <= 0 && blocked > 0) {
    return `Nothing in this batch can be undone now: ${plural(blocked, 'its file is', `all ${groupDigits(blocked)} files are`)} held — see why below.`;
  }
  // A row is held by a later batch, a file gone, another file at its name or CAD: the list
  // under the heading says which, so the heading blames none of them.
  const held = blocked > 0 ? ` ${groupDigits(blocked)} more can’t be undone now — see why below.` : '';
  return `Undo this batch? ${files(n)} will be ${restoredTo(n, kind)}.${held}`;
}

// The preview's commit button: "Undo 3 files", or what stands when nothing can be undone.
export function undoButtonLabel(n) {
  return n > 0 ? `Undo ${files(n)}` : 'Nothing can be undone now';
}

// The words on an undo preview's row that the undo will leave: a later batch, still applied,
// moved its file away or put another file at one of its names. '' for a row it will restore.
export function laterBatchNote(laterBatch) {
  const n = Number(laterBatch);
  return Number.isInteger(n) && n > 0 ? undoWhy('later batch', '', n) : '';
}

// Why the undo will leave a preview's row, by the core's keyword ("later batch", "name taken",
// "missing", "in use", …), or '' for a row it will restore. A row that names only the later
// batch that holds it is held by that batch.
export function heldReason(row) {
  if (typeof row?.blocked === 'string' && row.blocked !== '') return row.blocked;
  const later = Number(row?.later_batch);
  return Number.isInteger(later) && later > 0 ? 'later batch' : '';
}

// A preview's rows with those the undo will leave first, each part in the order it came: the
// rows the user must see before confirming are never the ones cut off under "…and N more".
export function heldFirst(rows) {
  const list = Array.isArray(rows) ? rows : [];
  return [...list.filter((r) => heldReason(r) !== ''), ...list.filter((r) => heldReason(r) === '')];
}

export function searchSummary(result) {
  const rows = Array.isArray(result?.rows) ? result.rows.length : 0;
  const total = Number(result?.total) || 0;
  if (rows === 0) {
    return 'No change recorded for that search in this log. Only batches you’ve applied are recorded here — try a different name or widen the filters.';
  }
  if (result.truncated) return `Showing the first ${groupDigits(rows)} of ${groupDigits(total)} matching changes — narrow your search to see the rest.`;
  return `${countText(total, 'matching change', 'matching changes')}.`;
}

// Undo is offered for what undo can restore: applied and partial batches, those that stopped
// part-way, and interrupted ones an older build left planned with rows done or in progress.
export function canUndo(batch, restorable = 0) {
  const status = batch?.status;
  if (status === 'applied' || status === 'partial' || STOPPED_STATUSES.has(status)) return true;
  return status === 'planned' && restorable > 0;
}

// The report panel's line once the report is written.
export function reportWrittenText(written) {
  return `✓ Wrote ${countText(written, 'operation', 'operations')} to the report. Opening it — then Print → Save as PDF.`;
}
