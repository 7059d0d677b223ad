// The History view: the batches of the change journal with Undo behind a preview, the search
// over single changes, the jump from a hit to its batch, and the compliance report.
// It keeps no data of its own beyond what is drawn; every list is rebuilt from the core's reply.
import { $, el, setText, show } from '../../kit/dom.js';
import { invoke, dialog, hasSaveDialog } from '../../core/bridge.js';
import { activeName } from '../../core/standards.js';
import { registerView, emit } from '../../core/registry.js';
import { setStatus } from '../../kit/status.js';
import { requestGate } from '../../kit/requests.js';
import { groupDigits, undoSkipNote } from '../../kit/format.js';
import {
  statusLabel, statusHelp, kindLabel, kindHelp, formatTime, formatTimeAbs, formatBytes, baseName,
  dayBound, files, overflowText, undoHeading, searchSummary, canUndo,
} from './format.js';

const BROWSE_CAP = 50;
const PREVIEW_ROWS = 40;
const FLASH_MS = 1700;
const BUTTON_NOTE_MS = 1300;

const listGate = requestGate();
const searchGate = requestGate();
let built = false;
let openPreview = null;  // { batchId, panel, button }

function badge(kind, label, help) {
  return el('span', { className: `hist-badge hist-badge-${kind}`, title: help || '' }, label);
}

function kindBadge(kind) {
  const key = kind === undefined || kind === null || kind === '' ? 'rename' : String(kind);
  return badge(`kind-${key.replace(/[^a-z_]/g, '')}`, kindLabel(kind), kindHelp(kind));
}

function statusBadge(status) {
  const key = String(status ?? '');
  return badge(`status-${key.replace(/[^a-z_]/g, '')}`, statusLabel(status), statusHelp(status));
}

function timeLabel(seconds) {
  return el('span', { className: 'hist-time', title: formatTimeAbs(seconds) }, formatTime(seconds));
}

// ---- building the view ----------------------------------------------------------------

