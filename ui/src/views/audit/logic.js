// The audit's pure rules: extensions, folder labels, the token diff, approval keys and what
// an apply did to each row. No DOM here, so they are tested directly.

import { plural, groupDigits, relName } from '../../kit/format.js';
import { applyWhy, heldOpenWhy, reasonName, SKIPPED, HELD_BACK, WILL_SKIP } from '../../kit/refusal_words.js';

// The extension bucket of a name: lower-cased text after the last dot; "" for none (no dot,
// a leading dot only, or a trailing dot).
export function fileExt(name) {
  const s = String(name || '');
  const dot = s.lastIndexOf('.');
  if (dot <= 0 || dot === s.length - 1) return '';
  return s.slice(dot + 1).toLowerCase();
}

// Folder labels are the kit's, shared with every view that names a file's folder.
export { separatorOf, relFolder, folderLabel } from '../../kit/format.js';

// The folder part of a proposal's full path (the path less its current name).
export function folderOf(proposal) {
  const path = String(proposal.path || '');
  const name = String(proposal.old_name || '');
  return path.endsWith(name) ? path.slice(0, path.length - name.length) : path;
}

export const DIFF_LIMIT = 400;

// Runs of changed and unchanged text between two names. Works on code points, so a
// character outside the Basic Multilingual Plane is never split in half. Returns null when
// the names should be shown whole.
export function diffNames(oldName, newName) {
  const a = Array.from(String(oldName ?? ''));
  const b = Array.from(String(newName ?? ''));
  if (a.length === 0 || b.length === 0) return null;
  if (a.length > DIFF_LIMIT || b.length > DIFF_LIMIT) return null;
  if (oldName === newName) return null;

  let pre = 0;
  while (pre < a.length && pre < b.length && a[pre] === b[pre]) pre += 1;
  let suf = 0;
  while (suf < a.length - pre && suf < b.length - pre &&
         a[a.length - 1 - suf] === b[b.length - 1 - suf]) suf += 1;
  const am = a.slice(pre, a.length - suf);
  const bm = b.slice(pre, b.length - suf);

  const oldUnits = [];
  const newUnits = [];
  if (am.length === 0) {
    for (const u of bm) newUnits.push([u, true]);
  } else if (bm.length === 0) {
    for (const u of am) oldUnits.push([u, true]);
  } else {
    const n = am.length;
    const m = bm.length;
    // lcs[i][j]: longest common subsequence of am[i..] and bm[j..].
    const lcs = Array.from({ length: n + 1 }, () => new Uint16Array(m + 1));
    for (let i = n - 1; i >= 0; i -= 1) {
      for (let j = m - 1; j >= 0; j -= 1) {
        lcs[i][j] = am[i] === bm[j] ? lcs[i + 1][j + 1] + 1 : Math.max(lcs[i + 1][j], lcs[i][j + 1]);
      }
    }
    let i = 0;
    let j = 0;
    while (i < n && j < m) {
      if (am[i] === bm[j]) {
        oldUnits.push([am[i], false]);
        newUnits.push([bm[j], false]);
        i += 1;
        j += 1;
      } else if (lcs[i + 1][j] >= lcs[i][j + 1]) {
        oldUnits.push([am[i], true]);
        i += 1;
      } else {
        newUnits.push([bm[j], true]);
        j += 1;
      }
    }
    for (; i < n; i += 1) oldUnits.push([am[i], true]);
    for (; j < m; j += 1) newUnits.push([bm[j], true]);
  }
  const head = a.slice(0, pre).join('');
  const tail = a.slice(a.length - suf).join('');
  return { old: toRuns(head, oldUnits, tail), new: toRuns(head, newUnits, tail) };
}

function toRuns(head, units, tail) {
  const runs = [];
  const push = (text, changed) => {
    if (text === '') return;
    const last = runs[runs.length - 1];
    if (last && last.changed === changed) last.text += text;
    else runs.push({ text, changed });
  };
  push(head, false);
  for (const [u, changed] of units) push(u, changed);
  push(tail, false);
  return runs;
}

