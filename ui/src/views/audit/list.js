// The proposal list: drawing (capped), grouping, the type filter, selection over all
// proposals, row keyboard, Reveal and the CSV export.
//
// The list's model is `entries`: the group heads and rows of the first 2,000 items, in order,
// taken from the reply's proposals sorted once into type and folder buckets (buckets.js).
// Only the entries near the viewport are in the DOM (see window.js), between spacers that
// keep the scroll height, so a scan of 100,000 files paints a few dozen rows, not 2,000.
// Row nodes are kept by proposal and reused while the proposal reads the same, so a group or
// filter change redraws from the same model instead of building every row again.
import { $, el, setText, show } from '../../kit/dom.js';
import { invoke, dialog, hasSaveDialog } from '../../core/bridge.js';
import { groupDigits, plural } from '../../kit/format.js';
import { setStatus } from '../../kit/status.js';
import { audit, isSelectableFix, isSelected, setSelected, selectAllFixes, selectionCounts } from './state.js';
import { diffNames, applyLabel, auditRows } from './logic.js';
import { ProposalBuckets, listEntries } from './buckets.js';
import { prefixOffsets, planWindow } from './window.js';

export const RENDER_CAP = 2000;

// What "Edit" (and Enter on a row) does with a row's proposal; the view hands it in.
let onEdit = () => {};

// The type filter holds "all", or an extension with its leading dot (".dwg"), or "" for
// names without one (see typeKey).
let buckets = new ProposalBuckets([], '');

// The buckets of the proposals shown now; a new reply or an apply brings a new list.
function currentBuckets() {
  if (!buckets.holds(audit.proposals, audit.root)) buckets = new ProposalBuckets(audit.proposals, audit.root);
  return buckets;
}

export function visibleProposals() { return currentBuckets().visible(audit.typeFilter); }

export function selectableFixes() { return audit.proposals.filter(isSelectableFix); }

export function selectedFixes() { return audit.proposals.filter(isSelected); }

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
  const blocked = Boolean(p.blocked);
  const off = isOffStandard(p);
  const selected = isSelected(p);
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

// What a row shows, as one string: a cached node is reused only while this is unchanged.
function rowLook(p) {
  return [p.status, p.old_name, p.new_name, p.reason, p.blocked, p.blockNote, p.manual, p.manualCompliant].join('\u0000');
}

const rowCache = new WeakMap();  // proposal -> { look, node }

function rowFor(p) {
  const look = rowLook(p);
  const cached = rowCache.get(p);
  if (cached && cached.look === look) return cached.node;
  const node = p.status === 'fix' ? fixRow(p) : reviewRow(p);
  rowCache.set(p, { look, node });
  return node;
}

// Pixels drawn beyond the viewport on each side, so a key press or a short scroll finds
// its rows already there.
const MARGIN_PX = 800;
// Heights used until an entry has been drawn and measured.
const ESTIMATE = { row: 62, head: 34 };

let entries = [];          // { kind: 'head', label, count } | { kind: 'row', p }
let rowIndex = new Map();  // path -> index in entries
let rowOrder = [];         // indices of the row entries, in order
let capNote = null;
let offsets = [0];
let heights = [];
// Measured heights: of rows by proposal, of heads by label. They hold while the list keeps
// its width; a resize forgets them.
let rowHeights = new WeakMap();
let headHeights = new Map();
let tabStopPath = null;
// A file asked for by showRow that the cap or the filter would leave out: drawn first.
let extraPath = null;
// The row holding the focus (itself or a control in it): kept drawn, or the focus would
// fall out of the list when it scrolls away.
let focusedPath = null;
let drawnIndices = [];
let frame = 0;

function entryHeight(entry) {
  const known = entry.kind === 'row' ? rowHeights.get(entry.p) : headHeights.get(entry.label);
  return known || ESTIMATE[entry.kind];
}

function layout() {
  heights = entries.map(entryHeight);
  offsets = prefixOffsets(heights);
}