function build() {
  if (built) return;
  const body = $('history-body');
  if (!body) return;
  built = true;
  const kind = el('select', { id: 'hist-kind', aria: { label: 'Kind' } },
    el('option', { value: '' }, 'Any'), el('option', { value: 'rename' }, 'Rename'),
    el('option', { value: 'reorg' }, 'Reorg'), el('option', { value: 'archive' }, 'Archived duplicates'));
  const status = el('select', { id: 'hist-status', aria: { label: 'Status' } },
    el('option', { value: '' }, 'Any'), el('option', { value: 'applied' }, 'Applied'),
    el('option', { value: 'rolledback' }, 'Undone'));
  const reportToggle = el('button', {
    type: 'button', className: 'btn ghost small', id: 'hist-report-toggle',
    aria: { expanded: 'false', controls: 'report-panel' }, on: { click: toggleReport },
  }, 'Compliance report…');
  const refresh = el('button', {
    type: 'button', className: 'btn ghost small', id: 'hist-refresh',
    on: { click: () => loadHistory().catch((e) => console.error('history:', e)) },
  }, 'Refresh');

  body.replaceChildren(
    el('div', { className: 'hist-head' },
      el('p', { className: 'panel-sub hist-sub' },
        'Every batch you apply — renames, reorganizations, archived duplicates — recorded across every folder. Each one is individually reversible, in any order.'),
      el('div', { className: 'hist-head-actions' }, reportToggle, refresh)),
    el('div', { className: 'hist-report', id: 'report-panel', hidden: true },
      el('p', { className: 'hist-report-text' },
        'Export the full change log as a polished HTML record: open it, then ',
        el('b', {}, 'Print → Save as PDF'),
        ', for ISO 9001 / ISO 19650 document control. Organization & project are optional.'),
      el('div', { className: 'hist-report-fields' },
        el('label', { className: 'hist-field' }, 'Organization (optional)', el('input', { type: 'text', id: 'report-firm' })),
        el('label', { className: 'hist-field' }, 'Project (optional)', el('input', { type: 'text', id: 'report-project' })),
        el('button', { type: 'button', className: 'btn primary small', id: 'report-save', on: { click: saveReport } }, 'Save report…')),
      el('p', { className: 'hist-msg', id: 'report-msg', role: 'status', hidden: true })),
    el('div', { className: 'hist-search' },
      el('div', { className: 'hist-search-row' },
        el('input', {
          type: 'search', id: 'hist-q', placeholder: 'Find a file by old or new name, or any part of its path…',
          aria: { label: 'Search the change log' },
          on: { keydown: (e) => { if (e.key === 'Enter') { e.preventDefault(); runSearch(); } } },
        }),
        el('button', { type: 'button', className: 'btn ghost small', id: 'hist-search-btn', on: { click: () => runSearch() } }, 'Search')),
      el('div', { className: 'hist-filters' },
        el('label', { className: 'hist-field' }, 'Kind', kind),
        el('label', { className: 'hist-field' }, 'Status', status),
        el('label', { className: 'hist-field' }, 'From', el('input', { type: 'date', id: 'hist-from' })),
        el('label', { className: 'hist-field' }, 'To', el('input', { type: 'date', id: 'hist-to' })),
        el('button', { type: 'button', className: 'btn ghost small', id: 'hist-clear', on: { click: clearSearch } }, 'Clear'))),
    el('div', { className: 'hist-scroll' },
      el('p', { className: 'hist-note', id: 'hist-search-note', role: 'status', hidden: true }),
      el('div', { className: 'hist-list hist-results', id: 'hist-results', role: 'list', aria: { label: 'Matching changes' }, hidden: true }),
      el('p', { className: 'hist-label', id: 'hist-list-label', hidden: true }),
      el('div', { className: 'hist-list', id: 'hist-list', role: 'list', aria: { label: 'Recent batches' } }),
      el('p', { className: 'hist-more', id: 'hist-more', hidden: true }),
      el('p', { className: 'hist-empty', id: 'hist-empty', hidden: true },
        'No changes yet. Every batch you apply is recorded here, and each one is individually reversible, in any order.')));

  for (const id of ['hist-kind', 'hist-status', 'hist-from', 'hist-to']) {
    $(id).addEventListener('change', () => runSearch());
  }
  wireRovingList($('hist-list'), (row) => row.querySelector('.hist-undo'));
  wireRovingList($('hist-results'), (row) => row.querySelector('.hist-show'));
}

// One tab stop per list; arrows, Home and End move it; Enter on a row presses its main
// button. Keys pressed on a button inside a row keep the button's own meaning.
function wireRovingList(list, mainButton) {
  list.addEventListener('keydown', (event) => {
    const row = event.target;
    if (!(row instanceof HTMLElement) || !row.classList.contains('hist-row')) return;
    const rows = [...list.querySelectorAll(':scope > .hist-row')];
    const at = rows.indexOf(row);
    let next = null;
    if (event.key === 'ArrowDown') next = rows[Math.min(at + 1, rows.length - 1)];
    else if (event.key === 'ArrowUp') next = rows[Math.max(at - 1, 0)];
    else if (event.key === 'Home') next = rows[0];
    else if (event.key === 'End') next = rows[rows.length - 1];
    else if (event.key === 'Enter') {
      const button = mainButton(row);
      if (button && !button.disabled) { event.preventDefault(); button.click(); }
      return;
    } else return;
    event.preventDefault();
    if (next) moveTabStop(list, next);
  });
  list.addEventListener('click', (event) => {
    if (event.target.closest('button, a, input, select, textarea')) return;
    const row = event.target.closest('.hist-row');
    if (row && list.contains(row)) moveTabStop(list, row);
  });
  list.addEventListener('focusin', (event) => {
    if (event.target.classList?.contains('hist-row')) setTabStop(list, event.target);
  });
}

function setTabStop(list, row) {
  for (const r of list.querySelectorAll(':scope > .hist-row')) r.tabIndex = r === row ? 0 : -1;
}

function moveTabStop(list, row) {
  setTabStop(list, row);
  row.focus();
}

// ---- the batch list ---------------------------------------------------------------------

