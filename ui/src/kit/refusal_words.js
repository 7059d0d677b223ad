// The words for a file a batch left as it was, the same in every view, History and the
// report: one word for such a file ("skipped") and one name for each reason the core gives
// (its keyword: records::NotDone for an apply or undo, PlannedMove's `reason` for a plan).
// Every sentence that says why starts with the reason's name, so a badge, a count, a row's
// line and an outcome's list all name one reason alike. The report writes the same names
// (report/html_report.cpp). Pure.
import { baseName, relFolder, relName, groupDigits } from './format.js';

// The one word for a file a batch did not change, or that a plan leaves where it is.
export const SKIPPED = 'skipped';

// The word for a file marked before the confirm as one the apply would refuse, and so never
// sent: not counted with the files a batch skipped, which the outcome and History count.
export const HELD_BACK = 'held back';

// What a row says before anything is tried: the apply will leave a held file ("Will skip —
// read-only: …"), where a file the apply refused says "Skipped — …".
export const WILL_SKIP = 'Will skip';

// The name of a batch that stopped after some of its files changed, wherever it is told:
// History's badge and filter, the Audit's head, the report's pill.
export const STOPPED_PART_WAY = 'Stopped part-way';

// A proposal's reason as the list shows it before the apply: the verdict's "fixed: Name
// format" (what evaluation would change) reads "will fix: Name format"; any other reason is
// shown as it is.
export function proposalReason(reason) {
  const text = String(reason ?? '');
  return text.startsWith('fixed: ') ? `will fix: ${text.slice('fixed: '.length)}` : text;
}

// The reason's name, by the core's keyword.
const NAMES = {
  missing: 'missing',
  'invalid name': 'invalid name',
  'invalid path': 'invalid path',
  'name taken': 'name taken',
  'in use': 'in use',
  'read-only': 'read-only',
  // The file itself is immutable or append-only (an issued sheet, locked by an administrator):
  // its folder may take every other change.
  'held by system': 'held by the system',
  'name too long': 'name too long',
  'outside folder': 'outside the folder',
  'cross-volume': 'on another disk',
  'create folder': 'folder not made',
  'later batch': 'later batch',
  'no safe rename': 'no safe rename',
  // A new name or folder beginning with "." (no scan would see the file again); a link whose
  // relative target would reach another file from its new folder; an archive's copy that no
  // longer holds its keeper's bytes.
  'hidden name': 'hidden name',
  'link target': 'link would break',
  // A link that stays where it is leads to the file (or to a folder the batch would empty and
  // remove): moved, the file would leave it leading nowhere.
  'breaks link': 'breaks a link',
  changed: 'changed since the search',
  // An undo's: the file where the batch put it changed since, on a disk that cannot show
  // whether it is still the batch's drawing (no birth times, or a share that numbers files
  // afresh).
  unproven: 'not provably the same file',
  // A file its apply never reached: the apply stopped part-way (a full disk, the journal held,
  // the program closed) before its turn came.
  stopped: 'not tried (stopped)',
  unchanged: 'unchanged',
  failed: 'system error',
  // A plan's own: several files of it want one path; a folder of the path would stand beside
  // one spelt the same in another letter form.
  'same target': 'wanted twice',
  'folder twin': 'folder twin',
};

const own = (key) => Object.prototype.hasOwnProperty.call(NAMES, key);

// The name of a reason; a keyword the page does not know is the system's refusal.
export function reasonName(reason) {
  const key = String(reason ?? '');
  return own(key) ? NAMES[key] : NAMES.failed;
}

// "2 in use, 1 name taken": reasons counted by name, most first (then by name); '' for none.
// `counts` is a list of { reason, count }.
export function reasonCounts(counts) {
  const byName = new Map();
  for (const r of Array.isArray(counts) ? counts : []) {
    const n = Number(r?.count) || 0;
    if (n <= 0) continue;
    const name = reasonName(r.reason);
    byName.set(name, (byName.get(name) || 0) + n);
  }
  const sorted = [...byName].sort((a, b) => b[1] - a[1] || a[0].localeCompare(b[0]));
  return sorted.map(([name, n]) => `${groupDigits(n)} ${name}`).join(', ');
}

