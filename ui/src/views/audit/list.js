// The proposal list: drawing (capped), grouping, the type filter, selection over all
// proposals, row keyboard, Reveal and the CSV export.
import { $, el, setText, show } from '../../kit/dom.js';
import { invoke, dialog, hasSaveDialog } from '../../core/bridge.js';
import { groupDigits, plural } from '../../kit/format.js';
import { setStatus } from '../../kit/status.js';
import { audit, isSelectableFix } from './state.js';
import { fileExt, relFolder, diffNames, applyLabel, auditRows } from './logic.js';

export const RENDER_CAP = 2000;

// The proposals of the drawn rows, by path: a row finds its proposal without a map of
// every proposal, which a 100,000-file scan would pay for on every repaint.
let drawn = new Map();
// What "Edit" (and Enter on a row) does with a row's proposal; the view hands it in.
let onEdit = () => {};

// The type filter holds "all", or an extension with its leading dot (".dwg"), or "" for
// names without one: the dot keeps a file type literally called "all" apart from "all".
function filterKey(ext) { return ext === '' ? '' : `.${ext}`; }

export function visibleProposals() {
  if (audit.typeFilter === 'all') return audit.proposals;
  return audit.proposals.filter((p) => filterKey(fileExt(p.old_name)) === audit.typeFilter);
}

export function selectableFixes() { return audit.proposals.filter(isSelectableFix); }

export function selectedFixes() {
  return audit.proposals.filter((p) => isSelectableFix(p) && audit.selected.has(p.path));
}

function isOffStandard(p) { return Boolean(p.manual) && !p.manualCompliant; }

function diffNode(oldName, newName, className, changedClass, side) {
  const runs = diffNames(oldName, newName);
  const text = side === 'old' ? oldName : newName;
  if (!runs) return el('span', { className }, text);
  return el('span', { className }, runs[side].map((r) => el('span', { className: r.changed ? changedClass : 'tok-same' }, r.text)));
}

function reasonLine(text, review) {
  // The icon is drawn by the style sheet: two thousand rows should not each build an SVG.
  return el('div', { className: review ? 'reason reason-review' : 'reason' }, el('span', {}, text));
}

function rowButton(label, action) {
  return el('button', { type: 'button', className: 'row-action', tabIndex: -1, dataset: { action } }, label);
}

function fixRow(p) {
  drawn.set(p.path, p);
  const blocked = Boolean(p.blocked);
  const off = isOffStandard(p);
  const selected = !blocked && audit.selected.has(p.path);
  const label = blocked
    ? `${p.old_name} — ${p.blockNote || 'can’t rename, name conflict'}`
    : `Rename ${p.old_name} to ${p.new_name}`;
  const box = el('input', { type: 'checkbox', className: 'row-check', checked: selected, disabled: blocked, tabIndex: -1, aria: { label } });
  const names = el('div', { className: 'names' },
    diffNode(p.old_name, p.new_name, 'name-old', 'tok-del', 'old'),
    el('span', { className: 'arrow-chip arrow-chip-text', aria: { hidden: 'true' } }, '→'),
    diffNode(p.old_name, p.new_name, off ? 'name-new name-off' : 'name-new', off ? 'tok-add-off' : 'tok-add', 'new'));
  const line = blocked
    ? reasonLine(p.blockNote || 'Couldn’t rename — name already taken.', true)
    : (p.reason ? reasonLine(p.reason, off) : null);
  const side = el('div', { className: 'row-side' },
    blocked ? el('span', { className: 'badge' }, p.blocked) : null,
    p.manual ? el('span', { className: 'tag-manual' }, 'manual') : null,
    off ? el('span', { className: 'badge' }, 'off-standard') : null,
    rowButton('Reveal', 'reveal'), rowButton('Edit', 'edit'));
  return el('div', {
    className: `row row-fix${blocked ? ' is-blocked' : ''}`,
    role: 'option', tabIndex: -1, dataset: { path: p.path },
    aria: { selected: selected ? 'true' : 'false', label },
  }, box, el('div', { className: 'row-main' }, names, line), side);
}

