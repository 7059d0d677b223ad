// The notes over a scan's answer, on whichever face shows it (the list, or the card that
// says every name matches, that there are no files, or that an undo is complete):
// - the strip that says the answer no longer tells where the files stand: a batch applied or
//   undone from another view (History, Duplicates, Reorganise) in the audited folder, or an
//   undo whose effect on the rows the page cannot know, leaves it out of date; a folder
//   chosen since (in the rail, from any view) makes it another folder's answer. Nothing
//   rescans by itself: the ticks and edited names stay until the user chooses to scan again,
//   and the strip's button scans the folder chosen now;
// - a scan that failed since, which left the earlier answer on screen;
// - the links to folders the scan did not enter, each one a button that audits it.
import { el, setText, show } from '../../kit/dom.js';
import { baseName, countText, plural, quoted, relName } from '../../kit/format.js';
import { folder, samePath } from '../../core/folder.js';
import { state } from './state.js';
import { touchesFolder } from './logic.js';

const STALE_TEXT = 'These results are out of date — files in this folder were renamed or moved since the scan.';

// A folder's name as the results head and the strip show it.
export function folderName(path) {
  return baseName(path) || String(path || '');
}

// Whether the panel shows a scan's answer: the list, or a card that is one.
export function answerShown() {
  return state.face === 'results' || state.owned;
}

// Whether the answer on screen belongs to a folder other than the one chosen now.
function elsewhere() {
  return answerShown() && state.scanned !== '' && folder() !== '' && !samePath(folder(), state.scanned);
}

// The notes stand over the list in the results, and under the card's text on a card.
function placeNotes() {
  const ui = state.ui;
  if (state.face === 'results') {
    if (ui.notes.nextElementSibling !== ui.toolbar) ui.toolbar.before(ui.notes);
  } else if (ui.notes.nextElementSibling !== ui.emptyActions) {
    ui.emptyActions.before(ui.notes);
  }
}

function paintLinks() {
  const ui = state.ui;
  const n = state.linked.length;
  const on = answerShown() && n > 0;
  show(ui.links, on);
  if (!on) { ui.linksList.replaceChildren(); return; }
  setText(ui.linksText, `${countText(n, 'link to a folder was', 'links to folders were')} not entered — links are never followed, so the drawings behind ${plural(n, 'it', 'them')} were not audited. Choose one to audit it:`);
  const root = state.root || state.scanned;
  ui.linksList.replaceChildren(...state.linked.map((path) => {
    const name = relName(path, root);
    return el('li', {}, el('button', { type: 'button', className: 'btn ghost small', title: path, dataset: { path }, aria: { label: `Audit ${name}` } }, name));
  }));
}

export function paintStrip() {
  const ui = state.ui;
  placeNotes();
  setText(ui.scanFailed, state.scanFailed);
  show(ui.scanFailed, state.scanFailed !== '');
  paintLinks();
  if (elsewhere()) {
    setText(ui.staleText, `These results are for ${quoted(folderName(state.root || state.scanned))}, not the folder now chosen, ${quoted(folderName(folder()))}.`);
    setText(ui.staleRescan, 'Scan the new folder');
    show(ui.stale, true);
  } else {
    setText(ui.staleText, STALE_TEXT);
    setText(ui.staleRescan, 'Rescan');
    show(ui.stale, state.stale && answerShown());
  }
  show(ui.notes, !ui.scanFailed.hidden || !ui.stale.hidden || !ui.links.hidden);
}

export function hideStale() {
  state.stale = false;
  paintStrip();
}

export function markStale() {
  state.stale = true;
  paintStrip();
}

// A batch event: marks the answer out of date when the batch's folder and the audited one
// overlap and the answer is on screen; `own` events (the audit's own apply and undo) update
// the list themselves.
export function noteBatch(detail, own) {
  if (own || !detail || !answerShown() || state.root === '') return;
  if (!touchesFolder(typeof detail.root === 'string' ? detail.root : '', state.root)) return;
  markStale();
}
