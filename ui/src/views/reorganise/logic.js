// The Reorganize view's pure parts: the plan's rows sorted into the "Now" and "After" trees,
// the counts and labels, the selection's tri-state, and the layout builder's templates,
// sample names and preview tree. Nothing here touches the DOM or the core.
import { groupDigits, countText } from '../../kit/format.js';
import { outcomeOf, refusedDetail, undoneLine } from '../../frame/batch_outcome.js';
import { HELD_BACK } from '../../kit/refusal_words.js';

export const RO_FOLDER_CAP = 100;
export const RO_FILE_CAP = 200;
// The file rows a whole tree draws at first, over all its folders.
export const RO_TREE_FILES = 200;
const RO_PREVIEW_NAMES = 80;

function isMovable(row) { return Boolean(row.moves) && !row.collision; }
function isBlocked(row) { return Boolean(row.moves) && Boolean(row.collision); }

// A relative folder as segments: cut at "/", empty segments dropped; "(root)" and the empty
// text are the root itself. A backslash is part of a folder's name on this machine.
export function folderSegments(rel) {
  const text = typeof rel === 'string' ? rel : '';
  if (text === '(root)') return [];
  return text.split('/').filter((s) => s !== '');
}

// Where an arriving file comes from, as shown after its back arrow.
export function originText(rel) {
  const segments = folderSegments(rel);
  return segments.length === 0 ? '/' : segments.join('/');
}

// The last segment of a folder path, or `fallback` when it has none.
export function rootName(path, fallback = 'This folder') {
  const segments = folderSegments(path);
  return segments.length === 0 ? fallback : segments[segments.length - 1];
}

function makeNode(name, path) {
  return { name, path, folders: new Map(), files: [] };
}

// Places a leaf at the folder `rel` below `root`, making the folders on the way down.
function insertFile(root, rel, leaf) {
  let node = root;
  for (const segment of folderSegments(rel)) {
    let child = node.folders.get(segment);
    if (!child) {
      child = makeNode(segment, node.path ? `${node.path}/${segment}` : segment);
      node.folders.set(segment, child);
    }
    node = child;
  }
  node.files.push(leaf);
  return node;
}

function folderPaths(root, into = new Set()) {
  for (const child of root.folders.values()) {
    into.add(child.path);
    folderPaths(child, into);
  }
  return into;
}

// Files in a whole subtree.
export function fileCount(node) {
  if (node.count === undefined) {
    let n = node.files.length;
    for (const child of node.folders.values()) n += fileCount(child);
    node.count = n;
  }
  return node.count;
}

// The `old_path` of every arriving file in a subtree (worked out once per node).
export function subtreeMovers(node) {
  if (!node.movers) {
    const movers = [];
    for (const leaf of node.files) if (leaf.state === 'arriving') movers.push(leaf.oldPath);
    for (const child of node.folders.values()) for (const m of subtreeMovers(child)) movers.push(m);
    node.movers = movers;
  }
  return node.movers;
}

// 'all', 'some' or 'none' of a subtree's movers in the selection; drawn or not.
export function boxState(node, selection) {
  const movers = subtreeMovers(node);
  let n = 0;
  for (const m of movers) if (selection.has(m)) n += 1;
  if (n === 0) return 'none';
  return n === movers.length ? 'all' : 'some';
}

