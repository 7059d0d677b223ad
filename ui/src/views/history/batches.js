// The batch list: the journal's batches newest first, each undoable one with Undo behind a
// preview of what it would move back, and the one open preview.
import { el, setText, show } from '../../kit/dom.js';
import { invoke } from '../../core/bridge.js';
import { undoBatch, withBatchLink } from '../../frame/batch_flow.js';
import { moreLine, outcomeOf, refusedDetail, undoneLine, undoWhy } from '../../frame/batch_outcome.js';
import { showView } from '../../frame/shell.js';
import { currentView } from '../../core/registry.js';
import { setStatus } from '../../kit/status.js';
import { groupDigits, formatTime } from '../../kit/format.js';
import { wireRovingList, setTabStop } from '../../kit/roving_list.js';
import { focusLost, openAtHeading } from '../../kit/focus.js';
import { flashRow } from '../../kit/flash.js';
import {
  batchStatusLabel, shownStatus, kindLabel, undoWords, overflowText, undoHeading, undoButtonLabel, canUndo, batchChangeNames, batchCountText, heldReason, heldFirst,
  earlierBatchTail,
} from './logic.js';
import { kindBadge, statusBadge, timeLabel, pathLabel } from './build.js';
import { state } from './state.js';

const BROWSE_CAP = 50;
const PREVIEW_ROWS = 40;

// Enter on a row presses its Undo, when it has one.
export function wireBatchList() {
  const list = state.ui.list;
  wireRovingList(list, {
    rows: () => [...state.rowOf.values()],
    onEnter: (row) => {
      const button = row.querySelector('.hist-undo');
      if (button && !button.disabled) button.click();
    },
  });
}

export async function loadHistory() {
  const reply = await state.listGate.ask(async (fresh) => {
    const batches = await invoke('list_batches', {});
    const list = Array.isArray(batches) ? batches : [];
    const drawn = list.slice(0, BROWSE_CAP);
    const restorable = new Map();
    if (!fresh()) return { list, drawn, restorable };
    // An interrupted batch can be undone only when some of its files moved: ask what undo
    // would restore for those few before drawing them.
    await Promise.all(drawn.filter((b) => b.status === 'planned').map(async (b) => {
      try {
        const r = await invoke('preview_undo', { id: b.id });
        restorable.set(b.id, Number(r?.total) || 0);
      } catch {
        restorable.set(b.id, 0);
      }
    }));
    return { list, drawn, restorable };
  });
  if (!reply) return;
  if ('error' in reply) {
    setStatus(`Couldn’t load history: ${reply.error}`);
    return;
  }
  const { list, drawn, restorable } = reply.value;
  drawBatches(list, drawn, restorable);
}

// Where the focus is in the batch list before a redraw: the open preview (the element itself,
// moved with its panel), or a row or its Undo, found again by batch id in the new rows.
function focusInList() {
  const active = document.activeElement;
  const open = state.openPreview;
  if (open && open.panel.contains(active)) return { node: active };
  const row = active && state.ui.list.contains(active) ? active.closest('.hist-batch') : null;
  return row ? { id: row.dataset.batchId, undo: active.classList.contains('hist-undo') } : null;
}

function focusAgain(was) {
  if (!was || !focusLost()) return;
  if (was.node) {
    if (was.node.isConnected) was.node.focus({ preventScroll: true });
    return;
  }
  const row = state.rowOf.get(was.id);
  if (!row) return;
  const target = was.undo ? row.querySelector('.hist-undo') : row;
  setTabStop([...state.rowOf.values()], row);
  (target || row).focus({ preventScroll: true });
}

// The open preview stays with its batch's row across a redraw, Undo button and all: a reload
// of the list (showing the view, another view's batch) never takes away what the user opened.
function keepPreview() {
  const open = state.openPreview;
  if (!open) return;
  const row = state.rowOf.get(String(open.batchId));
  const button = row?.querySelector('.hist-undo');
  if (!row || !button) {
    open.panel.remove();
    state.openPreview = null;
    return;
  }
  button.disabled = open.loading;
  open.button = button;
  row.after(open.panel);
}

