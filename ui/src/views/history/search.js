// The search over single changes: the criteria, the results (a virtual list, so a search at
// the core's cap of rows draws only what is in view), a hit's buttons, and the jump from a
// hit to its batch in the batch list.
import { el, show } from '../../kit/dom.js';
import { invoke } from '../../core/bridge.js';
import { formatTime, formatBytes } from '../../kit/format.js';
import { setMessage } from '../../kit/message.js';
import { flashRow } from '../../kit/flash.js';
import { createVirtualList } from '../../kit/virtual_list.js';
import { kindLabel, dayBound, searchSummary, changeNames, rowStatus } from './logic.js';
import { kindBadge, rowStatusBadge, timeLabel, paintDate, pathLabel } from './build.js';
import { state } from './state.js';

const BUTTON_NOTE_MS = 1300;
const ROW_ESTIMATE_PX = 104;

const nodes = new WeakMap();

export function wireSearch() {
  const ui = state.ui;
  state.resultList = createVirtualList(ui.results, {
    key: (entry) => entry.key,
    node: (entry) => {
      if (!nodes.has(entry)) nodes.set(entry, resultRow(entry.row));
      return nodes.get(entry);
    },
    estimate: () => ROW_ESTIMATE_PX,
    // Enter on a row (not on one of its buttons) shows its batch.
    onKey: (event, key, row) => {
      if (event.key !== 'Enter' || event.target !== row) return;
      event.preventDefault();
      row.querySelector('.hist-show')?.click();
    },
  });
  ui.query.addEventListener('input', () => { state.criteria.text = ui.query.value; });
  ui.query.addEventListener('keydown', (e) => {
    if (e.key === 'Enter') { e.preventDefault(); runSearch(); }
  });
  for (const [name, control] of [['kind', ui.kind], ['status', ui.status], ['from', ui.from], ['to', ui.to]]) {
    control.addEventListener('change', () => {
      state.criteria[name] = control.value;
      runSearch();
    });
  }
  for (const date of [ui.from, ui.to]) {
    date.addEventListener('input', () => paintDate(date));
    date.addEventListener('change', () => paintDate(date));
  }
}

function searchNote(text, error = false) {
  setMessage(state.ui.note, text, { error, hideEmpty: true });
}

function showResults(rows) {
  state.searches += 1;
  state.results = rows.map((row, i) => ({ key: `${state.searches}:${i}`, row }));
  show(state.ui.results, rows.length > 0);
  state.resultList.setEntries(state.results);
}

export async function runSearch() {
  const { text, kind, status, from: fromDay, to: toDay } = state.criteria;
  const query = text.trim();
  const from = dayBound(fromDay, false);
  const to = dayBound(toDay, true);
  if (!query && !kind && !status && from === null && to === null) {
    state.searchGate.cancel();
    showResults([]);
    searchNote('Type a file name — or pick a filter — to find individual changes in the log.');
    return;
  }
  searchNote('Searching…');
  const filters = { text: query || null, batch_id: null, kind: kind || null, status: status || null, from, to };
  // A reply to an older search never paints over a newer one.
  const reply = await state.searchGate.ask(() => invoke('search_changes', { filters }));
  if (!reply) return;
  if ('error' in reply) {
    showResults([]);
    searchNote(`Couldn’t search history: ${reply.error}`, true);
    return;
  }
  const result = reply.value;
  searchNote(searchSummary(result));
  showResults(Array.isArray(result?.rows) ? result.rows : []);
}

// The journal changed (an apply or an undo, here or in another view): the hits shown are
// asked for again with the same criteria, so no row keeps a status it no longer has.
export function refreshShownSearch() {
  if (state.results.length > 0) runSearch();
}

export function clearSearch() {
  const ui = state.ui;
  state.searchGate.cancel();
  state.criteria = { text: '', kind: '', status: '', from: '', to: '' };
  for (const control of [ui.query, ui.kind, ui.status, ui.from, ui.to]) control.value = '';
  paintDate(ui.from);
  paintDate(ui.to);
  showResults([]);
  searchNote('');
}

// Shows `note` on the button for a moment, then its own label again.
function noteOnButton(button, note) {
  const held = state.buttonNotes.get(button) || { label: button.textContent, timer: 0 };
  clearTimeout(held.timer);
  button.textContent = note;
  held.timer = setTimeout(() => {
    button.textContent = held.label;
    state.buttonNotes.delete(button);
  }, BUTTON_NOTE_MS);
  state.buttonNotes.set(button, held);
}

function resultRow(r) {
  // A change undone on its own (in a partly rolled back batch) is back where it was too; a
  // file of a batch that changed nothing never left it.
  const undone = r.batch_status === 'rolledback' || r.batch_status === 'notapplied' || (r.batch_status === 'partial' && r.status === 'rolledback');
  const live = undone ? r.old_path : r.new_path;
  const { old: oldName, new: newName } = changeNames(r.old_path, r.new_path);
  const size = Number(r.size) || 0;
  const reveal = el('button', { type: 'button', className: 'btn ghost small hist-reveal' }, 'Show in folder');
  reveal.addEventListener('click', async () => {
    try { await invoke('reveal_path', { path: live }); } catch { noteOnButton(reveal, 'File not found'); }
  });
  const copy = el('button', { type: 'button', className: 'btn ghost small hist-copy' }, 'Copy path');
  copy.addEventListener('click', async () => {
    try {
      await navigator.clipboard.writeText(live);
      noteOnButton(copy, 'Copied ✓');
    } catch {
      noteOnButton(copy, 'Couldn’t copy');
    }
  });
  const showBatch = el('button', { type: 'button', className: 'btn ghost small hist-show' }, 'Show batch');
  showBatch.addEventListener('click', () => jumpToBatch(r.batch_id));
  return el('div', {
    className: `hist-row hist-hit${undone ? ' is-undone' : ''}`, role: 'listitem',
    dataset: { batchId: String(r.batch_id) },
    aria: {
      label: [`${oldName} to ${newName}`, rowStatus(r).label, kindLabel(r.batch_kind), formatTime(r.created_at)].join(', '),
      keyshortcuts: 'ArrowUp ArrowDown Enter',
    },
  },
  el('div', { className: 'names hist-names' },
    el('span', { className: 'name-old hist-old', title: r.old_path }, oldName),
    el('span', { className: 'hist-arrow', aria: { hidden: 'true' } }, '→'),
    el('span', { className: 'name-new hist-new', title: r.new_path }, newName)),
  pathLabel('div', 'hist-live', live),
  el('div', { className: 'hist-row-meta' }, timeLabel(r.created_at), kindBadge(r.batch_kind), rowStatusBadge(r),
    size ? el('span', { className: 'hist-size' }, formatBytes(size)) : null),
  el('div', { className: 'hist-row-side' }, reveal, copy, showBatch));
}

function jumpToBatch(id) {
  const row = state.rowOf.get(String(id));
  if (!row) {
    searchNote('That batch isn’t in the list — click Refresh to reload the history.');
    return;
  }
  show(state.ui.list, true);
  row.scrollIntoView({ behavior: 'smooth', block: 'center' });
  flashRow(row);
}
