// The audit's pure rules: extensions, folder labels, the token diff, approval keys and reading
// the core's skip messages. No DOM here, so they are tested directly.

import { plural, groupDigits } from '../../kit/format.js';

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

// Approval keys: a fix is approved for its path and its proposed name together.
export const INVALID_NAME_NOTE = 'Couldn’t rename — that name isn’t valid.';

// Names that a rename would refuse: a separator, a control character, "." or "..".
export function isUnusableName(name) {
  const s = String(name);
  if (s === '' || s === '.' || s === '..') return true;
  return /[\\/\u0000-\u001f\u007f]/.test(s);
}

export const BLOCK_NOTES = {
  missing: 'Couldn’t rename — the original file is no longer there.',
  'invalid name': INVALID_NAME_NOTE,
};

export function takenNote(newName) {
  return `Couldn’t rename — “${newName}” already exists here. Edit the name to choose another.`;
}

// The kind of a skip, from the message's leading words ("skipped (missing): …").
export function skipKind(message) {
  const lead = String(message).split(':', 1)[0].toLowerCase();
  if (lead.includes('missing')) return 'missing';
  if (lead.includes('invalid')) return 'invalid name';
  return 'name taken';
}

// The text after the message's leading words, and for "failed: {path} ({error})" the path.
function messageSubject(message) {
  const s = String(message);
  const colon = s.indexOf(': ');
  if (colon < 0) return '';
  return s.slice(colon + 2);
}

// Matches the skip messages of an apply to the proposals that were sent. A message names a
// row by its full old path, its full target path or its exact new name; a new name shared by
// several sent rows goes to the last of them still unmatched (within one batch the earlier
// item wins the name and the later is skipped). Returns the matched rows (path -> kind) and
// the messages that named no row.
export function matchSkips(sent, messages) {
  const matched = new Map();
  const unmatched = [];
  if (!Array.isArray(messages)) return { matched, unmatched };
  const byOld = new Map();
  const byTarget = new Map();
  for (const p of sent) {
    byOld.set(p.path, p);
    byTarget.set(folderOf(p) + p.new_name, p);
  }
  for (const message of messages) {
    const subject = messageSubject(message);
    let row = null;
    if (byOld.has(subject)) row = byOld.get(subject);
    else if (byTarget.has(subject)) row = byTarget.get(subject);
    else {
      // "failed: {old path} ({system error})": the path is everything before the last " (".
      const paren = subject.lastIndexOf(' (');
      const head = paren >= 0 ? subject.slice(0, paren) : null;
      if (head !== null && byOld.has(head)) row = byOld.get(head);
      else if (head !== null && byTarget.has(head)) row = byTarget.get(head);
      else {
        for (let i = sent.length - 1; i >= 0; i -= 1) {
          if (sent[i].new_name === subject && !matched.has(sent[i].path)) { row = sent[i]; break; }
        }
      }
    }
    if (row && !matched.has(row.path)) {
      const kind = skipKind(message);
      const note = kind === 'name taken' ? takenNote(row.new_name) : BLOCK_NOTES[kind];
      matched.set(row.path, { blocked: kind, blockNote: note });
    } else {
      unmatched.push(message);
    }
  }
  return { matched, unmatched };
}

// The label of Apply for n selected out of total selectable fixes, of which `hidden` are
// ticked but left out of view by the type filter: they are applied too, so the label says so.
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