function reviewRow(p) {
  drawn.set(p.path, p);
  const label = `${p.old_name} — needs a manual rename${p.reason ? `: ${p.reason}` : ''}`;
  return el('div', {
    className: 'row row-review', role: 'option', tabIndex: -1, dataset: { path: p.path },
    aria: { selected: 'false', label },
  },
  el('div', { className: 'row-main' },
    el('div', { className: 'names names-review' }, el('span', { className: 'name-old' }, p.old_name), el('span', { className: 'badge' }, 'needs review')),
    p.reason ? reasonLine(p.reason, true) : null),
  el('div', { className: 'row-side' }, rowButton('Reveal', 'reveal'), rowButton('Rename…', 'edit')));
}

function rowFor(p) { return p.status === 'fix' ? fixRow(p) : reviewRow(p); }

export function renderList() {
  const visible = visibleProposals();
  drawn = new Map();
  const items = [];
  let budget = RENDER_CAP;
  let drawnRows = 0;
  const take = (node, isRow) => {
    if (budget <= 0) return false;
    items.push(node);
    budget -= 1;
    if (isRow) drawnRows += 1;
    return true;
  };
  if (!audit.grouped) {
    for (const p of visible) if (p.status === 'fix' && !take(fixRow(p), true)) break;
    for (const p of visible) if (p.status !== 'fix' && !take(reviewRow(p), true)) break;
  } else {
    const groups = new Map();
    for (const p of visible) {
      const label = relFolder(p.path, audit.root);
      if (!groups.has(label)) groups.set(label, []);
      groups.get(label).push(p);
    }
    const labels = [...groups.keys()].sort((x, y) => (x < y ? -1 : x > y ? 1 : 0));
    outer: for (const label of labels) {
      const members = groups.get(label);
      const head = el('div', { className: 'group-head', role: 'presentation' },
        el('span', { className: 'group-label' }, label),
        el('span', { className: 'group-count' }, `${groupDigits(members.length)} ${plural(members.length, 'file', 'files')}`));
      if (!take(head, false)) break;
      for (const p of members) if (p.status === 'fix' && !take(fixRow(p), true)) break outer;
      for (const p of members) if (p.status !== 'fix' && !take(reviewRow(p), true)) break outer;
    }
  }
  if (drawnRows < visible.length) {
    items.push(el('div', { className: 'cap-note', role: 'presentation' },
      el('b', {}, `Showing the first ${groupDigits(RENDER_CAP)} of ${groupDigits(visible.length)} items.`),
      ' Every file is still scanned, counted, selected, applied, and undoable — use “Select all” + Apply, or Export CSV, for the full set. Tighten your standard to narrow the list.'));
  }
  const list = $('list');
  list.replaceChildren(...items);
  const first = list.querySelector('.row');
  if (first) first.tabIndex = 0;
}

export function refreshTypeFilter() {
  const counts = new Map();
  for (const p of audit.proposals) {
    const ext = fileExt(p.old_name);
    counts.set(ext, (counts.get(ext) || 0) + 1);
  }
  const select = $('type-filter');
  if (counts.size < 2) {
    show($('type-filter-wrap'), false);
    audit.typeFilter = 'all';
    select.replaceChildren();
    return;
  }
  if (audit.typeFilter !== 'all' && ![...counts.keys()].some((e) => filterKey(e) === audit.typeFilter)) audit.typeFilter = 'all';
  const named = [...counts.keys()].filter((e) => e !== '').sort((x, y) => x.localeCompare(y));
  const options = [el('option', { value: 'all' }, `All types (${groupDigits(audit.proposals.length)})`)];
  for (const ext of named) options.push(el('option', { value: `.${ext}` }, `.${ext} (${groupDigits(counts.get(ext))})`));
  if (counts.has('')) options.push(el('option', { value: '' }, `(no extension) (${groupDigits(counts.get(''))})`));
  select.replaceChildren(...options);
  select.value = audit.typeFilter;
  show($('type-filter-wrap'), true);
}

export function updateSelectionUI() {
  let total = 0;
  let n = 0;
  for (const p of audit.proposals) {
    if (!isSelectableFix(p)) continue;
    total += 1;
    if (audit.selected.has(p.path)) n += 1;
  }
  const apply = $('apply');
  apply.disabled = n === 0;
  setText(apply, applyLabel(n, total));
  const all = $('select-all');
  all.checked = n === total && total > 0;
  all.indeterminate = n > 0 && n < total;
}

function rowProposal(row) { return row ? drawn.get(row.dataset.path) : undefined; }

