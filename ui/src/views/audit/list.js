// The proposal list: drawing (capped), grouping, the type filter, selection over all
// proposals, row keyboard, Reveal and the CSV export.
//
// The list's model is `entries`: the group heads and rows of the first 2,000 items, in order,
// taken from the reply's proposals sorted once into type and folder buckets (buckets.js).
// Only the entries near the viewport are in the DOM (the page's virtual list), so a scan of
// 100,000 files paints a few dozen rows, not 2,000.
// Row nodes are kept by proposal and reused while the proposal reads the same, so a group or
// filter change redraws from the same model instead of building every row again.
import { el, setText, show } from '../../kit/dom.js';
import { invoke, dialog, hasSaveDialog } from '../../core/bridge.js';
import { groupDigits, countText } from '../../kit/format.js';
import { createVirtualList } from '../../kit/virtual_list.js';
import { setStatus } from '../../kit/status.js';
import { state, isSelectableFix, isSelected, isTicked, canTick, clashChosenElsewhere, setSelected, selectAllFixes, selectAllState, selectionCounts } from './state.js';
import { diffNames, applyLabel, auditRows, isGuessedReorder, GUESSED_TAG, takenNote, TAKING_IN } from './logic.js';
import { reasonName, wantedTwiceWhy, proposalReason } from '../../kit/refusal_words.js';
import { ProposalBuckets, listEntries } from './buckets.js';

export const RENDER_CAP = 2000;

// What "Edit" (and Enter on a row) does with a row's proposal; the view hands it in.

// The type filter holds "all", or an extension with its leading dot (".dwg"), or "" for
// names without one (see typeKey).

// The buckets of the proposals shown now; a new reply or an apply brings a new list.
function currentBuckets() {
  if (!state.buckets.holds(state.proposals, state.root)) state.buckets = new ProposalBuckets(state.proposals, state.root);
  return state.buckets;
}

export function visibleProposals() { return currentBuckets().visible(state.typeFilter); }


export function selectedFixes() { return state.proposals.filter(isSelected); }

// The ticked fixes that the type filter keeps out of view (they are applied all the same).
export function hiddenSelectedFixes() {
  if (state.typeFilter === 'all') return [];
  const shown = new Set(visibleProposals());
  return state.proposals.filter((p) => isSelected(p) && !shown.has(p));
}

function isOffStandard(p) { return Boolean(p.manual) && !p.manualCompliant; }

// A name may wrap only where its parts meet: after a separator ("_", ".", a blank; the line
// breaker already breaks after "-"), never inside "Sections" or ".dwg".
function breakable(text) {
  const parts = text.split(/(?<=[_. ])/);
  if (parts.length === 1) return text;
  return parts.flatMap((part, i) => (i === 0 ? [part] : [el('wbr'), part]));
}

function diffNode(oldName, newName, className, changedClass, side) {
  const runs = diffNames(oldName, newName);
  const text = side === 'old' ? oldName : newName;
  if (!runs) return el('span', { className }, breakable(text));
  return el('span', { className }, runs[side].map((r) => el('span', { className: r.changed ? changedClass : 'tok-same' }, breakable(r.text))));
}

function reasonLine(text, review, tag = null) {
  // The icon is drawn by the style sheet: two thousand rows should not each build an SVG.
  return el('div', { className: review ? 'reason reason-review' : 'reason' }, el('span', {}, text, tag ? ' ' : null, tag));
}

// Edit (and Rename…) waits while the list is taken in: the drawer's checks and steps go over
// the whole list.
function rowButton(label, action) {
  const disabled = action === 'edit' && state.takingIn;
  return el('button', { type: 'button', className: 'row-action', tabIndex: -1, disabled, dataset: { action } }, label);
}

// Why a fix of a group (markClashes) waits for the user: the other files that want its new
// name, or those of them ticked to take it.
function clashWhy(p) {
  const chosen = clashChosenElsewhere(p);
  const others = p.clash.filter((o) => o !== p && (!chosen || isTicked(o))).map((o) => o.old_name);
  return wantedTwiceWhy(p.new_name, others, chosen);
}