// Why a typed name cannot be used, in the drawer before anything is sent: nothing was tried,
// and the reason is the core's own test on a new name (platform::is_invalid_new_name).
export const INVALID_NAME_NOTE = 'Can’t use that name — nothing was renamed';

// Why the core would refuse `name` as a new name, or '' when it would take it: a separator, a
// control character, "." or "..", and what Windows users of the share could not open (: ? *
// " < > |, a trailing dot or blank, a device name such as CON or COM1 before the first dot).
export function unusableNameWhy(name) {
  const s = String(name);
  if (s === '') return 'a file needs a name';
  if (s === '.' || s === '..') return `“${s}” names a folder, not a file`;
  const separator = s.match(/[\\/]/);
  if (separator) return `a name can’t hold “${separator[0]}”, which separates folders`;
  if (/[\u0000-\u001f\u007f]/.test(s)) return 'it holds a control character';
  const windows = s.match(/[:?*"<>|]/);
  if (windows) return `Windows can’t open a name with “${windows[0]}” in it`;
  if (s.endsWith('.')) return 'Windows can’t open a name that ends in a dot';
  if (s.endsWith(' ')) return 'Windows can’t open a name that ends in a blank';
  const device = s.match(/^(con|prn|aux|nul|com[1-9]|lpt[1-9])(\.|$)/i);
  if (device) return `“${device[1].toUpperCase()}” is a device name on Windows, which can’t open such a file`;
  return '';
}

export function isUnusableName(name) {
  return unusableNameWhy(name) !== '';
}

// The line of a row an apply skipped: the one word, then why (which starts with the
// reason's name, the row's badge). A row the scan found held has not been tried yet: it says
// what the apply will do (`ahead`).
function skippedNote(why, tail = '', ahead = false) {
  const word = ahead ? WILL_SKIP : `${SKIPPED[0].toUpperCase()}${SKIPPED.slice(1)}`;
  return `${word} — ${why}.${tail}`;
}

export function takenNote(newName) {
  return skippedNote(applyWhy('name taken', 'rename', { new_name: newName }), ' Edit the name to choose another.');
}

// The flag of a row the core did not rename: its badge (`blocked`, the reason's name), the
// row's line (`blockNote`) and the reason alone (`why`), for a list of skipped files.
// `ahead`: the flag of a file the apply has not tried yet, but will leave.
export function refusalFlag(reason, newName, lockFile = '', { ahead = false } = {}) {
  const blocked = reasonName(reason);
  if (reason === 'in use' && lockFile) {
    const why = heldOpenWhy(lockFile);
    return { blocked, blockNote: skippedNote(why, '', ahead), why };
  }
  if (reason === 'name taken') {
    const why = applyWhy('name taken', 'rename', { new_name: newName });
    return { blocked, blockNote: ahead ? skippedNote(why, ' Edit the name to choose another.', true) : takenNote(newName), why };
  }
  const why = applyWhy(reason, 'rename');
  return { blocked, blockNote: skippedNote(why, '', ahead), why };
}

// Flags each fix the apply would refuse as the scan found it (`held`: a drawing open in CAD,
// with its lock, or a folder that takes no new names) the way an apply's refusal flags it:
// unticked and never sent, so the confirmation counts, and the reference check asks about,
// only the files that will be tried. Returns how many were flagged.
export function markHeld(proposals) {
  let n = 0;
  for (const p of proposals) {
    if (p.status !== 'fix' || typeof p.held !== 'string' || p.held === '') continue;
    const flag = refusalFlag(p.held, p.new_name, typeof p.lock_file === 'string' ? p.lock_file : '', { ahead: true });
    p.blocked = flag.blocked;
    p.blockNote = flag.blockNote;
    n += 1;
  }
  return n;
}

// The counts over the list: the fixes that can be ticked, those held back before the confirm
// (marked as the apply would refuse them, never sent), those an apply sent and the core
// skipped (`refused`), and those that need review. A row an apply skipped is counted as the
// outcome and History count it; a row held back is none of a batch's, so it is named apart.
export function auditCounts(proposals) {
  const counts = { fixes: 0, heldBack: 0, skipped: 0, reviews: 0 };
  for (const p of proposals) {
    if (p.status === 'review') counts.reviews += 1;
    else if (p.status !== 'fix') continue;
    else if (!p.blocked) counts.fixes += 1;
    else if (p.refused) counts.skipped += 1;
    else counts.heldBack += 1;
  }
  return counts;
}

// The words of each count, in the order the counts line shows them.
export const COUNT_WORDS = { fixes: 'to fix', heldBack: HELD_BACK, skipped: SKIPPED, reviews: 'need review' };

// The key two names of one folder clash by: any letter case, either Unicode spelling (a Mac
// writes names decomposed), as a share that folds case sees them.
export function clashKey(name) {
  const text = String(name ?? '');
  // An ASCII name has one spelling only: its letter case is all there is to fold.
  return (ASCII.test(text) ? text : text.normalize('NFC')).toLowerCase();
}

const ASCII = /^[\x00-\x7f]*$/;

// A fix's clash key, kept with it while its new name stays the same: the list is marked again
// after every edit, apply and undo, and only the names that changed are keyed again.
const KEYED_NAME = Symbol('keyed name');
const KEY = Symbol('clash key');
function clashKeyOf(p) {
  const name = p.new_name;
  if (p[KEYED_NAME] === name && name !== undefined) return p[KEY];
  const key = clashKey(name);
  p[KEYED_NAME] = name;
  p[KEY] = key;
  return key;
}

// Whether `p` lies directly in `folder` (folderOf's answer), told from its text alone: the
// walk lists a folder's files together, so most proposals are in the previous one's folder.
function inFolder(p, folder) {
  const path = p.path;
  const name = p.old_name;
  return typeof path === 'string' && typeof name === 'string'
    && path.length === folder.length + name.length && path.startsWith(folder) && path.endsWith(name);
}

// Flags, as the apply would refuse it ("name taken"), each fix whose new name stays with
// another entry of its folder: the scan's `taken_by`, when that entry keeps the name (it is
// no fix, one that cannot be renamed, or one that only changes the name's letter case or
// spelling) and so is not moving away. Returns how many were flagged; run before markHeld,
// which flags them, and markClashes, which leaves them out of the choice.
export function markTakenNames(proposals) {
  const waiting = proposals.filter((p) => p.status === 'fix' && typeof p.taken_by === 'string' && p.taken_by !== '' && !p.held);
  if (waiting.length === 0) return 0;  // the usual scan: no name taken
  // Only the holders are looked up, so only their paths are kept.
  const wanted = new Set(waiting.map((p) => `${folderOf(p)}${p.taken_by}`));
  const byPath = new Map();
  for (const p of proposals) if (wanted.has(p.path)) byPath.set(p.path, p);
  let n = 0;
  // A holder found staying may keep a third file's name too: go on until nothing changes.
  for (let changed = true; changed;) {
    changed = false;
    for (const p of waiting) {
      if (p.held) continue;
      const holder = byPath.get(`${folderOf(p)}${p.taken_by}`);
      const moving = holder && holder !== p && holder.status === 'fix' && !holder.held
        && clashKey(holder.new_name) !== clashKey(p.new_name);
      if (moving) continue;
      p.held = 'name taken';
      n += 1;
      changed = true;
    }
  }
  return n;
}

// The name each row leaves in its folder once the list is applied: a fix its new name, any
// other row the name it has.
function targetOf(p) {
  return p.status === 'fix' ? p.new_name : p.old_name;
}

// Each folder's names as the list leaves them, by clash key (folder -> key -> rows), made once
// for a list and kept until the list changes (markClashes runs after every change: a scan,
// an edit, an apply, an undo, an AI fill), so the Edit drawer's check of each keystroke is a
// look-up, not a walk of a 100,000-row list.
const TARGETS = new WeakMap();  // the proposals -> their index

export function forgetTargets(proposals) {
  TARGETS.delete(proposals);
}

function targetIndex(proposals) {
  let index = TARGETS.get(proposals);
  if (index) return index;
  index = new Map();
  let folder = null;
  let keys = null;
  for (const p of proposals) {
    if (folder === null || !inFolder(p, folder)) {
      folder = folderOf(p);
      keys = index.get(folder);
      if (!keys) index.set(folder, (keys = new Map()));
    }
    const key = clashKey(targetOf(p));
    const rows = keys.get(key);
    if (rows) rows.push(p); else keys.set(key, [p]);
  }
  TARGETS.set(proposals, index);
  return index;
}

// Whether another row of `p`'s folder in `proposals` ends up with `name` (any letter case,
// either Unicode spelling). A row found under the key is asked again, so a name changed since
// the index was made is never taken for the one it had.
export function targetTakenInFolder(proposals, p, name) {
  const wanted = clashKey(name);
  const rows = targetIndex(proposals).get(folderOf(p))?.get(wanted);
  return Boolean(rows && rows.some((other) => other !== p && clashKey(targetOf(other)) === wanted));
}

// Groups the fixes of each folder that want one new name (clashKey): each such fix gets
// `clash`, the list of its group, shared. Only one of a group can have the name, and list
// order must never choose it, so the user ticks the one: the others wait while it is ticked
// (see state.js). Rows flagged as refused are out of the choice. Returns how many fixes are
// in a group.
export function markClashes(proposals) {
  forgetTargets(proposals);
  const folders = new Map();  // folder -> (key -> the first fix that wants it, then its group)
  const groups = [];
  let folder = null;
  let wants = null;
  for (const p of proposals) {
    if (p.clash !== undefined) delete p.clash;
    if (p.status !== 'fix' || p.blocked) continue;
    if (folder === null || !inFolder(p, folder)) {
      folder = folderOf(p);
      wants = folders.get(folder);
      if (!wants) folders.set(folder, (wants = new Map()));
    }
    const key = clashKeyOf(p);
    const first = wants.get(key);
    if (first === undefined) {
      wants.set(key, p);  // most names are wanted once: no group is made for them
    } else if (Array.isArray(first)) {
      first.push(p);
    } else {
      const group = [first, p];
      wants.set(key, group);
      groups.push(group);
    }
  }
  let n = 0;
  for (const group of groups) {
    for (const p of group) p.clash = group;
    n += group.length;
  }
  return n;
}

// What an apply did to each sent proposal, read from the result's `not_done` (each item
// the core did not rename, by the old path it was sent with): `flagged` (path -> flag) are
// the rows it refused; `done` the rows it renamed, or that already had their new name.
// `placed` is false when the result cannot say which rows were renamed (it lists no items,
// or its counts disagree with them): then no row is taken for renamed.
export function applyOutcome(sent, result) {
  const flagged = new Map();
  const bySent = new Map(sent.map((p) => [p.path, p]));
  const notDone = Array.isArray(result.notDone) ? result.notDone : null;
  const left = new Set();
  for (const item of notDone || []) {
    const p = bySent.get(item && item.old_path);
    if (!p) continue;
    left.add(p.path);
    if (item.reason !== 'unchanged') flagged.set(p.path, refusalFlag(item.reason, p.new_name, item.lock_file));
  }
  const done = sent.filter((p) => !flagged.has(p.path));
  const renamed = sent.filter((p) => !left.has(p.path)).length;
  const placed = result.skipped === 0
    ? renamed === result.applied
    : notDone !== null && notDone.length === result.skipped && renamed === result.applied;
  return { flagged, done: placed ? done : [], placed };
}

// A file's path as the user knows it under the shared folder (the kit's).
export { relName };

// Whether a batch in the folder `batchRoot` may have changed files of the audited folder:
// one folder holds the other. A batch whose folder is not known ('') may have.
export function touchesFolder(batchRoot, auditRoot) {
  if (batchRoot === '') return true;
  const trim = (p) => String(p).replace(/\/+$/, '');
  const [a, b] = [trim(batchRoot), trim(auditRoot)];
  const inside = (inner, outer) => inner === outer || inner.startsWith(`${outer}/`);
  return inside(a, b) || inside(b, a);
}

// The lines under the headline of an apply that refused files: each refused file, relative
// to the shared folder, with its reason; the first `cap`, and how many more.
export function refusedLines(sent, flagged, root, cap = 5) {
  const rows = sent.filter((p) => flagged.has(p.path));
  const all = rows.map((p) => `${relName(p.path, root)} — ${flagged.get(p.path).why}`);
  return { lines: all.slice(0, cap), more: Math.max(0, rows.length - cap), all };
}

// The label of Apply for n selected out of total selectable fixes, of which `hidden` are
// ticked but left out of view by the type filter: they are applied too, so the label says so.
// What the head and Apply say while a large answer is still being taken in.
export const TAKING_IN = 'Taking in the list…';

export function applyLabel(n, total, hidden = 0) {
  const head = n === total
    ? (n === 1 ? 'Apply 1 fix' : `Apply ${groupDigits(n)} fixes`)
    : `Apply ${groupDigits(n)} of ${groupDigits(total)}`;
  return hidden > 0 ? `${head} — ${groupDigits(hidden)} hidden by the filter` : head;
}

// The sentence of the confirmation that names the ticked fixes the type filter hides, by
// type, largest first: " 195 of them are hidden by the filter: 80 .docx, 40 .jpg, 75 more.".
export function hiddenSelectionNote(hidden, shownTypes = 4) {
  if (hidden.length === 0) return '';
  const byType = new Map();
  for (const p of hidden) {
    const ext = fileExt(p.old_name);
    const key = ext === '' ? '(no extension)' : `.${ext}`;
    byType.set(key, (byType.get(key) || 0) + 1);
  }
  const sorted = [...byType].sort((x, y) => y[1] - x[1] || x[0].localeCompare(y[0]));
  const named = sorted.slice(0, shownTypes).map(([key, n]) => `${groupDigits(n)} ${key}`);
  const rest = sorted.slice(shownTypes).reduce((sum, [, n]) => sum + n, 0);
  if (rest > 0) named.push(`${groupDigits(rest)} more`);
  const n = hidden.length;
  return ` ${groupDigits(n)} of them ${plural(n, 'is', 'are')} hidden by the filter: ${named.join(', ')}.`;
}

// The note the core adds when it matched a name's parts to the fields by trying another order.
const REORDER_NOTE = 'reordered to match the standard';
export const GUESSED_TAG = 'order guessed — check before applying';

// A proposal whose parts were put in another order: the core's fix stands, but the new order
// is a guess, so it is never ticked for the user (after a scan or by "Select all").
export function isGuessedReorder(p) {
  return p.status === 'fix' && !p.manual && String(p.reason || '').includes(REORDER_NOTE);
}

// The rows of a CSV export: every proposal, with only the record's five keys in order.
export function auditRows(proposals) {
  return proposals.map((p) => ({
    status: String(p.status ?? ''),
    old_name: String(p.old_name ?? ''),
    new_name: String(p.new_name ?? ''),
    path: String(p.path ?? ''),
    reason: String(p.reason ?? ''),
  }));
}

// What the ignore rules left out of a scan, for its status line: `files` counted one by one,
// and `folders` left out whole (never entered, so their files are not counted). '' for none.
export function ignoredNote(files, folders) {
  const parts = [];
  if (files > 0) parts.push(`${groupDigits(files)} ${plural(files, 'file', 'files')}`);
  if (folders > 0) parts.push(`${groupDigits(folders)} ${plural(folders, 'folder', 'folders')}`);
  return parts.length > 0 ? ` · ${parts.join(' and ')} left out by the ignore rules` : '';
}

// Why a scan found no file to audit although the folder has some: the ignore rules left out
// every file (`files`), or the folders that hold them (`folders`, never entered). '' when they
// left out nothing.
export function allIgnoredWhy(files, folders) {
  const tail = 'Choose another folder, or change the standard’s ignore list.';
  if (folders > 0) {
    const what = [`${groupDigits(folders)} ${plural(folders, 'folder', 'folders')} with all ${plural(folders, 'it holds', 'they hold')}`];
    if (files > 0) what.push(`${groupDigits(files)} ${plural(files, 'file', 'files')}`);
    return `Everything here is left out by the ignore rules: ${what.join(' and ')}. ${tail}`;
  }
  if (files > 0) return `Every file here (${groupDigits(files)}) is left out by the ignore rules: backups, thumbnails, CAD lock and autosave files. ${tail}`;
  return '';
}
