// The list of references, grouped by referenced file or by host drawing. Long lists and long
// nested lists draw a first part and a row whose button draws the rest in place. The top rows
// (and those "Show more" rows) form a roving list; Enter or Space on a "Show more" row draws
// the rest and keeps the focus where it was.
import { el } from '../../kit/dom.js';
import { countText, shownPath } from '../../kit/format.js';
import { wireRovingList, keepTabStop, setTabStop } from '../../kit/roving_list.js';
import { wireTabList } from '../../kit/tabs.js';
import { hostGroups, presenceOf } from './logic.js';
import { dot } from './build.js';
import { state } from './state.js';

const ROW_CAP = 120;
const SUB_CAP = 20;

const topRows = () => [...state.ui.list.children].filter((n) => n.classList.contains('xr-row') || n.classList.contains('xr-more'));

// Draws up to `cap` items, then a row whose button draws the rest in place.
function appendCapped(container, items, cap, render, noun, onExpand = null) {
  container.append(...items.slice(0, cap).map(render));
  const rest = items.length - cap;
  if (rest <= 0) return;
  const button = el('button', { type: 'button', className: 'btn link' }, `Show ${countText(rest, `more ${noun}`, `more ${noun}s`)}`);
  const row = el('div', { className: 'xr-more', role: 'listitem' }, button);
  button.addEventListener('click', () => {
    row.replaceWith(...items.slice(cap).map(render));
    if (onExpand) onExpand();
  });
  container.append(row);
}

function nestedList(items, render, noun) {
  const nested = el('div', { className: 'xr-sub', role: 'list' });
  appendCapped(nested, items, SUB_CAP, render, noun);
  return nested;
}

function fileRow(ref) {
  const tag = ref.present ? 'in this folder' : 'missing from folder';
  const by = `referenced by ${countText(ref.hosts.length, 'drawing', 'drawings')}`;
  return el('div', { className: 'xr-row', role: 'listitem', tabIndex: -1, aria: { label: `${ref.referenced_name}, ${tag}, ${by}` } },
    el('div', { className: 'xr-row-head' }, dot(ref.present), el('span', { className: 'xr-name' }, ref.referenced_name),
      el('span', { className: `xr-tag ${ref.present ? 'ok' : 'missing'}` }, tag), el('span', { className: 'xr-by' }, by)),
    nestedList(ref.hosts, (edge) => el('div', { className: 'xr-sub-line', role: 'listitem', title: edge.host_path },
      el('span', {}, edge.host_name), edge.raw_path ? el('span', { className: 'xr-raw' }, edge.raw_path) : null), 'drawing'));
}

function hostRow(group, isPresent) {
  const refsText = `references ${countText(group.edges.length, 'file', 'files')}`;
  return el('div', { className: 'xr-row', role: 'listitem', tabIndex: -1, title: shownPath(group.path), aria: { label: `${group.name}, ${refsText}` } },
    el('div', { className: 'xr-row-head' }, el('span', { className: 'xr-name' }, group.name), el('span', { className: 'xr-by' }, refsText)),
    nestedList(group.edges, (edge) => {
      const present = isPresent(edge.referenced_name);
      return el('div', { className: 'xr-sub-line', role: 'listitem' }, dot(present),
        el('span', { className: present ? '' : 'xr-missing-name' }, edge.referenced_name),
        present ? null : el('span', { className: 'xr-tag missing' }, 'missing'),
        edge.raw_path ? el('span', { className: 'xr-raw' }, edge.raw_path) : null);
    }, 'reference'));
}

// A "Show more" row is a row of the list: its button leaves the tab order and names it.
function markRows() {
  const rows = topRows();
  for (const more of rows.filter((r) => r.classList.contains('xr-more'))) {
    const button = more.querySelector('button');
    button.tabIndex = -1;
    more.setAttribute('aria-label', button.textContent);
  }
  keepTabStop(rows);
}

function expandAndStay(row) {
  const at = topRows().indexOf(row);
  row.querySelector('button').click();
  const now = topRows();
  const to = now[Math.min(at, now.length - 1)];
  setTabStop(now, to);
  to.focus();
}

export function wireList(onGroup) {
  const list = state.ui.list;
  wireRovingList(list, {
    rows: topRows,
    onEnter: (row) => { if (row.classList.contains('xr-more')) expandAndStay(row); },
  });
  list.addEventListener('keydown', (event) => {
    const row = event.target;
    if (event.key !== ' ' || !(row instanceof Element) || row.parentElement !== list || !row.classList.contains('xr-more')) return;
    event.preventDefault();
    expandAndStay(row);
  });
  // The grouping control: the pressed button is its one tab stop; the arrow keys move and apply.
  wireTabList([state.ui.byFile, state.ui.byHost], {
    onSelect: (button) => onGroup(button === state.ui.byFile ? 'file' : 'host'),
    followFocus: true,
  });
}

export function paintList() {
  const ui = state.ui;
  const { graph, mode } = state;
  ui.byFile.setAttribute('aria-pressed', String(mode === 'file'));
  ui.byHost.setAttribute('aria-pressed', String(mode === 'host'));
  ui.byFile.tabIndex = mode === 'file' ? 0 : -1;
  ui.byHost.tabIndex = mode === 'host' ? 0 : -1;
  ui.groupNote.replaceChildren(...(mode === 'file'
    ? ['Grouped by ', el('b', {}, 'referenced file'), ' (a file other drawings pull in). Each one lists the host drawings that point to it, so you can see what breaks before you rename it.']
    : ['Grouped by ', el('b', {}, 'host drawing'), ' (one that pulls in other files). Each one lists the references it depends on, so you can see what it needs before you move it.']));
  if (!graph) { ui.list.replaceChildren(); return; }
  const fragment = document.createDocumentFragment();
  if (mode === 'file') {
    appendCapped(fragment, graph.references || [], ROW_CAP, fileRow, 'reference', markRows);
  } else {
    const isPresent = presenceOf(graph);
    appendCapped(fragment, hostGroups(graph), ROW_CAP, (g) => hostRow(g, isPresent), 'drawing', markRows);
  }
  ui.list.replaceChildren(fragment);
  for (const row of topRows()) row.tabIndex = -1;
  markRows();
}
