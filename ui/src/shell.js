// The frame: view tabs, the side rail and its context block.
import { $, setText } from './dom.js';
import { RAIL_KEY, readKey, writeKey } from './storage.js';
import { viewHook } from './views.js';

let railHooks = { getActiveFolder: () => '', chooseActiveFolder: () => {}, openConfig: () => {}, onRailStandardChange: () => {}, standardValue: () => '' };

export function setRailHooks(hooks) {
  railHooks = { ...railHooks, ...hooks };
}

function tabs() { return [...document.querySelectorAll('.rail .tab')]; }

export function showView(name) {
  for (const tab of tabs()) {
    const on = tab.dataset.view === name;
    tab.classList.toggle('is-active', on);
    tab.setAttribute('aria-selected', on ? 'true' : 'false');
    tab.tabIndex = on ? 0 : -1;
  }
  for (const view of document.querySelectorAll('.canvas > .view')) {
    view.hidden = view.id !== `view-${name}`;
  }
  syncRailContext();
  const refresh = viewHook(name, 'refresh');
  if (refresh) {
    Promise.resolve().then(refresh).catch((e) => console.error(`refresh ${name}:`, e));
  }
}

export function syncRailContext() {
  const folder = railHooks.getActiveFolder();
  const row = $('rc-folder');
  if (row) {
    const text = $('rail-folder-text');
    setText(text, folder || 'No folder chosen yet');
    row.classList.toggle('is-empty', !folder);
    // The row keeps saying what it does; a long path cut short by the rail shows whole on
    // its own text.
    row.title = 'Choose / change the folder to audit';
    if (text) text.title = folder || '';
  }
  const select = $('rail-standard');
  const value = railHooks.standardValue();
  if (select && value) {
    select.value = value;
    select.title = value;
  }
}

export function applyRailCollapsed(collapsed) {
  const rail = $('rail');
  const toggle = $('rail-collapse');
  rail.classList.toggle('is-collapsed', collapsed);
  rail.closest('.app')?.classList.toggle('rail-collapsed', collapsed);
  const label = collapsed ? 'Expand sidebar' : 'Collapse sidebar';
  toggle.title = label;
  toggle.setAttribute('aria-label', label);
  toggle.setAttribute('aria-expanded', collapsed ? 'false' : 'true');
}

export function wireTabs() {
  const list = tabs();
  list.forEach((tab, i) => {
    tab.addEventListener('click', () => showView(tab.dataset.view));
    tab.addEventListener('keydown', (event) => {
      let next = null;
      if (event.key === 'ArrowDown' || event.key === 'ArrowRight') next = list[(i + 1) % list.length];
      else if (event.key === 'ArrowUp' || event.key === 'ArrowLeft') next = list[(i - 1 + list.length) % list.length];
      else if (event.key === 'Home') next = list[0];
      else if (event.key === 'End') next = list[list.length - 1];
      if (next) {
        event.preventDefault();
        next.focus();
      }
    });
  });
}

export function wireRail() {
  applyRailCollapsed(readKey(RAIL_KEY) === '1');
  $('rail-collapse').addEventListener('click', () => {
    const collapsed = !$('rail').classList.contains('is-collapsed');
    applyRailCollapsed(collapsed);
    writeKey(RAIL_KEY, collapsed ? '1' : '0');
  });
  const row = $('rc-folder');
  row.addEventListener('click', () => railHooks.chooseActiveFolder());
  row.addEventListener('keydown', (event) => {
    if (event.key === 'Enter' || event.key === ' ') {
      event.preventDefault();
      railHooks.chooseActiveFolder();
    }
  });
  $('rc-standard-edit').addEventListener('click', () => railHooks.openConfig(2));
  $('rail-standard').addEventListener('change', () => railHooks.onRailStandardChange($('rail-standard').value));
}