export async function loadHistory() {
  build();
  const ticket = listGate.next();
  let batches;
  try {
    batches = await invoke('list_batches', {});
  } catch (error) {
    if (listGate.isCurrent(ticket)) setStatus(`Couldn’t load history: ${error}`);
    return;
  }
  if (!listGate.isCurrent(ticket)) return;
  const list = Array.isArray(batches) ? batches : [];
  const drawn = list.slice(0, BROWSE_CAP);
  // An interrupted batch can be undone only when some of its files moved: ask what undo
  // would restore for those few before drawing them.
  const restorable = new Map();
  await Promise.all(drawn.filter((b) => b.status === 'planned').map(async (b) => {
    try {
      const r = await invoke('preview_undo', { id: b.id });
      restorable.set(b.id, Number(r?.total) || 0);
    } catch {
      restorable.set(b.id, 0);
    }
  }));
  if (!listGate.isCurrent(ticket)) return;
  drawBatches(list, drawn, restorable);
}

function drawBatches(list, drawn, restorable) {
  openPreview = null;
  const listNode = $('hist-list');
  if (list.length === 0) {
    listNode.replaceChildren();
    show(listNode, false);
    show($('hist-list-label'), false);
    show($('hist-more'), false);
    show($('hist-empty'), true);
    return;
  }
  show($('hist-empty'), false);
  setText($('hist-list-label'), `Recent batches · ${groupDigits(list.length)} total`);
  show($('hist-list-label'), true);
  const fragment = document.createDocumentFragment();
  drawn.forEach((batch, i) => fragment.append(batchRow(batch, i === 0, restorable.get(batch.id) || 0)));
  listNode.replaceChildren(fragment);
  show(listNode, true);
  const rest = list.length - drawn.length;
  setText($('hist-more'), rest > 0 ? overflowText(rest) : '');
  show($('hist-more'), rest > 0);
}

function batchRow(batch, first, restorable) {
  const root = typeof batch.root === 'string' ? batch.root : '';
  const count = Number(batch.count) || 0;
  const undoable = canUndo(batch, restorable);
  const row = el('div', {
    className: 'hist-row hist-batch', role: 'listitem', tabIndex: first ? 0 : -1,
    dataset: { batchId: String(batch.id) },
    aria: {
      label: [kindLabel(batch.kind), statusLabel(batch.status), files(count), root || 'unknown folder',
        formatTime(batch.created_at)].join(', '),
      keyshortcuts: undoable ? 'ArrowUp ArrowDown Enter' : 'ArrowUp ArrowDown',
    },
  },
  el('div', { className: 'hist-row-main' },
    timeLabel(batch.created_at),
    el('span', { className: 'hist-folder', title: root }, root || '(unknown folder)')),
  el('div', { className: 'hist-row-meta' }, kindBadge(batch.kind), statusBadge(batch.status),
    el('span', { className: 'hist-count' }, files(count))));
  if (undoable) {
    const button = el('button', { type: 'button', className: 'btn ghost small hist-undo' }, 'Undo');
    button.addEventListener('click', () => togglePreview(batch, row, button));
    row.append(el('div', { className: 'hist-row-side' }, button));
  }
  return row;
}

// ---- undo preview and commit ------------------------------------------------------------

function closePreview() {
  if (openPreview) openPreview.panel.remove();
  openPreview = null;
}

async function togglePreview(batch, row, button) {
  if (openPreview && openPreview.batchId === batch.id) {
    closePreview();
    return;
  }
  closePreview();
  button.disabled = true;
  const panel = el('div', { className: 'hist-preview', role: 'group', aria: { label: 'Undo preview' } },
    el('p', { className: 'hist-preview-note' }, 'Checking what this batch changed…'));
  row.after(panel);
  const mine = { batchId: batch.id, panel, button };
  openPreview = mine;
  // Only the rows undo would move back: a partly undone batch's restored rows and its
  // failed rows are neither listed nor counted.
  let found = null;
  try {
    found = await invoke('preview_undo', { id: batch.id });
  } catch {
    found = null;  // a count-only confirmation below
  }
  button.disabled = false;
  if (openPreview !== mine) return;
  paintPreview(mine, batch, found);
}