function named(reason, detail) {
  return `${reasonName(reason)}: ${detail}`;
}

// A drawing CAD has open: the lock file beside it is named, with what to do when nobody has
// it open.
export function heldOpenWhy(lockFile) {
  return named('in use', `open in CAD, “${lockFile}” is beside it; if nobody has it open, delete that file and try again`);
}

// Why an apply left a file as it was. `verb` is what the batch does to a file ('rename' or
// 'move'); `item` is what was sent for it ({ new_name } or { new_path }), when known.
export function applyWhy(reason, verb, item = null, root = '') {
  const renaming = verb === 'rename';
  return named(reason, applyDetail(reason, renaming, item, root));
}

function applyDetail(reason, renaming, item, root) {
  switch (reason) {
    case 'missing': return renaming ? 'the original file is no longer there' : 'the file is no longer there';
    case 'invalid name':
    case 'invalid path': return renaming ? 'that name isn’t valid' : 'its new place isn’t a valid path';
    case 'read-only': return 'the folder can’t be written';
    case 'held by system': return `${HELD_DETAIL}, so no program can ${renaming ? 'rename' : 'move'} it`;
    case 'in use': return 'open in CAD or another program';
    case 'name too long': return renaming ? 'the new name is too long for this disk' : 'the new path is too long for this disk';
    case 'name taken': return takenDetail(renaming, item, root);
    case 'outside folder': return 'it lies outside the folder';
    case 'cross-volume': return 'its new folder is on another disk';
    case 'create folder': return 'its new folder couldn’t be made';
    case 'no safe rename': return `this disk can’t ${renaming ? 'rename' : 'move'} a file without the risk of replacing another of the same name`;
    case 'hidden name': return hiddenDetail(renaming);
    case 'link target': return LINK_DETAIL;
    case 'breaks link': return leftLinkDetail(item?.links, root);
    case 'changed': return CHANGED_DETAIL;
    case 'stopped': return STOPPED_DETAIL;
    default: return `the system refused to ${renaming ? 'rename' : 'move'} this file`;
  }
}

function hiddenDetail(renaming) {
  return renaming ? 'a name beginning with “.” is hidden, and no scan would find the file again' : 'a name on its new path begins with “.”, and no scan would find the file again';
}

const HELD_DETAIL = 'the system holds this file (immutable or append-only)';

const STOPPED_DETAIL = 'the batch stopped before its turn, so it was left as it was';
const LINK_DETAIL = 'it is a link, and from its new folder it would no longer lead to its file';

// The links a file's move would leave behind, by their paths under `root`: “In/current.dwg”,
// or the first two and how many more.
export function linkNames(links, root = '') {
  const names = (Array.isArray(links) ? links : []).map((l) => `“${relName(l, root)}”`);
  if (names.length <= 2) return names.join(' and ');
  return `${names.slice(0, 2).join(', ')} and ${groupDigits(names.length - 2)} more`;
}

function leftLinkDetail(links, root) {
  const named = linkNames(links, root);
  const n = Array.isArray(links) ? links.length : 0;
  if (!named) return 'a link that stays where it is leads to it, and would lead nowhere once it moved';
  return `the ${n === 1 ? 'link' : 'links'} ${named} ${n === 1 ? 'leads' : 'lead'} to it and ${n === 1 ? 'stays' : 'stay'} where ${n === 1 ? 'it is' : 'they are'}, and would lead nowhere once it moved`;
}
const CHANGED_DETAIL = 'it no longer holds the same bytes as the file kept';

function takenDetail(renaming, item, root) {
  if (renaming) {
    return item && item.new_name ? `“${item.new_name}” already exists here` : 'a file of that name already exists here';
  }
  if (!item || !item.new_path) return 'a file of that name is already where it would go';
  const folder = relFolder(item.new_path, root);
  return `“${baseName(item.new_path)}” is already in ${folder === '(root)' ? 'the top folder' : folder}`;
}

// Why an undo leaves a file where the batch put it. `path` is where the file would be
// restored; `laterBatch` the batch to undo first (its "#N" becomes a link).
export function undoWhy(reason, path, laterBatch) {
  return named(reason, undoDetail(reason, path, laterBatch));
}