function headNode(entry) {
  return el('div', { className: 'group-head', role: 'presentation' },
    el('span', { className: 'group-label' }, entry.label),
    el('span', { className: 'group-count' }, `${groupDigits(entry.count)} ${plural(entry.count, 'file', 'files')}`));
}

export function renderList() {
  const { entries: next, count } = listEntries(currentBuckets(), { filter: audit.typeFilter, grouped: audit.grouped, cap: RENDER_CAP });
  let rows = 0;
  if (extraPath !== null && !next.some((e) => e.kind === 'row' && e.p.path === extraPath)) {
    const extra = audit.proposals.find((x) => x.path === extraPath);
    if (extra) next.unshift({ kind: 'row', p: extra });
  }
  entries = next;
  rowIndex = new Map();
  rowOrder = [];
  entries.forEach((entry, i) => {
    if (entry.kind !== 'row') return;
    rowIndex.set(entry.p.path, i);
    rowOrder.push(i);
    rows += 1;
  });
  capNote = rows < count
    ? el('div', { className: 'cap-note', role: 'presentation' },
      el('b', {}, `Showing the first ${groupDigits(RENDER_CAP)} of ${groupDigits(count)} items.`),
      ' Every file is still scanned, counted, selected, applied, and undoable — use “Select all” + Apply, or Export CSV, for the full set. Tighten your standard to narrow the list.')
    : null;
  if (!rowIndex.has(tabStopPath)) tabStopPath = rowOrder.length > 0 ? entries[rowOrder[0]].p.path : null;
  drawnIndices = null;
  layout();
  drawViewFirst();
}

// A new list (a scan reply, a group or filter change) paints the entries in view first; those
// in the margin follow once that frame is on screen.
let fillTimer = 0;
function drawViewFirst() {
  draw(true, 0);
  if (fillTimer) return;
  fillTimer = -1;
  requestAnimationFrame(() => {
    fillTimer = setTimeout(() => {
      fillTimer = 0;
      draw(false);
    }, 0);
  });
}

// Puts the planned entries into the list. Nodes already there stay where they are (a moved
// node would lose the focus); the rest are inserted around them.
function place(list, wanted) {
  const keep = new Set(wanted);
  for (const child of [...list.children]) if (!keep.has(child)) child.remove();
  wanted.forEach((node, i) => {
    const at = list.children[i];
    if (at !== node) list.insertBefore(node, at || null);
  });
}

function spacer(height) {
  const node = el('div', { className: 'list-spacer', role: 'presentation', aria: { hidden: 'true' } });
  node.style.height = `${height}px`;
  return node;
}

function paintRowState(node, index) {
  const p = entries[index].p;
  node.tabIndex = p.path === tabStopPath ? 0 : -1;
  node.setAttribute('aria-posinset', String(rowPosition(index) + 1));
  node.setAttribute('aria-setsize', String(rowOrder.length));
  if (p.status !== 'fix') return;
  const on = isSelected(p);
  node.setAttribute('aria-selected', on ? 'true' : 'false');
  const box = node.querySelector('.row-check');
  if (box) box.checked = on;
}

function rowPosition(index) {
  let lo = 0;
  let hi = rowOrder.length - 1;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (rowOrder[mid] < index) lo = mid + 1; else hi = mid;
  }
  return lo;
}