function drawBatches(list, drawn, restorable) {
  const ui = state.ui;
  const was = focusInList();
  state.rowOf = new Map();
  state.batches = list;
  // The undo line goes back over the list before the old rows go, unless it is put beside
  // the row of the batch just undone (below).
  ui.label.before(ui.undoResult.node);
  if (list.length === 0) {
    state.openPreview = null;
    ui.list.replaceChildren();
    show(ui.list, false);
    show(ui.label, false);
    show(ui.more, false);
    show(ui.empty, true);
    return;
  }
  show(ui.empty, false);
  setText(ui.label, `Recent batches · ${groupDigits(list.length)} total`);
  show(ui.label, true);
  drawn.forEach((batch, i) => state.rowOf.set(String(batch.id), batchRow(batch, i === 0, restorable.get(batch.id) || 0)));
  ui.list.replaceChildren(...state.rowOf.values());
  show(ui.list, true);
  keepPreview();
  // After an undo here the preview went with the old rows: what the undo did is told right
  // under the batch's row, where the preview stood, and its headline takes the focus (read
  // out, and nothing to press twice); the row stays the list's tab stop. Focusing must not
  // scroll on its own: far down a long list it would carry the line over the list out of sight.
  const landing = state.focusAfterUndo;
  state.focusAfterUndo = null;
  if (landing !== null) {
    const rows = [...state.rowOf.values()];
    const undone = state.rowOf.get(landing);
    if (undone) undone.after(ui.undoResult.node);
    setTabStop(rows, undone || rows[0]);
    if (focusLost() && !ui.undoResult.focus({ preventScroll: true })) (undone || rows[0]).focus({ preventScroll: true });
    revealUndoResult();
  } else {
    focusAgain(was);
  }
  const rest = list.length - drawn.length;
  setText(ui.more, rest > 0 ? overflowText(rest) : '');
  show(ui.more, rest > 0);
  const asked = state.focusBatch;
  state.focusBatch = null;
  if (asked !== null) landOnBatch(asked, state.previewAsked);
  state.previewAsked = false;
}

// A batch named by its number in an answer ("#2"): History shows, its list reloads when the
// row is not drawn, and the row comes into view with the focus. With `preview` (another
// view's Undo) the batch's undo preview opens under it, as its own Undo here opens it.
export function goToBatch(id, { preview = false } = {}) {
  const key = String(id);
  if (currentView() === 'history' && state.rowOf.has(key)) {
    landOnBatch(key, preview);
    return;
  }
  state.focusBatch = key;
  state.previewAsked = preview;
  if (currentView() !== 'history') showView('history');
  else loadHistory();
}

function landOnBatch(key, preview = false) {
  const row = state.rowOf.get(key);
  if (!row) {
    showUndoMessage(`Batch #${key} isn’t among the ${BROWSE_CAP} most recent — search above to find its files.`);
    return;
  }
  show(state.ui.list, true);
  row.scrollIntoView({ block: 'center' });
  setTabStop([...state.rowOf.values()], row);
  row.focus({ preventScroll: true });
  flashRow(row);
  const undo = row.querySelector('.hist-undo');
  if (preview && undo && !undo.disabled && String(state.openPreview?.batchId) !== key) undo.click();
}

function batchRow(batch, first, restorable) {
  const root = typeof batch.root === 'string' ? batch.root : '';
  const counted = batchCountText(batch);
  const undoable = canUndo(batch, restorable);
  const row = el('div', {
    className: 'hist-row hist-batch', role: 'listitem', tabIndex: first ? 0 : -1,
    dataset: { batchId: String(batch.id) },
    aria: {
      label: [`Batch #${batch.id}`, kindLabel(batch.kind), batchStatusLabel(batch, restorable), counted, root || 'unknown folder',
        formatTime(batch.created_at)].join(', '),
      keyshortcuts: undoable ? 'ArrowUp ArrowDown Enter' : 'ArrowUp ArrowDown',
    },
  },
  el('div', { className: 'hist-row-main' },
    el('span', { className: 'hist-id' }, `#${batch.id}`),
    timeLabel(batch.created_at),
    pathLabel('span', 'hist-folder', root, '(unknown folder)')),
  el('div', { className: 'hist-row-meta' }, kindBadge(batch.kind), statusBadge(shownStatus(batch, restorable), batchStatusLabel(batch, restorable)),
    el('span', { className: 'hist-count' }, counted)));
  if (undoable) {
    const button = el('button', { type: 'button', className: 'btn ghost small hist-undo' }, 'Undo');
    button.addEventListener('click', () => togglePreview(batch, row, button));
    row.append(el('div', { className: 'hist-row-side' }, button));
  }
  return row;
}