function setSelected(p, on, row) {
  if (on) audit.selected.add(p.path); else audit.selected.delete(p.path);
  if (row) {
    row.setAttribute('aria-selected', on ? 'true' : 'false');
    const box = row.querySelector('.row-check');
    if (box) box.checked = on;
  }
  updateSelectionUI();
}

function focusRow(row) {
  if (!row) return;
  for (const r of $('list').querySelectorAll('.row[tabindex="0"]')) r.tabIndex = -1;
  row.tabIndex = 0;
  row.focus();
}

function onListKeydown(event) {
  const row = event.target instanceof Element ? event.target.closest('.row') : null;
  if (!row) return;
  const rows = [...$('list').querySelectorAll('.row')];
  const i = rows.indexOf(row);
  if (event.key === 'ArrowDown') { event.preventDefault(); focusRow(rows[Math.min(i + 1, rows.length - 1)]); return; }
  if (event.key === 'ArrowUp') { event.preventDefault(); focusRow(rows[Math.max(i - 1, 0)]); return; }
  if (event.key === 'Home') { event.preventDefault(); focusRow(rows[0]); return; }
  if (event.key === 'End') { event.preventDefault(); focusRow(rows[rows.length - 1]); return; }
  if (event.target !== row) return;
  if (event.key === ' ') {
    event.preventDefault();
    const box = row.querySelector('.row-check');
    if (box && !box.disabled) box.click();
  } else if (event.key === 'Enter') {
    event.preventDefault();
    row.querySelector('[data-action="edit"]')?.click();
  }
}

async function reveal(path) {
  try {
    await invoke('reveal_path', { path });
  } catch (error) {
    setStatus(`Couldn’t reveal that file: ${error}`);
  }
}

function onListClick(event) {
  const target = event.target instanceof Element ? event.target : null;
  const row = target ? target.closest('.row') : null;
  const p = rowProposal(row);
  if (!p) return;
  if (target.classList.contains('row-check')) {
    setSelected(p, target.checked, row);
    return;
  }
  const action = target.closest('[data-action]');
  if (action) {
    if (action.dataset.action === 'reveal') reveal(p.path);
    else if (action.dataset.action === 'edit') onEdit(p);
    return;
  }
  focusRow(row);
}

export async function exportCsv() {
  if (audit.proposals.length === 0) { setStatus('Nothing to export — scan a folder first.'); return; }
  if (!hasSaveDialog()) { setStatus('Save dialog unavailable in this build.'); return; }
  let path = null;
  try {
    path = await dialog.save({ title: 'Export audit report', defaultPath: 'dravolint-audit.csv', filters: [{ name: 'CSV', extensions: ['csv'] }] });
  } catch (error) {
    setStatus(`Couldn’t export the CSV: ${error}`);
    return;
  }
  if (typeof path !== 'string' || path === '') return;
  setStatus('Exporting…');
  try {
    const written = await invoke('export_csv', { path, root: audit.root, rows: auditRows(audit.proposals) });
    setStatus(`✓ Exported ${groupDigits(written)} ${plural(written, 'row', 'rows')} to ${path}`);
  } catch (error) {
    setStatus(`Couldn’t export the CSV: ${error}`);
  }
}

export function wireList(handlers) {
  onEdit = handlers.onEdit;
  const list = $('list');
  list.addEventListener('click', onListClick);
  list.addEventListener('keydown', onListKeydown);
  $('select-all').addEventListener('change', () => {
    const on = $('select-all').checked;
    for (const p of audit.proposals) {
      if (!isSelectableFix(p)) continue;
      if (on) audit.selected.add(p.path); else audit.selected.delete(p.path);
    }
    for (const row of list.querySelectorAll('.row-fix')) {
      const box = row.querySelector('.row-check');
      if (!box || box.disabled) continue;
      box.checked = on;
      row.setAttribute('aria-selected', on ? 'true' : 'false');
    }
    updateSelectionUI();
  });
  $('type-filter').addEventListener('change', () => {
    audit.typeFilter = $('type-filter').value;
    renderList();
    updateSelectionUI();
  });
  $('group-folder').addEventListener('change', () => {
    audit.grouped = $('group-folder').checked;
    renderList();
    updateSelectionUI();
  });
  $('export-csv').addEventListener('click', () => exportCsv());
}