// Draws the entries within `margin` pixels of the viewport. With `force`, even when the same
// entries are already drawn (their state may have changed).
function draw(force = true, margin = MARGIN_PX) {
  const list = $('list');
  if (!list) return;
  const viewport = list.clientHeight || 800;
  const pinned = [];
  for (const path of [tabStopPath, focusedPath]) if (path !== null && rowIndex.has(path)) pinned.push(rowIndex.get(path));
  const plan = planWindow({ offsets, scrollTop: list.scrollTop, viewport, margin, pinned });
  const same = drawnIndices && drawnIndices.length === plan.indices.length && drawnIndices.every((v, k) => v === plan.indices[k]);
  if (same && !force) return;
  const nodes = [];
  const spacers = [];
  plan.indices.forEach((index, k) => {
    const s = spacer(plan.gaps[k]);
    spacers.push(s);
    nodes.push(s);
    const entry = entries[index];
    nodes.push(entry.kind === 'row' ? rowFor(entry.p) : headNode(entry));
  });
  const tail = spacer(plan.gaps[plan.gaps.length - 1]);
  nodes.push(tail);
  if (capNote) nodes.push(capNote);
  place(list, nodes);
  plan.indices.forEach((index, k) => {
    if (entries[index].kind === 'row') paintRowState(nodes[2 * k + 1], index);
  });
  drawnIndices = plan.indices;
  measure(list, plan, nodes);
}

// Learns the drawn entries' real heights. When they differ from what was assumed, the
// spacers and offsets follow, and the scroll position keeps the entry at the top in place.
function measure(list, plan, nodes) {
  if (plan.indices.length === 0 || list.clientHeight === 0) return;
  const tops = nodes.map((n) => n.getBoundingClientRect().top);
  let changed = false;
  plan.indices.forEach((index, k) => {
    const height = tops[2 * k + 2] - tops[2 * k + 1];
    if (!(height > 0) || Math.abs(height - heights[index]) < 0.5) return;
    const entry = entries[index];
    if (entry.kind === 'row') rowHeights.set(entry.p, height); else headHeights.set(entry.label, height);
    changed = true;
  });
  if (!changed) return;
  const anchorIndex = plan.indices.find((i) => offsets[i + 1] > list.scrollTop);
  const anchorShift = anchorIndex === undefined ? 0 : list.scrollTop - offsets[anchorIndex];
  layout();
  let cursor = 0;
  plan.indices.forEach((index, k) => {
    nodes[2 * k].style.height = `${offsets[index] - offsets[cursor]}px`;
    cursor = index + 1;
  });
  nodes[2 * plan.indices.length].style.height = `${offsets[offsets.length - 1] - offsets[cursor]}px`;
  if (anchorIndex !== undefined) {
    const want = offsets[anchorIndex] + anchorShift;
    if (Math.abs(list.scrollTop - want) >= 1) list.scrollTop = want;
  }
}

function scheduleDraw() {
  if (frame) return;
  frame = requestAnimationFrame(() => {
    frame = 0;
    draw(false);
  });
}

const FLASH_MS = 1700;

// Brings the row of the file at `path` (exact text) into view, centred, focused and
// flashed. A row that the drawing cap or the type filter left out is drawn first in the list,
// so a flagged file is never taken for a missing one. False when no proposal has that path.
export function showRow(path) {
  const p = audit.proposals.find((x) => x.path === path);
  if (!p) return false;
  if (!rowIndex.has(path)) {
    extraPath = path;
    renderList();
  }
  const index = rowIndex.get(path);
  if (index === undefined) return false;
  const list = $('list');
  tabStopPath = path;  // the tab stop is always drawn
  list.scrollTop = Math.max(0, offsets[index] - Math.max(0, list.clientHeight - heights[index]) / 2);
  draw();
  const row = rowFor(p);
  if (!row.isConnected) return false;
  row.scrollIntoView({ behavior: 'smooth', block: 'center' });
  row.focus({ preventScroll: true });
  row.classList.remove('row-flash');
  void row.offsetWidth;  // restarts a flash already running
  row.classList.add('row-flash');
  clearTimeout(row.flashTimer);
  row.flashTimer = setTimeout(() => row.classList.remove('row-flash'), FLASH_MS);
  return true;
}

