// The History view's DOM, built once into its section: the head, the report panel, the search
// controls and the two lists. `on` holds the handlers the other files provide.
import { $, el } from '../../kit/dom.js';
import { formatTime, formatTimeAbs } from '../../kit/format.js';
import { resultBar } from '../../frame/batch_flow.js';
import { statusLabel, statusHelp, kindLabel, kindHelp, rowStatus, pathParts } from './logic.js';

const button = (id, text, onClick, look = 'btn ghost small') =>
  el('button', { type: 'button', className: look, id, on: { click: onClick } }, text);

// A date filter with nothing chosen reads "Any date". An empty date input shows a stand-in
// date in grey in WebKitGTK (today's) and a "mm/dd/yyyy" pattern in Chromium, which reads as
// a filter set; the words stand over it until the field has a date or the focus.
export const ANY_DATE = 'Any date';

function dateFilter(label, input) {
  return el('label', { className: 'hist-field' }, label,
    el('span', { className: 'hist-date is-empty' }, input, el('span', { className: 'hist-date-empty', aria: { hidden: 'true' } }, ANY_DATE)));
}

// Whether the date field shows its date or "Any date"; called whenever its value may change.
export function paintDate(input) {
  input.parentElement?.classList.toggle('is-empty', input.value === '');
}

export function build(on) {
  const body = $('history-body');
  if (!body) return null;
  const ui = {
    // The first Tab stop under the heading: the batches sit below the report, the search and
    // five filters (a dozen stops and more, a date field being three), so a keyboard user
    // reaches them in one step. Drawn only while it has the focus.
    skip: el('button', { type: 'button', className: 'btn ghost small skip-link', id: 'hist-skip', on: { click: on.skipToBatches } }, 'Skip to the batches'),
    kind: el('select', { id: 'hist-kind', aria: { label: 'Kind' } },
      // Each kind by the word its badge and its view use.
      el('option', { value: '' }, 'Any'), ...['rename', 'reorg', 'archive'].map((kind) => el('option', { value: kind }, kindLabel(kind)))),
    status: el('select', { id: 'hist-status', aria: { label: 'Status' } },
      el('option', { value: '' }, 'Any'), el('option', { value: 'applied' }, 'Applied'),
      el('option', { value: 'rolledback' }, 'Undone'), el('option', { value: 'stopped' }, statusLabel('stopped')),
      el('option', { value: 'notapplied' }, statusLabel('notapplied'))),
    from: el('input', { type: 'date', id: 'hist-from' }),
    to: el('input', { type: 'date', id: 'hist-to' }),
    query: el('input', {
      type: 'search', id: 'hist-q', placeholder: 'Find a file by old or new name, or any part of its path…',
      aria: { label: 'Search the change log' },
    }),
    reportToggle: el('button', {
      type: 'button', className: 'btn ghost small', id: 'hist-report-toggle',
      aria: { expanded: 'false', controls: 'report-panel' }, on: { click: on.toggleReport },
    }, 'Compliance report…'),
    reportPanel: null,
    firm: el('input', { type: 'text', id: 'report-firm' }),
    project: el('input', { type: 'text', id: 'report-project' }),
    reportSave: button('report-save', 'Save report…', on.saveReport, 'btn primary small'),
    reportMsg: el('p', { className: 'hist-msg', id: 'report-msg', role: 'status', hidden: true }),
    note: el('p', { className: 'hist-note', id: 'hist-search-note', role: 'status', hidden: true }),
    results: el('div', { className: 'hist-list hist-results', id: 'hist-results', role: 'list', aria: { label: 'Matching changes' }, hidden: true }),
    label: el('p', { className: 'hist-label', id: 'hist-list-label', hidden: true }),
    // What the last Undo did, over the list it reloads (the rows are drawn anew): the page's
    // result bar, in the look of the undo's outcome.
    undoResult: resultBar({ bar: 'hist-undo-msg', text: 'hist-undo-text' }),
    list: el('div', { className: 'hist-list', id: 'hist-list', role: 'list', aria: { label: 'Recent batches' } }),
    more: el('p', { className: 'hist-more', id: 'hist-more', hidden: true }),
    empty: el('p', { className: 'hist-empty', id: 'hist-empty', hidden: true },
      'No changes yet. Every batch you apply is recorded here, and each one is individually reversible, in any order.'),
  };
  ui.reportPanel = el('div', { className: 'hist-report', id: 'report-panel', hidden: true },
    el('p', { className: 'hist-report-text' },
      'Export the full change log as a polished HTML record: open it, then ',
      el('b', {}, 'Print → Save as PDF'),
      ', for ISO 9001 / ISO 19650 document control. Organization & project are optional.'),
    el('div', { className: 'hist-report-fields' },
      el('label', { className: 'hist-field' }, 'Organization (optional)', ui.firm),
      el('label', { className: 'hist-field' }, 'Project (optional)', ui.project),
      ui.reportSave),
    ui.reportMsg);
  body.replaceChildren(
    ui.skip,
    el('div', { className: 'hist-head' },
      el('p', { className: 'panel-sub hist-sub' },
        'Every batch you apply — renames, reorganizations, archived duplicates — recorded across every folder. Each one is individually reversible, in any order.'),
      el('div', { className: 'hist-head-actions' }, ui.reportToggle, button('hist-refresh', 'Refresh', on.refresh))),
    ui.reportPanel,
    el('div', { className: 'hist-search' },
      el('div', { className: 'hist-search-row' }, ui.query, button('hist-search-btn', 'Search', on.search)),
      el('div', { className: 'hist-filters' },
        el('label', { className: 'hist-field' }, 'Kind', ui.kind),
        el('label', { className: 'hist-field' }, 'Status', ui.status),
        dateFilter('From', ui.from),
        dateFilter('To', ui.to),
        button('hist-clear', 'Clear', on.clear))),
    el('div', { className: 'hist-scroll' }, ui.note, ui.results, ui.undoResult.node, ui.label, ui.list, ui.more, ui.empty));
  return ui;
}

// The two badges and the time every batch and search row carries.
function badge(kind, label, help) {
  return el('span', { className: `hist-badge hist-badge-${kind}`, title: help || '' }, label);
}

export function kindBadge(kind) {
  const key = kind === undefined || kind === null || kind === '' ? 'rename' : String(kind);
  return badge(`kind-${key.replace(/[^a-z_]/g, '')}`, kindLabel(kind), kindHelp(kind));
}

export function statusBadge(status, label = statusLabel(status)) {
  const key = String(status ?? '');
  return badge(`status-${key.replace(/[^a-z_]/g, '')}`, label, statusHelp(status));
}

// A search row's status badge: "Reverted" or "Applied" for a change of a partly rolled back
// batch, when the row tells which; else the batch's.
export function rowStatusBadge(row) {
  const key = String(row?.batch_status ?? '');
  const { label, hint } = rowStatus(row);
  return badge(`status-${key.replace(/[^a-z_]/g, '')}`, label, hint);
}

// A path as the History lists show it: whole on hover, and broken only after a "/" when the
// line is too narrow for it (see pathParts).
export function pathLabel(tag, className, path, empty = '') {
  const parts = pathParts(path);
  if (parts.length === 0) return el(tag, { className, title: '' }, empty);
  return el(tag, { className, title: path }, parts.map((part) => el('span', { className: 'hist-path-part' }, part)));
}

export function timeLabel(seconds) {
  return el('span', { className: 'hist-time', title: formatTimeAbs(seconds) }, formatTime(seconds));
}