// The two trees of a dry run, the movers and the counts of the count line. A blocked file
// carries the links its move would leave leading nowhere (full paths), for its row to name.
export function buildReorgTrees(plans) {
  const now = makeNode('', '');
  const after = makeNode('', '');
  const movable = [];
  let blocked = 0;
  let overLong = 0;
  // Why the blocked rows stay, in plan order: a reason -> how many rows it keeps. A core that
  // gave no reason blocked a row for a name already there.
  const reasons = new Map();
  for (const row of plans) {
    const name = String(row.file_name ?? '');
    if (isBlocked(row)) {
      blocked += 1;
      const reason = typeof row.reason === 'string' && row.reason !== '' ? row.reason : 'name taken';
      reasons.set(reason, (reasons.get(reason) || 0) + 1);
      const links = Array.isArray(row.links) ? row.links.map(String) : [];
      insertFile(now, row.rel_old, { name, state: 'blocked', reason, links });
      insertFile(after, row.rel_old, { name, state: 'blocked', reason, links });
    } else if (isMovable(row)) {
      movable.push(row);
      if (row.path_too_long) overLong += 1;
      insertFile(now, row.rel_old, { name, state: 'leaving' });
      insertFile(after, row.rel_new, {
        name, state: 'arriving', oldPath: row.old_path, from: row.rel_old, overLong: Boolean(row.path_too_long),
      });
    } else {
      insertFile(now, row.rel_old, { name, state: 'stay' });
      insertFile(after, row.rel_new, { name, state: 'stay' });
    }
  }
  const before = folderPaths(now);
  const newFolders = new Set([...folderPaths(after)].filter((p) => !before.has(p)));
  return { now, after, movable, blocked, overLong, newFolders, reasons };
}

// "{movable} to move · {new} new folders · {blocked} held back · ⚠ {n} over path limit",
// the parts that are zero left out. Nothing has been tried yet: a blocked row is held back,
// never "skipped", the word for what an apply refused.
export function reorgCountLine({ movable, newFolders, blocked, overLong }) {
  const parts = [];
  if (movable > 0) parts.push(`${groupDigits(movable)} to move`);
  if (newFolders > 0) parts.push(`${countText(newFolders, 'new folder', 'new folders')}`);
  if (blocked > 0) parts.push(`${groupDigits(blocked)} ${HELD_BACK}`);
  if (overLong > 0) parts.push(`⚠ ${groupDigits(overLong)} over path limit`);
  return parts.join(' · ');
}

// The in-place face's sentence; a lone file is "the only file", never "all 1 file".
export function inPlaceText(total, layoutName) {
  const name = layoutName || 'this layout';
  if (Number(total) === 1) return `The only file is already in the right folder for “${name}”.`;
  return `All ${countText(total, 'file', 'files')} are already in the right folders for “${name}”.`;
}

export function reorgApplyLabel(chosen, total) {
  if (chosen === total) return `Apply ${countText(chosen, 'move', 'moves')}`;
  return `Apply ${groupDigits(chosen)} of ${groupDigits(total)}`;
}

// What one branch draws at first: folders in locale order and files in insertion order, each
// up to its cap, and how many of each wait behind a "Show more" row.
// Whether a subtree holds a file that moves (leaving in "Now", arriving in "After").
export function holdsMove(node) {
  if (node.holdsMove === undefined) {
    node.holdsMove = node.files.some((leaf) => leaf.state === 'arriving' || leaf.state === 'leaving')
      || [...node.folders.values()].some(holdsMove);
  }
  return node.holdsMove;
}

// The locale's order of names, made once: localeCompare builds it again on every call.
const BY_NAME = new Intl.Collator();

// What a branch draws, in order: the folders that hold moves, then the others, each by name
// in locale order; the files as inserted, the blocked ones last. The moves are the work, so a
// tree never opens on rows that cannot move.
export function branchSlices(node, folderCap = RO_FOLDER_CAP, fileCap = RO_FILE_CAP) {
  const folders = [...node.folders.values()]
    .sort((a, b) => Number(holdsMove(b)) - Number(holdsMove(a)) || BY_NAME.compare(a.name, b.name));
  const files = [...node.files.filter((leaf) => leaf.state !== 'blocked'), ...node.files.filter((leaf) => leaf.state === 'blocked')];
  return {
    folders: folders.slice(0, folderCap),
    moreFolders: folders.slice(folderCap),
    files: files.slice(0, fileCap),
    moreFiles: files.slice(fileCap),
  };
}