export function refreshTypeFilter() {
  const counts = currentBuckets().typeCounts();
  const select = $('type-filter');
  if (counts.size < 2) {
    show($('type-filter-wrap'), false);
    audit.typeFilter = 'all';
    select.replaceChildren();
    return;
  }
  if (audit.typeFilter !== 'all' && !currentBuckets().visible(audit.typeFilter).length) audit.typeFilter = 'all';
  const named = [...counts.keys()].filter((e) => e !== '').sort((x, y) => x.localeCompare(y));
  const options = [el('option', { value: 'all' }, `All types (${groupDigits(audit.proposals.length)})`)];
  for (const ext of named) options.push(el('option', { value: `.${ext}` }, `.${ext} (${groupDigits(counts.get(ext))})`));
  if (counts.has('')) options.push(el('option', { value: '' }, `(no extension) (${groupDigits(counts.get(''))})`));
  select.replaceChildren(...options);
  select.value = audit.typeFilter;
  show($('type-filter-wrap'), true);
}

export function updateSelectionUI() {
  const { n, total } = selectionCounts(audit.proposals);
  const apply = $('apply');
  apply.disabled = n === 0;
  setText(apply, applyLabel(n, total));
  const all = $('select-all');
  all.checked = n === total && total > 0;
  all.indeterminate = n > 0 && n < total;
}

function rowProposal(row) {
  if (!row) return undefined;
  const index = rowIndex.get(row.dataset.path);
  return index === undefined ? undefined : entries[index].p;
}

function tickRow(p, on, row) {
  setSelected(p, on);
  if (row) {
    row.setAttribute('aria-selected', on ? 'true' : 'false');
    const box = row.querySelector('.row-check');
    if (box) box.checked = on;
  }
  updateSelectionUI();
}

// Moves the list's tab stop to the row at entry `index` and focuses it, scrolling it into
// view first when it is not drawn.
function focusEntry(index) {
  if (index === undefined) return;
  const list = $('list');
  tabStopPath = entries[index].p.path;
  const top = offsets[index];
  const bottom = offsets[index + 1];
  if (top < list.scrollTop) list.scrollTop = top;
  else if (bottom > list.scrollTop + list.clientHeight) list.scrollTop = Math.max(0, bottom - list.clientHeight);
  draw();
  const node = rowFor(entries[index].p);
  if (node.isConnected) node.focus();
}

function focusRow(row) {
  if (!row) return;
  focusEntry(rowIndex.get(row.dataset.path));
}

function onListKeydown(event) {
  const row = event.target instanceof Element ? event.target.closest('.row') : null;
  if (!row) return;
  const at = rowPosition(rowIndex.get(row.dataset.path));
  const step = { ArrowDown: Math.min(at + 1, rowOrder.length - 1), ArrowUp: Math.max(at - 1, 0), Home: 0, End: rowOrder.length - 1 };
  if (event.key in step) {
    event.preventDefault();
    focusEntry(rowOrder[step[event.key]]);
    return;
  }
  if (event.target !== row) return;
  if (event.key === ' ') {
    event.preventDefault();
    const box = row.querySelector('.row-check');
    if (box && !box.disabled) box.click();
  } else if (event.key === 'Enter' && !(event.ctrlKey || event.metaKey)) {
    // Ctrl/Cmd+Enter belongs to the page: it asks to apply the selection.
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
    tickRow(p, target.checked, row);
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
  list.addEventListener('scroll', scheduleDraw, { passive: true });
  list.addEventListener('focusin', (event) => {
    const row = event.target instanceof Element ? event.target.closest('.row') : null;
    focusedPath = row ? row.dataset.path : null;
  });
  // A new width rewraps names: the measured heights no longer hold.
  let width = 0;
  new ResizeObserver(() => {
    if (list.clientWidth === width) { scheduleDraw(); return; }
    width = list.clientWidth;
    rowHeights = new WeakMap();
    headHeights = new Map();
    layout();
    drawnIndices = null;
    scheduleDraw();
  }).observe(list);
  $('select-all').addEventListener('change', () => {
    const on = $('select-all').checked;
    selectAllFixes(audit.proposals, on);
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