function paintPreview(preview, batch, found) {
  const rows = Array.isArray(found?.rows) ? found.rows : [];
  const n = found ? Number(found.total) || rows.length : Number(batch.count) || 0;
  const shown = rows.slice(0, PREVIEW_ROWS).map((r) => el('li', { className: 'hist-preview-row' },
    el('span', { className: 'name-old', title: r.new_path }, baseName(r.new_path)),
    el('span', { className: 'hist-arrow', aria: { hidden: 'true' } }, ' → '),
    el('span', { className: 'name-new', title: r.old_path }, baseName(r.old_path))));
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

async function commitUndo(batch, button) {
  const label = button.textContent;
  button.disabled = true;
  button.textContent = 'Undoing…';
  let result;
  try {
    result = await invoke('rollback_batch', { id: batch.id });
  } catch (error) {
    setStatus(`Couldn’t undo that batch: ${error}`);
    button.textContent = label;
    button.disabled = false;
    return;
  }
  emit('batch-undone', { id: batch.id });
  const applied = Number(result?.applied) || 0;
  const skipped = Number(result?.skipped) || 0;
  setStatus(`↩ Undid ${groupDigits(applied)} change${applied === 1 ? '' : 's'} from an earlier batch.${undoSkipNote(skipped, result?.messages)}`);
  await loadHistory();
}

// ---- search -----------------------------------------------------------------------------

function searchNote(text, isError = false) {
  const note = $('hist-search-note');
  setText(note, text);
  note.classList.toggle('is-error', isError);
  show(note, text !== '');
}

function hideResults() {
  const results = $('hist-results');
  results.replaceChildren();
  show(results, false);
}

export async function runSearch() {
  build();
  const text = $('hist-q').value.trim();
  const kind = $('hist-kind').value;
  const status = $('hist-status').value;
  const from = dayBound($('hist-from').value, false);
  const to = dayBound($('hist-to').value, true);
  const ticket = searchGate.next();
  if (!text && !kind && !status && from === null && to === null) {
    hideResults();
    searchNote('Type a file name — or pick a filter — to find individual changes in the log.');
    return;
  }
  searchNote('Searching…');
  const filters = { text: text || null, batch_id: null, kind: kind || null, status: status || null, from, to };
  let result;
  try {
    result = await invoke('search_changes', { filters });
  } catch (error) {
    if (!searchGate.isCurrent(ticket)) return;
    hideResults();
    searchNote(`Couldn’t search history: ${error}`, true);
    return;
  }
  // A reply to an older search never paints over a newer one.
  if (!searchGate.isCurrent(ticket)) return;
  const rows = Array.isArray(result?.rows) ? result.rows : [];
  searchNote(searchSummary(result));
  const results = $('hist-results');
  if (rows.length === 0) {
    hideResults();
    return;
  }
  const fragment = document.createDocumentFragment();
  rows.forEach((r, i) => fragment.append(resultRow(r, i === 0)));
  results.replaceChildren(fragment);
  show(results, true);
}

function clearSearch() {
  searchGate.cancel();
  $('hist-q').value = '';
  $('hist-kind').value = '';
  $('hist-status').value = '';
  $('hist-from').value = '';
  $('hist-to').value = '';
  hideResults();
  searchNote('');
}

// Shows `note` on the button for a moment, then its own label again.
function flashButton(button, note) {
  const own = button.dataset.label || button.textContent;
  button.dataset.label = own;
  button.textContent = note;
  clearTimeout(Number(button.dataset.timer) || 0);
  button.dataset.timer = String(setTimeout(() => { button.textContent = own; }, BUTTON_NOTE_MS));
}

function resultRow(r, first) {
  const undone = r.batch_status === 'rolledback';
  const live = undone ? r.old_path : r.new_path;
  const oldName = baseName(r.old_path);
  const newName = baseName(r.new_path);
  const size = Number(r.size) || 0;
  const reveal = el('button', { type: 'button', className: 'btn ghost small hist-reveal' }, 'Reveal in Explorer');
  reveal.addEventListener('click', async () => {
    try { await invoke('reveal_path', { path: live }); } catch { flashButton(reveal, 'File not found'); }
  });
  const copy = el('button', { type: 'button', className: 'btn ghost small hist-copy' }, 'Copy path');
  copy.addEventListener('click', async () => {
    try {
      await navigator.clipboard.writeText(live);
      flashButton(copy, 'Copied ✓');
    } catch {
      flashButton(copy, 'Couldn’t copy');
    }
  });
  const showBatch = el('button', { type: 'button', className: 'btn ghost small hist-show' }, 'Show batch');
  showBatch.addEventListener('click', () => jumpToBatch(r.batch_id));
  return el('div', {
    className: `hist-row hist-hit${undone ? ' is-undone' : ''}`, role: 'listitem', tabIndex: first ? 0 : -1,
    dataset: { batchId: String(r.batch_id) },
    aria: {
      label: [`${oldName} to ${newName}`, statusLabel(r.batch_status), kindLabel(r.batch_kind), formatTime(r.created_at)].join(', '),
      keyshortcuts: 'ArrowUp ArrowDown Enter',
    },
  },
  el('div', { className: 'names hist-names' },
    el('span', { className: 'name-old hist-old', title: r.old_path }, oldName),
    el('span', { className: 'hist-arrow', aria: { hidden: 'true' } }, '→'),
    el('span', { className: 'name-new hist-new', title: r.new_path }, newName)),
  el('div', { className: 'hist-live', title: live }, live),
  el('div', { className: 'hist-row-meta' }, timeLabel(r.created_at), kindBadge(r.batch_kind), statusBadge(r.batch_status),
    size ? el('span', { className: 'hist-size' }, formatBytes(size)) : null),
  el('div', { className: 'hist-row-side' }, reveal, copy, showBatch));
}

function jumpToBatch(id) {
  const row = [...$('hist-list').querySelectorAll(':scope > .hist-row')].find((r) => r.dataset.batchId === String(id));
  if (!row) {
    searchNote('That batch isn’t in the list — click Refresh to reload the history.');
    return;
  }
  show($('hist-list'), true);
  row.scrollIntoView({ behavior: 'smooth', block: 'center' });
  row.classList.remove('hist-row-flash');
  void row.offsetWidth;  // restarts a flash that is still running
  row.classList.add('hist-row-flash');
  clearTimeout(Number(row.dataset.flashTimer) || 0);
  row.dataset.flashTimer = String(setTimeout(() => row.classList.remove('hist-row-flash'), FLASH_MS));
}

// ---- compliance report ------------------------------------------------------------------

function reportMessage(text, isError = false) {
  const msg = $('report-msg');
  setText(msg, text);
  msg.classList.toggle('is-error', isError);
  show(msg, text !== '');
}

function toggleReport() {
  const panel = $('report-panel');
  const open = panel.hidden;
  show(panel, open);
  $('hist-report-toggle').setAttribute('aria-expanded', open ? 'true' : 'false');
  if (open) $('report-firm').focus();
}

async function saveReport() {
  if (!hasSaveDialog()) {
    reportMessage('Save dialog unavailable in this build.', true);
    return;
  }
  let path = null;
  try {
    path = await dialog.save({ title: 'Export compliance report', defaultPath: 'dravolint-compliance-report.html', filters: [{ name: 'HTML', extensions: ['html'] }] });
  } catch (error) {
    reportMessage(`Couldn’t export the report: ${error}`, true);
    return;
  }
  if (typeof path !== 'string' || path === '') return;
  const button = $('report-save');
  button.disabled = true;
  reportMessage('Generating…');
  try {
    const written = Number(await invoke('export_compliance_report', {
      path,
      firm: $('report-firm').value.trim(),
      project: $('report-project').value.trim(),
      standard: String(activeName() || ''),
    })) || 0;
    reportMessage(`✓ Wrote ${groupDigits(written)} operation${written === 1 ? '' : 's'} to the report. Opening it — then Print → Save as PDF.`);
    try { await invoke('open_path', { path }); } catch { /* the file is written; opening is a courtesy */ }
  } catch (error) {
    reportMessage(`Couldn’t export the report: ${error}`, true);
  } finally {
    button.disabled = false;
  }
}

export function resetHistoryView() {}

registerView('history', { refresh: loadHistory, reset: resetHistoryView },
  { label: 'History', icon: 'clock' });