// How many top-level folders of the root a layout with no level above the file type (or no
// level at all) would pour together: each type's folder takes the files of all of them, so
// eight projects' drawings meet in one "dwg". A fixed folder name above the type parts
// nothing; a field of the name does. 0 when the layout keeps them apart or fewer than two
// top-level folders have files that move.
export function mixedTopFolders(layout, plans) {
  const segments = Array.isArray(layout?.segments) ? layout.segments : [];
  const typeAt = segments.findIndex((s) => s?.type === 'ext');
  const above = typeAt < 0 ? segments : segments.slice(0, typeAt);
  if (above.some((s) => s?.type !== 'literal')) return 0;
  const tops = new Set();
  for (const row of plans) {
    if (!isMovable(row)) continue;
    const top = folderSegments(row.rel_old)[0];
    if (top !== undefined) tops.add(top);
  }
  return tops.size >= 2 ? tops.size : 0;
}

// What the face says under a failed preview: a folder gone or not a folder as the core says it,
// since previewing again cannot help (the rail chooses another); any other failure may pass.
export function isFolderGone(error) {
  return /^(Folder not found|Not a folder): /.test(String(error ?? ''));
}

export function previewFailedText(error) {
  const text = String(error ?? '');
  return isFolderGone(text) ? text : `Try previewing again — ${text}`;
}

// The line that says so before the apply.
export function mixedTopFoldersText(n) {
  return `Files of ${groupDigits(n)} top-level folders will be mixed: this layout has no level above the file type, so each type’s folder takes the files of all of them.`;
}

export function showMoreLabel(count, kind) {
  return `Show ${countText(count, `more ${kind}`, `more ${kind}s`)}`;
}

// ---- The layout builder -------------------------------------------------------------

export const SEG_LABEL = { literal: 'Folder name', field: 'Field', ext: 'Extension' };

export const LO_TEMPLATES = Object.freeze([
  { label: 'By file type', layout: { name: 'By file type', segments: [{ type: 'ext' }], fallback: 'Unsorted' } },
  {
    label: 'Discipline → file type',
    layout: { name: 'By discipline, then file type', segments: [{ type: 'field', name: 'Discipline' }, { type: 'ext' }], fallback: 'Unsorted' },
  },
  {
    label: 'Project → Discipline',
    layout: { name: 'By project, then discipline', segments: [{ type: 'field', name: 'Project' }, { type: 'field', name: 'Discipline' }], fallback: 'Unsorted' },
  },
  {
    label: 'Drawings → Discipline',
    layout: { name: 'Drawings, by discipline', segments: [{ type: 'literal', value: 'Drawings' }, { type: 'field', name: 'Discipline' }], fallback: 'Unsorted' },
  },
].map((t) => Object.freeze(t)));

export function blankLayout() {
  return { name: 'Untitled layout', segments: [{ type: 'ext' }], fallback: 'Unsorted' };
}

export function copyLayout(layout) {
  return JSON.parse(JSON.stringify(layout));
}

// The editor's fields as a layout: texts trimmed, an empty fallback read as "Unsorted".
export function layoutFromEditor(name, fallback, rows) {
  const segments = rows.map((row) => {
    if (row.type === 'literal') return { type: 'literal', value: String(row.text ?? '').trim() };
    if (row.type === 'field') return { type: 'field', name: String(row.text ?? '').trim() };
    return { type: 'ext' };
  });
  return { name: String(name ?? '').trim(), segments, fallback: String(fallback ?? '').trim() || 'Unsorted' };
}

const REFUSED = new Set(['"', '*', '/', ':', '<', '>', '?', '\\', '|']);
const EDGE_SPACE = /^[\t\n\v\f\r \u0085\u00a0\u1680\u2000-\u200a\u2028\u2029\u202f\u205f\u3000]+|[\t\n\v\f\r \u0085\u00a0\u1680\u2000-\u200a\u2028\u2029\u202f\u205f\u3000]+$/g;

