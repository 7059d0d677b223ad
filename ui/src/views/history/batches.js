// The batch list: the journal's batches newest first, each undoable one with Undo behind a
// preview of what it would move back, and the one open preview.
import { el, setText, show } from '../../kit/dom.js';
import { invoke } from '../../core/bridge.js';
import { undoBatch } from '../../frame/batch_flow.js';
import { outcomeOf, refusedDetail, undoneLine } from '../../frame/batch_outcome.js';
import { setStatus } from '../../kit/status.js';
import { groupDigits, formatTime } from '../../kit/format.js';
import { wireRovingList, setTabStop } from '../../kit/roving_list.js';
import { focusLost } from '../../kit/focus.js';
import { statusLabel, kindLabel, files, overflowText, undoHeading, canUndo, changeNames, laterBatchNote, batchCountText } from './logic.js';
import { kindBadge, statusBadge, timeLabel } from './build.js';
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

function drawBatches(list, drawn, restorable) {
  const ui = state.ui;
  state.openPreview = null;
  state.rowOf = new Map();
  // The undo line goes back over the list before the old rows go, unless it is put beside
  // the row of the batch just undone (below).
  ui.label.before(ui.undoResult.node);
  if (list.length === 0) {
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
  // After an undo here the preview went with the old rows: the focus lands on the batch's
  // row (the first row when it is no longer drawn), and what the undo did is told right under
  // that row, where the preview stood. Focusing must not scroll on its own: far down a long
  // list it would carry the line over the list out of sight.
  const landing = state.focusAfterUndo;
  state.focusAfterUndo = null;
  if (landing !== null) {
    const rows = [...state.rowOf.values()];
    const undone = state.rowOf.get(landing);
    if (undone) undone.after(ui.undoResult.node);
    if (focusLost()) {
      const row = undone || rows[0];
      setTabStop(rows, row);
      row.focus({ preventScroll: true });
    }
    revealUndoResult();
  }
  const rest = list.length - drawn.length;
  setText(ui.more, rest > 0 ? overflowText(rest) : '');
  show(ui.more, rest > 0);
}

function batchRow(batch, first, restorable) {
  const root = typeof batch.root === 'string' ? batch.root : '';
  const counted = batchCountText(batch);
  const undoable = canUndo(batch, restorable);
  const row = el('div', {
    className: 'hist-row hist-batch', role: 'listitem', tabIndex: first ? 0 : -1,
    dataset: { batchId: String(batch.id) },
    aria: {
      label: [kindLabel(batch.kind), statusLabel(batch.status), counted, root || 'unknown folder',
        formatTime(batch.created_at)].join(', '),
      keyshortcuts: undoable ? 'ArrowUp ArrowDown Enter' : 'ArrowUp ArrowDown',
    },
  },
  el('div', { className: 'hist-row-main' },
    timeLabel(batch.created_at),
    el('span', { className: 'hist-folder', title: root }, root || '(unknown folder)')),
  el('div', { className: 'hist-row-meta' }, kindBadge(batch.kind), statusBadge(batch.status),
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
  const mine = { batchId: batch.id, panel, button };
  state.openPreview = mine;
  // Only the rows undo would move back: a partly undone batch's restored rows and its
  // failed rows are neither listed nor counted.
  let found = null;
  try {
    found = await invoke('preview_undo', { id: batch.id });
  } catch {
    found = null;  // a count-only confirmation below
  }
  button.disabled = false;
  if (state.openPreview !== mine) return;
  paintPreview(mine, batch, found);
}

function paintPreview(preview, batch, found) {
  const rows = Array.isArray(found?.rows) ? found.rows : [];
  const n = found ? Number(found.total) || rows.length : Number(batch.count) || 0;
  const shown = rows.slice(0, PREVIEW_ROWS).map((r) => {
    // From where the file is now back to where it was: a moved file names both folders.
    const names = changeNames(r.new_path, r.old_path);
    const later = laterBatchNote(r.later_batch);
    return el('li', { className: 'hist-preview-row' },
      el('span', { className: 'name-old', title: r.new_path }, names.old),
      el('span', { className: 'hist-arrow', aria: { hidden: 'true' } }, ' → '),
      el('span', { className: 'name-new', title: r.old_path }, names.new),
      ...(later ? [el('span', { className: 'hist-preview-later' }, ` — ${later}`)] : []));
  });
  const more = n - shown.length;
  const commit = el('button', { type: 'button', className: 'btn danger small hist-undo-commit' }, `Undo ${files(n)}`);
  const cancel = el('button', { type: 'button', className: 'btn ghost small hist-undo-cancel' }, 'Cancel');
  cancel.addEventListener('click', () => {
    closePreview();
    preview.button.focus();
  });
  commit.addEventListener('click', () => commitUndo(batch, commit));
  // The parts that are not there are left out: replaceChildren writes a null as "null".
  preview.panel.replaceChildren(...[
    el('p', { className: 'hist-preview-head' }, undoHeading(n)),
    shown.length ? el('ul', { className: 'hist-preview-list' }, shown) : null,
    more > 0 && shown.length ? el('p', { className: 'hist-preview-more' }, `…and ${groupDigits(more)} more`) : null,
    el('div', { className: 'hist-preview-buttons' }, commit, cancel),
  ].filter(Boolean));
  commit.focus();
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
  let outcome;
  try {
    outcome = await undoBatch(batch.id, { root });
  } catch (error) {
    state.focusAfterUndo = null;
    showUndoMessage(`Couldn’t undo that batch: ${error}`, true);
    button.textContent = label;
    button.disabled = false;
    return;
  }
  const report = outcomeOf(outcome, { undo: true, root });
  showUndoReport({ ...report, headline: undoneLine(outcome, 'change', 'changes', ' from an earlier batch'), detail: refusedDetail(report, 'restored') });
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