function fixRow(p) {
  const blocked = Boolean(p.blocked);
  const clash = !blocked && Array.isArray(p.clash);
  const off = isOffStandard(p);
  const selected = clash ? isTicked(p) : isSelected(p);
  const guessed = !blocked && isGuessedReorder(p);
  const clashLine = clash ? clashWhy(p) : '';
  const label = blocked
    ? `${p.old_name} — ${p.blockNote || takenNote(p.new_name)}`
    : `Rename ${p.old_name} to ${p.new_name}${clash ? ` — ${clashLine}` : ''}${guessed ? ` — ${GUESSED_TAG}` : ''}`;
  // While the list is taken in, a box shows the tick "Select all" is to give it and cannot
  // be changed: the ticks are given once the whole list is in.
  const box = state.takingIn
    ? el('input', { type: 'checkbox', className: 'row-check', checked: !blocked && !guessed, disabled: true, tabIndex: -1, aria: { label } })
    : el('input', { type: 'checkbox', className: 'row-check', checked: selected, disabled: !canTick(p), tabIndex: -1, aria: { label } });
  const names = el('div', { className: 'names' },
    diffNode(p.old_name, p.new_name, 'name-old', 'tok-del', 'old'),
    el('span', { className: 'arrow-chip arrow-chip-text', aria: { hidden: 'true' } }, '→'),
    diffNode(p.old_name, p.new_name, off ? 'name-new name-off' : 'name-new', off ? 'tok-add-off' : 'tok-add', 'new'));
  const reason = p.reason || guessed ? reasonLine(proposalReason(p.reason), off, guessed ? el('span', { className: 'tag-guess' }, GUESSED_TAG) : null) : null;
  const line = blocked
    ? reasonLine(p.blockNote || takenNote(p.new_name), true)
    : (clash ? [reason, el('div', { className: 'reason reason-review' }, el('span', {}, clashLine))] : reason);
  const side = el('div', { className: 'row-side' },
    blocked ? el('span', { className: 'badge' }, p.blocked) : null,
    clash ? el('span', { className: 'badge' }, reasonName('same target')) : null,
    p.manual ? el('span', { className: 'tag-manual' }, p.aiNamed ? 'AI' : 'manual') : null,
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
  return [state.takingIn, p.status, p.old_name, p.new_name, p.reason, p.blocked, p.blockNote, p.manual, p.aiNamed, p.manualCompliant, clashLook(p)].join('\u0000');
}

// What a group's row shows of the group: the others, and which of them are ticked.
function clashLook(p) {
  if (!Array.isArray(p.clash)) return '';
  return p.clash.filter((o) => o !== p).map((o) => `${o.old_name}${isTicked(o) ? '\u0001' : ''}`).join('\u0002');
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

// Heights used until an entry has been drawn and measured.
const ESTIMATE = { row: 62, head: 34 };

// A file asked for by showRow that the cap or the filter would leave out: drawn first.

function headNode(entry) {
  return el('div', { className: 'group-head', role: 'presentation' },
    el('span', { className: 'group-label' }, entry.label),
    el('span', { className: 'group-count' }, countText(entry.count, 'file', 'files')));
}

// A group head is built once per drawn list.
function headFor(entry) {
  let n = state.headCache.get(entry);
  if (!n) {
    n = headNode(entry);
    state.headCache.set(entry, n);
  }
  return n;
}

function paintRowState(node, entry) {
  const p = entry.p;
  if (p.status !== 'fix' || state.takingIn) return;
  const on = Array.isArray(p.clash) && !p.blocked ? isTicked(p) : isSelected(p);
  node.setAttribute('aria-selected', on ? 'true' : 'false');
  const box = node.querySelector('.row-check');
  if (box) box.checked = on;
}

export function renderList() {
  const { entries, count } = listEntries(currentBuckets(), { filter: state.typeFilter, grouped: state.grouped, cap: RENDER_CAP });
  if (state.extraPath !== null && !entries.some((e) => e.kind === 'row' && e.p.path === state.extraPath)) {
    const extra = state.proposals.find((x) => x.path === state.extraPath);
    if (extra) entries.unshift({ kind: 'row', p: extra });
  }
  const rows = entries.reduce((n, e) => n + (e.kind === 'row' ? 1 : 0), 0);
  state.headCache = new WeakMap();
  state.capNote = rows < count
    ? el('div', { className: 'cap-note', role: 'presentation' },
      el('b', {}, `Showing the first ${groupDigits(RENDER_CAP)} of ${groupDigits(count)} items.`),
      ' Every file is still scanned, counted, selected, applied, and undoable — use “Select all” + Apply, or Export CSV, for the full set. Tighten your standard to narrow the list.')
    : null;
  state.listView.setEntries(entries);
}

// Brings the row of the file at `path` (exact text) into view, centred, focused and
// flashed. A row that the drawing cap or the type filter left out is drawn first in the list,
// so a flagged file is never taken for a missing one. False when no proposal has that path.
export function showRow(path) {
  const p = state.proposals.find((x) => x.path === path);
  if (!p) return false;
  if (!state.listView.has(path)) {
    state.extraPath = path;
    renderList();
  }
  return state.listView.reveal(path);
}

// Draws the type filter once the list has been painted: its counts take a pass over every
// name, which the first screen of a 100,000-file scan does not need. Until then the filter is
// hidden, so nothing can be chosen from the counts of an earlier list; anything that draws the
// filter sooner (an apply, an undo) draws it at once and the late draw is dropped.
export function deferTypeFilter() {
  const list = state.proposals;
  state.typeFilterDue = list;
  show(state.ui.typeFilterWrap, false);
  state.typeFilter = 'all';
  requestAnimationFrame(() => setTimeout(() => {
    if (state.typeFilterDue === list && state.proposals === list && !state.takingIn) refreshTypeFilter();
  }, 0));
}

export function refreshTypeFilter() {
  state.typeFilterDue = null;
  const counts = currentBuckets().typeCounts();
  const select = state.ui.typeFilter;
  if (counts.size < 2) {
    show(state.ui.typeFilterWrap, false);
    state.typeFilter = 'all';
    select.replaceChildren();
    return;
  }
  if (state.typeFilter !== 'all' && !currentBuckets().visible(state.typeFilter).length) state.typeFilter = 'all';
  const named = [...counts.keys()].filter((e) => e !== '').sort((x, y) => x.localeCompare(y));
  const options = [el('option', { value: 'all' }, `All types (${groupDigits(state.proposals.length)})`)];
  for (const ext of named) options.push(el('option', { value: `.${ext}` }, `.${ext} (${groupDigits(counts.get(ext))})`));
  if (counts.has('')) options.push(el('option', { value: '' }, `(no extension) (${groupDigits(counts.get(''))})`));
  select.replaceChildren(...options);
  select.value = state.typeFilter;
  show(state.ui.typeFilterWrap, true);
}

// What needs the whole list waits while a large answer is taken in: "Select all", its choice
// of guessed reorders, grouping and the CSV export are shown but cannot be used, and Apply
// says why (the type filter stays hidden, the AI fill too).
function holdWholeListControls(on) {
  const ui = state.ui;
  for (const control of [ui.selectAll, ui.includeGuessed, ui.groupFolder, ui.exportCsv]) control.disabled = on;
}

// Apply counts every ticked fix, in view or not; "Select all" speaks for the rows in view.
export function updateSelectionUI() {
  const ui = state.ui;
  holdWholeListControls(state.takingIn);
  if (state.takingIn) {
    ui.apply.disabled = true;
    setText(ui.apply, TAKING_IN);
    ui.selectAll.checked = true;
    ui.selectAll.indeterminate = false;
    show(ui.includeGuessedWrap, false);
    return;
  }
  const { n, total } = selectionCounts(state.proposals);
  ui.apply.disabled = n === 0;
  setText(ui.apply, applyLabel(n, total, hiddenSelectedFixes().length));
  const all = ui.selectAll;
  const box = selectAllState(visibleProposals(), { withGuessed: state.includeGuessed });
  all.checked = box.checked;
  all.indeterminate = box.indeterminate;
  const guesses = state.proposals.some((p) => isSelectableFix(p) && isGuessedReorder(p));
  show(ui.includeGuessedWrap, guesses);
  ui.includeGuessed.checked = state.includeGuessed;
}

// Gives the focus to the list's tab stop (its first row after a scan), as Tab would.
export function focusListStop() {
  const list = state.ui.list;
  const row = list.querySelector('.row[tabindex="0"]') || list.querySelector('.row');
  const p = rowProposal(row);
  if (p) focusProposalRow(p);
}

// Gives the focus to the row of proposal `p` (after the drawer or a redraw replaced the node
// that had it). False when the list does not hold it.
export function focusProposalRow(p) {
  if (!p || !state.listView.has(p.path)) return false;
  state.listView.focus(p.path);
  return document.activeElement === rowFor(p);
}

function rowProposal(row) {
  if (!row) return undefined;
  const entry = state.listView.entryOf(state.listView.keyOf(row));
  return entry ? entry.p : undefined;
}

function tickRow(p, on, row) {
  if (state.takingIn) return;
  setSelected(p, on);
  if (row) paintRowState(row, { p });
  // The other files that want the same name now wait, or are free again: their rows say so.
  if (Array.isArray(p.clash)) state.listView.redraw();
  updateSelectionUI();
}

// Space ticks the row, Enter edits it; only on the row itself, not on a control in it.
function onRowKey(event, path, row) {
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
    else if (action.dataset.action === 'edit' && !state.takingIn) state.onEdit(p);
  }
}

export async function exportCsv() {
  if (state.takingIn) return;
  if (state.proposals.length === 0) { setStatus('Nothing to export — scan a folder first.'); return; }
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
    const written = await invoke('export_csv', { path, root: state.root, rows: auditRows(state.proposals) });
    setStatus(`✓ Exported ${countText(written, 'row', 'rows')} to ${path}`);
  } catch (error) {
    setStatus(`Couldn’t export the CSV: ${error}`);
  }
}