// One folder name cleaned as the core cleans it; empty when it cannot serve as a folder.
export function cleanFolderName(text) {
  let kept = '';
  for (const ch of String(text ?? '')) {
    const cp = ch.codePointAt(0);
    if (REFUSED.has(ch) || cp <= 0x1f || (cp >= 0x7f && cp <= 0x9f) || (cp >= 0xd800 && cp <= 0xdfff)) continue;
    kept += ch;
  }
  const out = kept.replace(EDGE_SPACE, '').replace(/^\.+|\.+$/g, '').replace(EDGE_SPACE, '');
  return out === '.' || out === '..' ? '' : out;
}

// Up to three names built from the standard's sample tokens (one per value of its first enum
// field with values), then "loose drawing.dwg", which the layout cannot sort.
export function sampleNamesFromRuleset(ruleset, sampleToken) {
  const fields = Array.isArray(ruleset?.fields) ? ruleset.fields : [];
  const separator = [...String(ruleset?.separator ?? '')][0] || '-';
  const exts = ['dwg', 'pdf', 'rvt'];
  const fanOut = fields.find((f) => f?.kind?.type === 'enum' && Array.isArray(f.kind.allowed) && f.kind.allowed.length > 0);
  const variants = fanOut ? fanOut.kind.allowed.slice(0, 3).map(String) : [null];
  const names = variants.map((variant, i) => {
    const tokens = fields
      .map((f) => (f === fanOut ? variant : String(sampleToken(f))))
      .filter((t) => t !== '');
    const stem = tokens.join(separator);
    return `${stem || `sample${i + 1}`}.${exts[i % exts.length]}`;
  });
  names.push('loose drawing.dwg');
  return names;
}

// The names the live preview places: the held dry run's first 80 file names when there is
// one for the shared folder, else the standard's sample names.
export function previewNames({ plans, planRoot, sharedFolder, ruleset, sampleToken }) {
  if (Array.isArray(plans) && planRoot && planRoot === sharedFolder) {
    const names = plans.map((p) => String(p.file_name ?? '')).filter((n) => n !== '').slice(0, RO_PREVIEW_NAMES);
    return { names, source: `your files in ${rootName(planRoot)}` };
  }
  return { names: sampleNamesFromRuleset(ruleset, sampleToken), source: 'sample files' };
}

// The preview tree: each sample at its subpath. A file lies in the fallback when any folder
// of its subpath is the fallback as the core cleans it (a layout [Drawings, field] parks
// files in Drawings/Unsorted); such folders are tinted at every level.
export function buildPreviewTree(rows, fallback) {
  const parked = cleanFolderName(String(fallback ?? '').trim() || 'Unsorted');
  const root = makeNode('', '');
  for (const row of rows) {
    const segments = folderSegments(row.subpath);
    const inFallback = parked !== '' && segments.includes(parked);
    insertFile(root, row.subpath, { name: String(row.name ?? ''), state: inFallback ? 'fallback' : 'stay' });
  }
  return { root, parked };
}

// What a move batch did, told the page's one way (see batch_outcome.js): { headline, detail,
// look, lines, more }. `outcome` is the batch flow's, `sent` the moves sent.
export function movedReport(outcome, sent, root) {
  const report = outcomeOf(outcome, { verb: 'move', root, sent });
  let headline = `✓ Moved ${countText(report.done, 'file', 'files')}.`;
  if (report.done === 0) headline = 'No files moved.';
  else if (report.look === 'partial') headline = `Moved ${groupDigits(report.done)} of ${countText(report.done + report.refused, 'file', 'files')}.`;
  return { ...report, headline, detail: refusedDetail(report) };
}

// What an undo of the moves did, the same way.
export function movesUndoneReport(outcome, root) {
  const report = outcomeOf(outcome, { undo: true, root });
  return { ...report, headline: undoneLine(outcome, 'move', 'moves'), detail: refusedDetail(report) };
}
