// The References view: which drawings of the shared folder reference which files, and which
// references already point at files missing from it. Read-only: nothing is selected or
// applied here. It also holds the "DWG host support" dialog, where the user points the
// program at their own LibreDWG dwgread, and opens the repair and repath dialog (repath.js).
import { registerView } from '../../core/registry.js';
import { invoke, dialog, hasOpenDialog } from '../../core/bridge.js';
import { folder, onFolderChange } from '../../core/folder.js';
import { current as currentStandard } from '../../core/standards.js';
import { el, $ } from '../../kit/dom.js';
import { createModal } from '../../kit/modal.js';
import { requestGate } from '../../kit/requests.js';
import { groupDigits, plural } from '../../kit/format.js';
import { chooseActiveFolder } from '../../frame/shell.js';
import { openExternal } from '../../frame/help.js';
import { wireSegmented } from './segmented.js';
import { openRepath } from './repath.js';

export { wireSegmented };

export const XR_ROW_CAP = 120;
export const XR_SUB_CAP = 20;
const XR_EMPTY_SUB = ['See which drawings XREF which files, and which references point to files ',
  el('b', {}, 'missing'), ' from this folder (already broken). ', el('b', {}, 'Read-only:'),
  ' Dravolint reads reference tables only; it never opens or changes drawing contents.'];
const LIBREDWG_RELEASES = 'https://github.com/LibreDWG/libredwg/releases';

let lastXrefGraph = null;
let xrRoot = null;
let xrViewMode = 'file';
const mapping = requestGate();
let parts = null;

const s = (n) => (n === 1 ? '' : 's');
const dot = (present) => el('span', { className: `xr-dot ${present ? 'ok' : 'missing'}`, aria: { hidden: 'true' } });

function build() {
  if (parts) return parts;
  const body = $('xref-body');
  const emptyTitle = el('h3', { className: 'empty-title' });
  const emptySub = el('p', { className: 'empty-sub' });
  const emptyTick = el('span', { className: 'xr-tick', hidden: true }, '✓');
  const emptyButton = el('button', { type: 'button', className: 'btn primary', on: { click: () => mapReferences() } });
  const empty = el('div', { className: 'empty-face xr-empty' }, emptyTick, emptyTitle, emptySub,
    el('a', { href: '#', dataset: { link: 'xrefHelp' } }, 'Learn more →'), emptyButton);
  const subline = el('p', { className: 'xr-subline' });
  const head = el('div', { className: 'xr-head' },
    el('button', { type: 'button', className: 'btn', id: 'xr-repath-open', on: { click: () => openRepath() } }, 'Repair & repath…'),
    el('button', { type: 'button', className: 'btn', id: 'xr-dwg-open', on: { click: () => openXrDwg() } }, 'DWG setup…'),
    el('span', { className: 'divider' }),
    el('button', { type: 'button', className: 'btn', on: { click: () => mapReferences() } }, 'Rescan'));
  const caution = el('div', { className: 'xr-caution', role: 'alert', hidden: true });
  const count = el('span', { className: 'xr-count' });
  const byFile = el('button', { type: 'button', className: 'seg', title: 'Group by referenced file: who references each file' }, 'By file');
  const byHost = el('button', { type: 'button', className: 'seg', title: 'Group by host drawing: what each drawing references' }, 'By host');
  const segmented = el('div', { className: 'segmented', role: 'group', aria: { label: 'Group references by' }}, byFile, byHost);
  const legend = el('span', { className: 'xr-legend' }, dot(true), ' resolved here ', dot(false), ' missing from folder');
  const countHead = el('div', { className: 'xr-count-head', hidden: true }, count, segmented, legend);
  const groupNote = el('p', { className: 'xr-group-note' });
  const coverage = el('p', { className: 'xr-coverage', hidden: true });
  const list = el('div', { className: 'xr-list', role: 'list' });
  const results = el('div', { className: 'xr-results', hidden: true },
    el('h3', {}, 'References'), subline, head, caution, countHead, groupNote, coverage, list);
  body.replaceChildren(empty, results);
  const pick = (mode) => { xrViewMode = mode; paintList(); };
  byFile.addEventListener('click', () => pick('file'));
  byHost.addEventListener('click', () => pick('host'));
  wireSegmented(segmented);
  parts = { empty, emptyTitle, emptySub, emptyTick, emptyButton, results, subline, caution, count, countHead,
    groupNote, coverage, list, byFile, byHost };
  return parts;
}

