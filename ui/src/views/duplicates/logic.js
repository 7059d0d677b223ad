// The Duplicates view's rules as plain functions: which member to keep, what the archive
// would move, and the view's counted sentences. No DOM here, so the page tests run them
// under node.
import { groupDigits, countText, relFolder, unreadableNote } from '../../kit/format.js';
import { outcomeOf, refusedDetail } from '../../frame/batch_outcome.js';
import { HELD_BACK, linkNames, reasonCounts, planReasonName, planWhy } from '../../kit/refusal_words.js';

// Negative when `a` is the cleaner name: fewer stripped noise tokens, then the shorter name
// by characters, then the name that sorts first by character codes (letter case counts).
export function dupNameTiebreak(a, b) {
  const stripped = (Number(a.stripped) || 0) - (Number(b.stripped) || 0);
  if (stripped !== 0) return stripped;
  const na = String(a.name ?? '');
  const nb = String(b.name ?? '');
  const length = [...na].length - [...nb].length;
  if (length !== 0) return length;
  if (na < nb) return -1;
  return na > nb ? 1 : 0;
}

// A creation time of 0 is unknown: it must never pass for the oldest.
function createdRank(m) {
  const t = Number(m.created) || 0;
  return t > 0 ? t : Infinity;
}

// Negative when `a` should be kept rather than `b` under `policy`.
function compareForKeep(a, b, policy) {
  if (policy === 'modified') {
    const diff = (Number(b.mtime) || 0) - (Number(a.mtime) || 0);
    if (diff !== 0) return diff;
  } else if (policy === 'created') {
    const ra = createdRank(a);
    const rb = createdRank(b);
    if (ra !== rb) return ra < rb ? -1 : 1;
  }
  return dupNameTiebreak(a, b);
}

// The index of the member to keep. Members are taken in the order received and a later one
// replaces the best only when strictly better, so on a full tie the first stays.
export function pickKeeperByPolicy(members, policy) {
  let best = 0;
  for (let i = 1; i < members.length; i += 1) {
    if (compareForKeep(members[i], members[best], policy) < 0) best = i;
  }
  return best;
}

// The paths to archive: every member but the keeper of each likely-duplicate group.
// `keepers[i]` is group i's kept member; review groups are never archived in bulk.
export function nonKeeperPaths(groups, keepers) {
  return nonKeeperCopies(groups, keepers).map((c) => c.path);
}

// The same, each with its group's kept file: { path, keeper }. The core archives a copy only
// while it still holds the keeper's bytes.
export function nonKeeperCopies(groups, keepers) {
  const copies = [];
  groups.forEach((group, i) => {
    if (group.tier !== 'high') return;
    const keeper = group.members[keepers[i]]?.path;
    group.members.forEach((m, j) => { if (j !== keepers[i]) copies.push({ path: m.path, keeper }); });
  });
  return copies;
}

// Where a member lies: its folder relative to the scanned one, "(root)" for that folder itself.
export function memberFolder(member, root) {
  return relFolder(member.path, root);
}

// The folder a card names: its members' one folder, or how many they are spread over. `all`
// lists each folder once, in the members' order, for the tooltip.
export function groupFolder(members, root) {
  const all = [...new Set(members.map((m) => memberFolder(m, root)))];
  return { label: all.length === 1 ? all[0] : countText(all.length, 'folder', 'folders'), all };
}

export function highGroupCount(groups) {
  return groups.filter((g) => g.tier === 'high').length;
}

export function archiveButtonTitle(groups) {
  const n = highGroupCount(groups);
  if (n === 0) return 'Only same-name review groups found — archive those manually after checking them';
  return `Move the non-keepers from ${countText(n, 'likely-duplicate group', 'likely-duplicate groups')} into an _archive folder`;
}

// "3 groups · 7 files", with the review groups the byte filter hides.
export function countLine(groups, byteIdenticalOnly) {
  const shown = byteIdenticalOnly ? groups.filter((g) => g.tier === 'high') : groups;
  const files = shown.reduce((sum, g) => sum + g.members.length, 0);
  let text = `${countText(shown.length, 'group', 'groups')} · ${countText(files, 'file', 'files')}`;
  const hidden = groups.length - shown.length;
  if (hidden > 0) text += ` · ${countText(hidden, 'review group', 'review groups')} hidden`;
  return text;
}

