// The frame: the rail with its view tabs and its context block (the folder and the standard
// in use), showing a view, and choosing the shared folder. The views reach the frame only
// through the registry and the model, so the frame imports none of them.
import { $, el, icon, setText } from '../kit/dom.js';
import { dialog, hasOpenDialog } from '../core/bridge.js';
import { folder, setFolder, onFolderChange, folderParts } from '../core/folder.js';
import { storedStandards, activeName, onStandardsChange, isUnsaved, inUseLabel } from '../core/standards.js';
import { railViews, viewKeys, viewHook, currentView, setCurrentView } from '../core/registry.js';
import { setStatus } from '../kit/status.js';
import { RAIL_KEY, readKey, writeKey } from '../kit/storage.js';
import { wireTabList, markSelected } from '../kit/tabs.js';
import { focusHeading } from '../kit/focus.js';

function tabs() { return [...document.querySelectorAll('.rail .tab')]; }

// Returns a promise settled once the view's refresh has run (a view builds itself there the
// first time it is shown).
export function showView(name) {
  // One view's outcome ("Done.") says nothing about the next one.
  if (name !== currentView()) setStatus('');
  setCurrentView(name);
  markSelected(tabs(), tabs().find((t) => t.dataset.view === name) || null);
  for (const view of document.querySelectorAll('.canvas > .view')) {
    view.hidden = view.id !== `view-${name}`;
  }
  syncRailContext();
  const refresh = viewHook(name, 'refresh');
  if (!refresh) return Promise.resolve();
  return Promise.resolve().then(refresh).catch((e) => console.error(`refresh ${name}:`, e));
}

// A view that could not start says so in its own section, and the console has the fault;
// every other view works as usual.
export function reportViewFault(key, error) {
  console.error(`start ${key}:`, error);
  const text = `This view couldn’t start: ${error && error.message ? error.message : String(error)}`;
  const section = $(`view-${key}`);
  if (!section) { setStatus(text); return; }
  section.append(el('p', { className: 'view-fault msg is-error', role: 'alert' }, text));
}

// The view's heading takes the focus (after a shortcut switched views, or when the control
// that had the focus went away): the first shown heading of the view's panel.
export function focusViewHeading(name = currentView()) {
  const view = $(`view-${name}`);
  if (!view || view.hidden) return false;
  for (const heading of view.querySelectorAll('h2')) if (focusHeading(heading)) return true;
  return false;
}

// The shown view's "run", for a folder just chosen. Views without one (Watch, History) wait.
function runActiveView() {
  if (!folder()) return;
  const run = viewHook(currentView(), 'run');
  if (run) run();
}

// Uses `path` as the shared folder; with `run`, the shown view runs on it at once.
function useFolder(path, run = false) {
  setFolder(path);
  if (run) runActiveView();
}

// The folder picker: the chosen folder, or null when it was closed or could not open (the
// status line says why).
export async function pickFolder(title) {
  let chosen = null;
  try {
    chosen = await dialog.open({ directory: true, multiple: false, title });
  } catch (error) {
    setStatus(`Couldn’t open the folder picker: ${error}`);
    return null;
  }
  return typeof chosen === 'string' && chosen !== '' ? chosen : null;
}

export async function chooseActiveFolder() {
  if (!hasOpenDialog()) {
    viewHook('audit', 'openSetup')?.(1);
    return;
  }
  const chosen = await pickFolder('Choose a CAD folder');
  if (chosen !== null) useFolder(chosen, true);
}

export function syncRailContext() {
  const path = folder();
  const row = $('rc-folder');
  if (row) {
    const text = $('rail-folder-text');
    // A path too long for the rail is cut before the folder's own name, never at its end:
    // "…/NBA-2201/Drawings", so two folders of one project still look apart.
    const [head, name] = folderParts(path);
    if (path) {
      setText(text, el('span', { className: 'rail-folder-head', title: path }, el('span', {}, head)),
        el('span', { className: 'rail-folder-name', title: path }, name));
    } else {
      setText(text, 'No folder chosen yet');
    }
    row.classList.toggle('is-empty', !path);
    // The row keeps saying what it does; a long path cut short by the rail shows whole on
    // hover of its text.
    row.title = 'Choose / change the folder to audit';
    if (text) text.title = path || '';
  }
  syncRailStandard();
}