function undoDetail(reason, path, laterBatch) {
  switch (reason) {
    case 'later batch': return `changed by ${laterBatch > 0 ? `batch #${laterBatch}` : 'a later batch'}; undo that one first`;
    case 'name taken': return `“${baseName(path)}” is taken by another file now`;
    case 'missing': return 'the file is no longer where the batch left it';
    case 'unproven': return 'it changed since the batch, and this disk can’t tell whether it is still the drawing the batch moved';
    case 'read-only': return 'the folder can’t be written';
    case 'held by system': return `${HELD_DETAIL}, so it can’t be moved back`;
    case 'in use': return 'open in CAD or another program';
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

// Why a plan leaves a file where it is (a reorganisation, or the archive when `archive`), for
// a blocked row's `reason`: its name, then what it means (planDetail). Nothing has been tried
// yet: the file is held back, never "skipped", the word for what an apply refused. A row from
// a core that gave no reason was blocked by a name already there. `links` (full paths, named
// under `root`) are the links a "breaks link" row would leave leading nowhere.
export function planWhy(reason, { archive = false, links = null, root = '' } = {}) {
  return `${planReasonName(reason)}: ${planDetail(reason, { archive, links, root })}`;
}

export function planDetail(reason, { archive = false, links = null, root = '' } = {}) {
  const place = archive ? 'in _archive' : 'here';
  switch (reason ? String(reason) : 'name taken') {
    case 'same target': return `several files of this plan want this name ${place}; held back so none is overwritten`;
    case 'invalid name': return 'Windows can’t open a name on the new path; held back so everyone can still open the file';
    case 'folder twin': return 'a folder of the new path would stand beside one spelt the same in another letter form; held back';
    case 'name taken': return `a file with this name is already ${place}; held back so nothing is overwritten`;
    case 'in use': return 'open in CAD, its lock file is beside it; held back so CAD keeps its drawing';
    case 'read-only': return 'its folder or where it would go can’t be written; held back';
    case 'held by system': return `${HELD_DETAIL}, so it can’t be moved; held back`;
    case 'name too long': return 'a folder name on the new path is longer than a disk allows (255 bytes); held back';
    case 'hidden name': return `${hiddenDetail(false)}; held back`;
    case 'link target': return `${LINK_DETAIL}; held back`;
    case 'breaks link': return `${leftLinkDetail(links, root)}; held back`;
    case 'changed': return `${CHANGED_DETAIL}; held back so the newer drawing stays`;
    default: return 'held back';
  }
}

// The same in a few words, for the line that names every reason of a plan at once.
export function planBrief(reason) {
  switch (reason ? String(reason) : 'name taken') {
    case 'same target': return 'several files want one path';
    case 'invalid name': return 'a name Windows can’t open';
    case 'folder twin': return 'a twin folder is there';
    case 'name taken': return 'a file is already there';
    case 'in use': return 'open in CAD';
    case 'read-only': return 'can’t be changed';
    case 'held by system': return 'held by the system';
    case 'name too long': return 'a folder name too long';
    case 'hidden name': return 'a hidden name';
    case 'link target': return 'a link that would break';
    case 'breaks link': return 'a link left leading nowhere';
    case 'changed': return 'a copy changed since the search';
    default: return 'the system refused it';
  }
}

// Why an Audit fix waits for the user's choice: `others` (their current names) in its folder
// are proposed the same new name, in some letter case or spelling. Only one file can have
// it, so none is ticked for the user; `chosen` tells that one of the others is ticked.
export function wantedTwiceWhy(newName, others, chosen) {
  const names = others.map((n) => `“${n}”`).join(', ');
  const detail = chosen
    ? `“${newName}” goes to ${names}, ticked; untick that file to give the name to this one`
    : `${names} ${others.length === 1 ? 'is' : 'are'} proposed “${newName}” too; tick the one file that should have it`;
  return named('same target', detail);
}

// The badge a plan's blocked row carries: the name of its reason.
export function planReasonName(reason) {
  return reasonName(reason ? String(reason) : 'name taken');
}