export function hiddenLine(n) {
  return `${countText(n, 'group', 'groups')} you marked “not a duplicate” hidden · `;
}

// `unreadable`: the folders the search could not list, whose files it never saw.
export function examinedLine(root, total, unreadable = 0) {
  return `${root} · examined ${countText(total, 'file', 'files')}${unreadableNote(unreadable)}`;
}

export function noGroupsLine(total) {
  return `No duplicate-looking files among ${countText(total, 'file', 'files')}.`;
}

export function movableRows(plan) {
  return plan.filter((row) => !row.collision);
}

// "1 name taken, 1 invalid name": why the plan's blocked rows stay, counted by name.
function skippedReasons(plan) {
  const counts = new Map();
  for (const row of plan) if (row.collision) counts.set(row.reason || 'name taken', (counts.get(row.reason || 'name taken') || 0) + 1);
  return reasonCounts([...counts].map(([reason, count]) => ({ reason, count })));
}

// The preview's message before the check's sentence: what moves and what is held back (not
// tried, so never "skipped", the word for what an apply refused).
export function archivePlanBase(plan) {
  const movable = movableRows(plan).length;
  const blocked = plan.length - movable;
  let text = `Move ${countText(movable, 'file', 'files')} into _archive/`;
  if (blocked > 0) text += ` · ${groupDigits(blocked)} ${HELD_BACK}: ${skippedReasons(plan)}`;
  return text;
}

const ARCHIVE_TAIL = ' Nothing moves until you confirm.';

// The confirm bar's headline and its detail; `sentence` is the XREF check's, which starts
// with a space.
export function archiveConfirm(plan, sentence = '') {
  return { headline: `${archivePlanBase(plan)}.`, detail: `${sentence}${ARCHIVE_TAIL}` };
}

// The whole message as one text.
export function archivePlanMessage(plan, sentence = '') {
  const { headline, detail } = archiveConfirm(plan, sentence);
  return `${headline}${detail}`;
}

// What an archive did, told the page's one way (see batch_outcome.js): { headline, detail,
// look, lines, more }. `outcome` is the batch flow's, `sent` the rows sent.
export function archivedReport(outcome, sent, root) {
  const report = outcomeOf(outcome, { verb: 'move', root, sent });
  const total = report.done + report.refused;
  let headline = `Archived ${countText(report.done, 'file', 'files')} to _archive/.`;
  if (report.look === 'partial') headline = `Archived ${groupDigits(report.done)} of ${countText(total, 'file', 'files')} to _archive/.`;
  if (report.look === 'failed') headline = 'No files archived.';
  return { ...report, headline, detail: refusedDetail(report) };
}

// What an undo of an archive did, the same way.
export function archiveUndoneReport(outcome, root) {
  const report = outcomeOf(outcome, { undo: true, root });
  const total = report.done + report.refused;
  let headline = 'Archive undone — files restored to their original folders.';
  if (report.look === 'partial') headline = `Archive partly undone — ${groupDigits(report.done)} of ${countText(total, 'file', 'files')} restored to their original folders.`;
  if (report.look === 'failed') headline = 'Archive not undone — no file could be restored.';
  return { ...report, headline, detail: refusedDetail(report) };
}

// The two sides of a preview row, folders joined with "/" as the core writes them.
export function previewFrom(row) {
  return row.rel_old === '(root)' ? row.file_name : `${row.rel_old}/${row.file_name}`;
}

// A blocked row's destination: its reason's name and the one word, with the whole sentence
// as the row's hover text (previewWhy).
// A copy a staying link leads to names the link there too (`root`: the searched folder).
export function previewTo(row, root = '') {
  if (!row.collision) return `${row.rel_new}/${row.file_name}`;
  const links = Array.isArray(row.links) && row.links.length > 0 ? ` (${linkNames(row.links, root)} ${row.links.length === 1 ? 'leads' : 'lead'} here)` : '';
  return `${planReasonName(row.reason)}${links} · ${HELD_BACK}`;
}

export function previewWhy(row, root = '') {
  return row.collision ? planWhy(row.reason, { archive: true, links: row.links, root }) : '';
}