// The rail's standard selector follows the stored standards and the active one. While
// unsaved work is in use, the selector holds an entry of its own for it, not the saved
// standard's name: picking the saved standard is then a change, which switches to it.
let railList = null;
const draftOption = el('option', { value: '', disabled: true });
function syncRailStandard() {
  const select = $('rail-standard');
  if (!select) return;
  const { rulesets } = storedStandards();
  if (rulesets !== railList) {
    railList = rulesets;
    select.replaceChildren(...rulesets.map((r) => el('option', { value: r.name }, r.name)));
  }
  const value = activeName();
  const unsaved = isUnsaved();
  if (unsaved) {
    setText(draftOption, inUseLabel({ atStart: true }));
    if (select.firstChild !== draftOption) select.prepend(draftOption);
  } else {
    draftOption.remove();
  }
  if (!unsaved && value && rulesets.some((r) => r.name === value)) {
    select.value = value;
  } else {
    select.value = '';
  }
  // The selector is drawn as its chosen name, written out whole (wrapping in the narrow rail);
  // the native select lies over it, unseen, and still takes the clicks and the keys. While the
  // editor holds unsaved work, that work is what every scan uses, and the face says so.
  const full = $('rail-standard-name');
  const face = unsaved ? inUseLabel({ atStart: true }) : (select.value || 'No standard chosen');
  if (full) setText(full, face);
  select.title = face;
}

function applyRailCollapsed(collapsed) {
  const rail = $('rail');
  const toggle = $('rail-collapse');
  rail.classList.toggle('is-collapsed', collapsed);
  rail.closest('.app')?.classList.toggle('rail-collapsed', collapsed);
  const label = collapsed ? 'Expand sidebar' : 'Collapse sidebar';
  toggle.title = label;
  toggle.setAttribute('aria-label', label);
  toggle.setAttribute('aria-expanded', collapsed ? 'false' : 'true');
  if (!collapsed) syncRailStandard();
}

// One tab per rail view, in registration order; each controls the view's section.
function buildRail() {
  const list = document.querySelector('.rail .tabs');
  list.replaceChildren(...railViews().map((view) => el('button', {
    type: 'button', className: 'tab', role: 'tab', id: `tab-${view.key}`, title: view.label,
    dataset: { view: view.key }, aria: { selected: 'false', controls: `view-${view.key}` }, tabIndex: -1,
  }, el('span', {}, icon(view.icon)), el('span', { className: 'tab-label' }, view.label))));
  markSelected(tabs(), tabs().find((t) => t.dataset.view === currentView()) || null);
}

export function wireTabs() {
  buildRail();
  wireTabList(tabs, { onSelect: (tab) => showView(tab.dataset.view) });
}

export function wireRail() {
  applyRailCollapsed(readKey(RAIL_KEY) === '1');
  $('rail-collapse').addEventListener('click', () => {
    const collapsed = !$('rail').classList.contains('is-collapsed');
    applyRailCollapsed(collapsed);
    writeKey(RAIL_KEY, collapsed ? '1' : '0');
  });
  const row = $('rc-folder');
  row.addEventListener('click', () => chooseActiveFolder());
  row.addEventListener('keydown', (event) => {
    if (event.key === 'Enter' || event.key === ' ') {
      event.preventDefault();
      chooseActiveFolder();
    }
  });
  $('rc-standard-edit').addEventListener('click', () => viewHook('audit', 'openSetup')?.(2));
  const select = $('rail-standard');
  select.addEventListener('change', () => {
    const chosen = select.value;
    const switchStandard = viewHook('editor', 'switchStandard');
    // A declined switch (unsaved edits kept) leaves the active standard as it was: the
    // selector shows it again.
    Promise.resolve(switchStandard ? switchStandard(chosen, { fromRail: true }) : false)
      .catch((e) => console.error('switch standard:', e))
      .finally(() => syncRailStandard());
  });
  // A new folder: the rail shows it and every view drops what it showed for the old one.
  onFolderChange((path, { same } = {}) => {
    syncRailContext();
    if (same) return;
    for (const key of viewKeys()) viewHook(key, 'reset')?.();
  });
  onStandardsChange(() => syncRailStandard());
}