// ---- undo preview and commit ------------------------------------------------------------

function closePreview() {
  if (state.openPreview) state.openPreview.panel.remove();
  state.openPreview = null;
}

async function togglePreview(batch, row, button) {
  if (state.openPreview && state.openPreview.batchId === batch.id) {
    closePreview();
    return;
  }
  closePreview();
  button.disabled = true;
  const panel = el('div', { className: 'hist-preview', role: 'group', aria: { label: 'Undo preview' } },
    el('p', { className: 'hist-preview-note' }, 'Checking what this batch changed…'));
  row.after(panel);
  // `button` follows the row: a reload of the list meanwhile draws a new one.
  const mine = { batchId: batch.id, panel, button, loading: true };
  state.openPreview = mine;
  // Only the rows undo would move back: a partly undone batch's restored rows and its
  // failed rows are neither listed nor counted.
  let found = null;
  try {
    found = await invoke('preview_undo', { id: batch.id });
  } catch {
    found = null;  // a count-only confirmation below
  }
  mine.loading = false;
  mine.button.disabled = false;
  if (state.openPreview !== mine) return;
  // Where each file of the batch is now, by the path it would go back to: the undo's answer
  // names a file it leaves by the latter.
  mine.placed = new Map((Array.isArray(found?.rows) ? found.rows : []).map((r) => [r.old_path, r.new_path]));
  paintPreview(mine, batch, found);
}

// Why the undo will leave a preview's row: { text, batch } (batch: the later batch to undo
// first, 0 for none), or null for a row it will restore.
function heldBy(r) {
  const reason = heldReason(r);
  if (!reason) return null;
  const later = Number(r.later_batch) || 0;
  return { text: undoWhy(reason, r.old_path, later), batch: reason === 'later batch' ? later : 0 };
}

// One row of a preview: from where the file is now back to where it was, named under the
// batch's folder `root`, and why the undo will leave it, when it will.
function previewRow(r, root) {
  const names = batchChangeNames(r.new_path, r.old_path, root);
  const held = heldBy(r);
  return el('li', { className: `hist-preview-row${held ? ' is-held' : ''}` },
    el('span', { className: 'name-old', title: r.new_path }, names.old),
    el('span', { className: 'hist-arrow', aria: { hidden: 'true' } }, ' → '),
    el('span', { className: 'name-new', title: r.old_path }, names.new),
    held ? el('span', { className: 'hist-preview-later' }, ' — ', withBatchLink(held.text, held.batch)) : null);
}

const rowKey = (r) => `${r.old_path}\u0000${r.new_path}`;

// The rows past the first few, under "…and N more": a disclosure that opens on every one of
// them, as an outcome's refused files do. They are drawn when it first opens; when the answer
// stopped at its cap, the core is asked again with a cap that covers the whole batch.
function restOfPreview(batch, rows, shown, more, root) {
  const list = el('ul', { className: 'hist-preview-list hist-preview-rest' });
  const all = el('details', { className: 'hist-preview-all' }, el('summary', {}, moreLine(more)), list);
  let asked = false;
  all.addEventListener('toggle', async () => {
    if (!all.open || asked) return;
    asked = true;
    let every = rows;
    if (rows.length < shown.length + more) {
      list.replaceChildren(el('li', { className: 'hist-preview-wait' }, 'Listing the rest…'));
      try {
        const found = await invoke('preview_undo', { id: batch.id, cap: shown.length + more });
        every = heldFirst(found?.rows);
      } catch (error) {
        asked = false;  // opened again, it asks again
        list.replaceChildren(el('li', { className: 'hist-preview-wait' }, `Couldn’t list the rest: ${error}`));
        return;
      }
    }
    const listed = new Set(shown.map(rowKey));
    list.replaceChildren(...every.filter((r) => !listed.has(rowKey(r))).map((r) => previewRow(r, root)));
  });
  return all;
}