export function wireList(handlers) {
  state.onEdit = handlers.onEdit;
  const ui = state.ui;
  const list = ui.list;
  state.listView = createVirtualList(list, {
    key: (entry) => (entry.kind === 'row' ? entry.p.path : null),
    node: (entry) => (entry.kind === 'row' ? rowFor(entry.p) : headFor(entry)),
    estimate: (entry) => ESTIMATE[entry.kind],
    heightKey: (entry) => (entry.kind === 'row' ? entry.p : `head\u0000${entry.label}`),
    paint: paintRowState,
    tail: () => state.capNote,
    onKey: onRowKey,
  });
  list.addEventListener('click', onListClick);
  // Each needs the whole list: a change made while it is still taken in (disabled, so only a
  // script's) is put back.
  const whole = (control, restore, run) => control.addEventListener('change', () => {
    if (state.takingIn) restore(); else run();
  });
  // "Select all" reaches the rows the type filter shows, drawn or not.
  whole(ui.selectAll, updateSelectionUI, () => {
    selectAllFixes(visibleProposals(), ui.selectAll.checked, { withGuessed: state.includeGuessed });
    state.listView.redraw();
    updateSelectionUI();
  });
  // Ticking the choice ticks the guessed reorders in view, and "Select all" takes them from then.
  whole(ui.includeGuessed, () => { ui.includeGuessed.checked = state.includeGuessed; }, () => {
    state.includeGuessed = ui.includeGuessed.checked;
    for (const p of visibleProposals()) if (isSelectableFix(p) && !p.clash && isGuessedReorder(p)) setSelected(p, state.includeGuessed);
    state.listView.redraw();
    updateSelectionUI();
  });
  whole(ui.typeFilter, () => { ui.typeFilter.value = state.typeFilter; }, () => {
    state.typeFilter = ui.typeFilter.value;
    renderList();
    updateSelectionUI();
  });
  whole(ui.groupFolder, () => { ui.groupFolder.checked = state.grouped; }, () => {
    state.grouped = ui.groupFolder.checked;
    renderList();
    updateSelectionUI();
  });
}