function showEmpty(title, sub, tick = false) {
  const p = build();
  p.emptyTitle.textContent = title;
  p.emptySub.replaceChildren(...(Array.isArray(sub) ? sub : [sub]));
  p.emptyTick.hidden = !tick;
  p.emptyButton.textContent = folder() ? 'Map references' : 'Choose folder…';
  p.empty.hidden = false;
  p.results.hidden = true;
}

export async function mapReferences() {
  const root = folder();
  if (!root) {
    showEmpty('Choose a folder to map references', XR_EMPTY_SUB);
    await chooseActiveFolder();
    return;
  }
  const p = build();
  xrRoot = root;
  p.empty.hidden = true;
  p.results.hidden = false;
  p.subline.textContent = `${root} · mapping references…`;
  p.countHead.hidden = true;
  p.caution.hidden = true;
  p.coverage.hidden = true;
  p.list.replaceChildren();
  const ticket = mapping.next();
  let graph;
  try {
    graph = await invoke('xref_graph', { path: root, ruleset: currentStandard() });
  } catch (error) {
    if (!mapping.isCurrent(ticket) || folder() !== root) return;
    showEmpty('Couldn’t map references', String(error));
    return;
  }
  // A reply older than the newest mapping, or for a folder no longer shared, is dropped.
  if (!mapping.isCurrent(ticket) || folder() !== root) return;
  paintGraph(graph, root);
}

function paintGraph(graph, root) {
  const p = build();
  lastXrefGraph = graph;
  const refs = graph.references || [];
  const edges = graph.edges || [];
  const missing = refs.filter((r) => !r.present).length;
  let summary = `${edges.length} reference${s(edges.length)} across ${refs.length} ${plural(refs.length, 'file', 'files')}.`;
  if (missing > 0) summary += ` ${missing} point to ${missing === 1 ? 'a file' : 'files'} missing from this folder.`;
  paintBadge();
  if (edges.length === 0) {
    const skipped = graph.dwg_hosts_skipped || 0;
    if (skipped > 0) {
      showEmpty('No references found in the files that were read',
        `No XREF references among the readable drawings in ${root}. But ${skipped} DWG drawing${s(skipped)} ${skipped === 1 ? 'wasn’t' : 'weren’t'} read (no LibreDWG), so this may be incomplete. Set up DWG in “DWG setup…” to check ${skipped === 1 ? 'it' : 'them'} too.`);
    } else {
      showEmpty('No references found', `No XREF references found among the drawings in ${root}.`, true);
    }
    return;
  }
  p.empty.hidden = true;
  p.results.hidden = false;
  p.subline.textContent = `${root} · ${summary}`;
  p.coverage.textContent = graph.note || '';
  p.coverage.hidden = false;
  let line = `Scanned ${graph.hosts_scanned} drawing${s(graph.hosts_scanned)}`;
  if (graph.hosts_unreadable) line += ` · ${graph.hosts_unreadable} unreadable`;
  p.count.textContent = line;
  p.countHead.hidden = false;
  paintCaution(graph.dwg_hosts_skipped || 0);
  paintList();
}

function paintCaution(skipped) {
  const p = build();
  p.caution.hidden = skipped <= 0;
  if (skipped <= 0) return;
  p.caution.replaceChildren(el('span', { className: 'warn-icon', aria: { hidden: 'true' } }, '⚠'),
    el('b', {}, `${skipped} DWG drawing${s(skipped)} ${skipped === 1 ? 'wasn’t' : 'weren’t'} read.`),
    ` Any XREFs inside ${skipped === 1 ? 'it' : 'them'} aren’t in this map, so it may be incomplete.`,
    el('button', { type: 'button', className: 'btn small', on: { click: () => openXrDwg() } }, 'Set up DWG…'));
}

