// The strip over the list that says the list no longer tells where the files stand: a batch
// applied or undone from another view (History, Duplicates, Reorganise) in the audited
// folder, or an undo whose effect on the rows the page cannot know, leaves the list out of
// date; a folder chosen since (in the rail, from any view) makes it another folder's list.
// Nothing rescans by itself: the ticks and edited names stay until the user chooses to scan
// again, and the strip's button scans the folder chosen now.
import { setText, show } from '../../kit/dom.js';
import { baseName, quoted } from '../../kit/format.js';
import { folder, samePath } from '../../core/folder.js';
import { state } from './state.js';
import { touchesFolder } from './logic.js';

const STALE_TEXT = 'These results are out of date — files in this folder were renamed or moved since the scan.';

// A folder's name as the results head and the strip show it.
export function folderName(path) {
  return baseName(path) || String(path || '');
}

// Whether the list on screen belongs to a folder other than the one chosen now.
function elsewhere() {
  return state.face === 'results' && state.scanned !== '' && folder() !== '' && !samePath(folder(), state.scanned);
}

export function paintStrip() {
  const ui = state.ui;
  if (elsewhere()) {
    setText(ui.staleText, `These results are for ${quoted(folderName(state.root || state.scanned))}, not the folder now chosen, ${quoted(folderName(folder()))}.`);
    setText(ui.staleRescan, 'Scan the new folder');
    show(ui.stale, true);
    return;
  }
  setText(ui.staleText, STALE_TEXT);
  setText(ui.staleRescan, 'Rescan');
  show(ui.stale, state.stale && state.face === 'results');
}

export function hideStale() {
  state.stale = false;
  paintStrip();
}

export function markStale() {
  state.stale = true;
  paintStrip();
}

// A batch event: marks the list out of date when the batch's folder and the audited one
// overlap and the list is on screen; `own` events (the audit's own apply and undo) update the
// list themselves.
export function noteBatch(detail, own) {
  if (own || !detail || state.face !== 'results' || state.root === '') return;
  if (!touchesFolder(typeof detail.root === 'string' ? detail.root : '', state.root)) return;
  markStale();
}