// The count is what the undo can restore now: the answer's `restorable` (every row of the
// batch, not only those listed), else the rows listed less those marked as held. Rows held
// by a later batch, a name taken since, a file gone or open in CAD are listed first and
// marked before the user confirms.
function paintPreview(preview, batch, found) {
  const rows = heldFirst(found?.rows);
  const total = found ? Number(found.total) || rows.length : Number(batch.count) || 0;
  const told = found && found.restorable !== undefined && found.restorable !== null && Number.isFinite(Number(found.restorable));
  const n = !found ? total : told ? Number(found.restorable) : total - rows.filter((r) => heldBy(r)).length;
  const shown = rows.slice(0, PREVIEW_ROWS);
  const more = total - shown.length;
  const commit = el('button', { type: 'button', className: 'btn danger small hist-undo-commit', disabled: n <= 0 }, undoButtonLabel(n));
  const cancel = el('button', { type: 'button', className: 'btn ghost small hist-undo-cancel' }, 'Cancel');
  cancel.addEventListener('click', () => {
    closePreview();
    preview.button.focus();
  });
  commit.addEventListener('click', () => commitUndo(batch, commit));
  // The parts that are not there are left out: replaceChildren writes a null as "null".
  // The buttons stand right under the heading: from the heading, where the focus lands, the
  // commit is the next Tab stop, ahead of the rows' own links.
  const root = typeof batch.root === 'string' ? batch.root : '';
  const head = el('p', { className: 'hist-preview-head' }, undoHeading(n, batch.kind, Math.max(0, total - n)));
  preview.panel.replaceChildren(...[
    head,
    el('div', { className: 'hist-preview-buttons' }, commit, cancel),
    shown.length ? el('ul', { className: 'hist-preview-list' }, shown.map((r) => previewRow(r, root))) : null,
    more > 0 && shown.length ? restOfPreview(batch, rows, shown, more, root) : null,
  ].filter(Boolean));
  // The preview opens at its heading, with the rows the undo will leave (listed first) under
  // it in view, and the heading takes the focus: the user reads what will and will not come
  // back before the commit can be pressed, and a second Enter presses nothing.
  openAtHeading(preview.panel, head);
  // A preview taller than the window would be shown from its top edge, with the batch's own
  // row scrolled out of sight above it: the row is brought back, the heading right under it.
  const row = preview.panel.previousElementSibling;
  if (row && row.classList.contains('hist-batch')) row.scrollIntoView({ block: 'nearest' });
}

// The page's one undo: the list reloads on the "batch-undone" it sends, like after an undo
// anywhere else, and the line names any file it could not restore.
async function commitUndo(batch, button) {
  const label = button.textContent;
  button.disabled = true;
  button.textContent = 'Undoing…';
  showUndoMessage('');
  // The answer, or the refusal, is told under the preview the user acted in.
  state.openPreview?.panel.after(state.ui.undoResult.node);
  state.focusAfterUndo = String(batch.id);
  const root = typeof batch.root === 'string' ? batch.root : '';
  const placed = state.openPreview?.placed ?? null;
  let outcome;
  try {
    outcome = await undoBatch(batch.id, { root, placed });
  } catch (error) {
    state.focusAfterUndo = null;
    showUndoMessage(`Couldn’t undo that batch: ${error}`, true);
    button.textContent = label;
    button.disabled = false;
    return;
  }
  // The preview goes with the next drawing of the list, which the undo's news asks for.
  state.openPreview = null;
  const report = outcomeOf(outcome, { undo: true, root });
  // "from an earlier batch" only while a later batch still stands in the journal.
  const after = earlierBatchTail(batch.id, state.batches);
  showUndoReport({ ...report, headline: undoneLine(outcome, ...undoWords(batch.kind), after), detail: refusedDetail(report) });
}

// The bar of what the last Undo did, brought into view where the user is looking.
function showUndoReport(report) {
  state.ui.undoResult.report(report);
  revealUndoResult();
}

// A line in that bar (a failure in the failure look); '' clears it.
export function showUndoMessage(text, error = false) {
  if (!text) {
    state.ui.undoResult.hide();
    return;
  }
  showUndoReport({ headline: text, look: error ? 'failed' : 'done' });
}

// The bar in view, and the row or preview it is told under in view with it: each is scrolled
// to only as far as it must be, the one above last.
function revealUndoResult() {
  const bar = state.ui.undoResult.node;
  if (bar.hidden || !bar.isConnected) return;
  bar.scrollIntoView({ block: 'nearest' });
  const above = bar.previousElementSibling;
  if (above && state.ui.list.contains(above)) above.scrollIntoView({ block: 'nearest' });
}