// Draws up to `cap` items, then a row whose button draws the rest in place.
export function appendCapped(container, items, cap, render, noun, { onExpand } = {}) {
  const first = items.slice(0, cap).map(render);
  container.append(...first);
  const rest = items.length - cap;
  if (rest <= 0) return null;
  const label = `Show ${groupDigits(rest)} more ${noun}${s(rest)}`;
  const button = el('button', { type: 'button', className: 'btn link' }, label);
  const row = el('div', { className: 'xr-more', role: 'listitem' }, button);
  button.addEventListener('click', () => {
    const drawn = items.slice(cap).map(render);
    row.replaceWith(...drawn);
    if (onExpand) onExpand(drawn);
  });
  return row;
}

function nestedList(items, render, noun) {
  const nested = el('div', { className: 'xr-sub', role: 'list' });
  appendCapped(nested, items, XR_SUB_CAP, render, noun);
  return nested;
}

function fileRow(ref) {
  const tag = ref.present ? 'in this folder' : 'missing from folder';
  const n = ref.hosts.length;
  const by = `referenced by ${n} drawing${s(n)}`;
  return el('div', { className: 'xr-row', role: 'listitem', tabIndex: -1, aria: { label: `${ref.referenced_name}, ${tag}, ${by}` } },
    el('div', { className: 'xr-row-head' }, dot(ref.present), el('span', { className: 'xr-name' }, ref.referenced_name),
      el('span', { className: `xr-tag ${ref.present ? 'ok' : 'missing'}` }, tag), el('span', { className: 'xr-by' }, by)),
    nestedList(ref.hosts, (edge) => el('div', { className: 'xr-sub-line', role: 'listitem', title: edge.host_path },
      el('span', {}, edge.host_name), edge.raw_path ? el('span', { className: 'xr-raw' }, edge.raw_path) : null), 'drawing'));
}

// Hosts by host_path: two drawings named plan.dxf in two folders are two hosts.
function hostGroups(graph) {
  const groups = new Map();
  for (const edge of graph.edges || []) {
    if (!groups.has(edge.host_path)) groups.set(edge.host_path, { name: edge.host_name, path: edge.host_path, edges: [] });
    groups.get(edge.host_path).edges.push(edge);
  }
  return [...groups.values()];
}

function hostRow(group, presence) {
  const n = group.edges.length;
  const refsText = `references ${n} file${s(n)}`;
  return el('div', { className: 'xr-row', role: 'listitem', tabIndex: -1, title: group.path, aria: { label: `${group.name}, ${refsText}` } },
    el('div', { className: 'xr-row-head' }, el('span', { className: 'xr-name' }, group.name), el('span', { className: 'xr-by' }, refsText)),
    nestedList(group.edges, (edge) => {
      const known = presence.get(edge.referenced_name.toLowerCase());
      const present = known === undefined ? true : known;
      return el('div', { className: 'xr-sub-line', role: 'listitem' }, dot(present),
        el('span', { className: present ? '' : 'xr-missing-name' }, edge.referenced_name),
        present ? null : el('span', { className: 'xr-tag missing' }, 'missing'),
        edge.raw_path ? el('span', { className: 'xr-raw' }, edge.raw_path) : null);
    }, 'reference'));
}

function topRows() { return [...build().list.children].filter((n) => n.classList.contains('xr-row') || n.classList.contains('xr-more')); }

function wireRoving(list) {
  const rows = topRows();
  rows.forEach((row, i) => { row.tabIndex = i === 0 ? 0 : -1; });
  for (const more of rows.filter((r) => r.classList.contains('xr-more'))) {
    const button = more.querySelector('button');
    button.tabIndex = -1;
    more.setAttribute('aria-label', button.textContent);
  }
  list.onkeydown = (event) => {
    const all = topRows();
    const at = all.indexOf(document.activeElement);
    if (at < 0) return;
    let next = null;
    if (event.key === 'ArrowDown') next = Math.min(at + 1, all.length - 1);
    else if (event.key === 'ArrowUp') next = Math.max(at - 1, 0);
    else if (event.key === 'Home') next = 0;
    else if (event.key === 'End') next = all.length - 1;
    else if ((event.key === 'Enter' || event.key === ' ') && all[at].classList.contains('xr-more')) {
      event.preventDefault();
      all[at].querySelector('button').click();
      const now = topRows();
      focusRow(now[Math.min(at, now.length - 1)]);
      return;
    }
    if (next === null) return;
    event.preventDefault();
    focusRow(all[next]);
  };
  list.onclick = (event) => {
    const row = event.target instanceof Element ? event.target.closest('.xr-row, .xr-more') : null;
    if (row && row.parentElement === list) focusRow(row);
  };
}

function focusRow(row) {
  if (!row) return;
  for (const r of topRows()) r.tabIndex = -1;
  row.tabIndex = 0;
  row.focus();
}

function paintList() {
  const p = build();
  const graph = lastXrefGraph;
  p.byFile.setAttribute('aria-pressed', String(xrViewMode === 'file'));
  p.byHost.setAttribute('aria-pressed', String(xrViewMode === 'host'));
  p.byFile.tabIndex = xrViewMode === 'file' ? 0 : -1;
  p.byHost.tabIndex = xrViewMode === 'host' ? 0 : -1;
  p.groupNote.replaceChildren(...(xrViewMode === 'file'
    ? ['Grouped by ', el('b', {}, 'referenced file'), ' (a file other drawings pull in). Each one lists the host drawings that point to it, so you can see what breaks before you rename it.']
    : ['Grouped by ', el('b', {}, 'host drawing'), ' (one that pulls in other files). Each one lists the references it depends on, so you can see what it needs before you move it.']));
  if (!graph) { p.list.replaceChildren(); return; }
  const fragment = document.createDocumentFragment();
  const onExpand = () => wireRoving(p.list);
  let moreRow;
  if (xrViewMode === 'file') {
    moreRow = appendCapped(fragment, graph.references || [], XR_ROW_CAP, fileRow, 'reference', { onExpand });
  } else {
    const presence = new Map((graph.references || []).map((r) => [r.referenced_name.toLowerCase(), r.present]));
    moreRow = appendCapped(fragment, hostGroups(graph), XR_ROW_CAP, (g) => hostRow(g, presence), 'drawing', { onExpand });
  }
  if (moreRow) fragment.append(moreRow);
  p.list.replaceChildren(fragment);
  wireRoving(p.list);
}

export function resetXrefView() {
  mapping.cancel();
  lastXrefGraph = null;
  xrRoot = null;
  const p = build();
  p.list.replaceChildren();
  p.countHead.hidden = true;
  p.coverage.hidden = true;
  p.caution.hidden = true;
  showEmpty('Map references in a folder', XR_EMPTY_SUB);
}

export function refreshXrefView() {
  const p = build();
  if (folder() !== xrRoot) { resetXrefView(); return; }
  if (xrRoot && lastXrefGraph && (lastXrefGraph.edges || []).length > 0) return;
  if (p.results.hidden) showEmpty(p.emptyTitle.textContent || 'Map references in a folder', XR_EMPTY_SUB);
}

// ---- DWG host support dialog ----

let dwg = null;

function buildDwg() {
  if (dwg) return dwg;
  const field = el('input', { type: 'text', id: 'xr-dwg-path', className: 'text-input',
    placeholder: '/usr/local/bin/dwgread.exe — leave blank to use PATH / DWGREAD', aria: { label: 'Path to dwgread' }});
  const badge = el('span', { className: 'xr-badge', id: 'xr-dwg-badge' });
  const message = el('p', { className: 'xr-dwg-message', role: 'status' });
  const close = el('button', { type: 'button', className: 'modal-close', aria: { label: 'Close DWG setup' }}, '×');
  const browse = el('button', { type: 'button', className: 'btn' }, 'Browse…');
  const verify = el('button', { type: 'button', className: 'btn' }, 'Verify');
  const save = el('button', { type: 'button', className: 'btn primary' }, 'Save');
  const panel = el('div', { className: 'modal xr-dwg' }, close,
    el('h2', { id: 'xr-dwg-title' }, 'DWG host support'), badge,
    el('p', {}, 'Dravolint reads .dxf references on its own. To also read references stored inside .dwg host drawings, point it at a dwgread binary from a free ',
      el('a', { href: '#', on: { click: (event) => { event.preventDefault(); openExternal(LIBREDWG_RELEASES); } } }, 'LibreDWG'), ' install. Dravolint runs it as a separate read-only process; you provide your own copy.'),
    field, el('div', { className: 'xr-dwg-buttons' }, browse, verify, save), message);
  const overlay = el('div', { className: 'onboard-overlay', id: 'xr-dwg-overlay', role: 'dialog', aria: { modal: 'true' }, hidden: true }, panel);
  overlay.setAttribute('aria-labelledby', 'xr-dwg-title');
  document.body.append(overlay);
  const modal = createModal(overlay, { panel, focus: field });
  close.addEventListener('click', () => modal.close());
  const say = (text, style) => { message.textContent = text; message.className = `xr-dwg-message ${style || ''}`; };
  browse.addEventListener('click', async () => {
    if (!hasOpenDialog()) { say('Native picker unavailable — type the path instead.', 'error'); return; }
    let chosen = null;
    try {
      chosen = await dialog.open({ multiple: false, directory: false, title: 'Locate dwgread (LibreDWG)',
        filters: [{ name: 'dwgread', extensions: ['exe'], patterns: ['dwgread*'] }, { name: 'All files', extensions: ['*'] }] });
    } catch (error) { say(`Couldn’t verify that dwgread — ${error}`, 'error'); return; }
    if (typeof chosen === 'string' && chosen) { field.value = chosen; verify.click(); }
  });
  verify.addEventListener('click', async () => {
    const path = field.value;
    if (!path.trim()) { say('Enter a path to dwgread first (or Browse…).', 'error'); return; }
    say('Checking…');
    try {
      const version = await invoke('verify_dwgread', { path });
      say(`✓ ${version}`, 'ok');
    } catch (error) { say(`Couldn’t verify that dwgread — ${error}`, 'error'); }
  });
  save.addEventListener('click', async () => {
    const trimmed = field.value.trim();
    try {
      await invoke('set_dwgread_path', { path: trimmed === '' ? null : trimmed });
      say(trimmed === '' ? 'Cleared. Falling back to PATH / DWGREAD.' : 'Saved. DWG host drawings will be read using this dwgread.', 'ok');
      paintBadge();
    } catch (error) { say(`Couldn’t save: ${error}`, 'error'); }
  });
  field.addEventListener('input', () => paintBadge());
  dwg = { overlay, modal, field, badge, message, say };
  return dwg;
}

function paintBadge() {
  const d = buildDwg();
  if (lastXrefGraph) {
    const on = !!lastXrefGraph.dwgread_available;
    d.badge.textContent = on ? 'LibreDWG active — DWG hosts read' : 'Not found — DXF hosts only';
    d.badge.className = `xr-badge ${on ? 'ok' : ''}`;
  } else {
    d.badge.textContent = d.field.value.trim() ? 'Path set — click Verify' : 'Not configured — DXF hosts only';
    d.badge.className = 'xr-badge';
  }
}

async function loadSavedPath() {
  const d = buildDwg();
  try {
    const settings = await invoke('get_settings', {});
    d.field.value = (settings && settings.dwgread_path) || '';
  } catch {
    // A failure to read the settings leaves the field as it is.
  }
  paintBadge();
}

export async function openXrDwg() {
  const d = buildDwg();
  d.say('');
  d.modal.open();
  await loadSavedPath();
}

registerView('xref', { refresh: refreshXrefView, reset: resetXrefView, run: mapReferences, openXrDwg, openRepath },
  { label: 'References', icon: 'link' });
onFolderChange(() => { if (folder() !== xrRoot) resetXrefView(); });
if (typeof document !== 'undefined' && $('xref-body')) {
  resetXrefView();
  loadSavedPath();
}
