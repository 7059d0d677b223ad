// The form's frame: the "Edit fields & options" disclosure, its three tabs (Fields, Scope &
// cleanup, Test) and the clean-up rules' help popover.
import { markSelected, wireTabList } from '../../kit/tabs.js';
import { state } from './state.js';

export function openDetails() { state.ui.details.open = true; }

export function showTab(key) {
  const ui = state.ui;
  markSelected(ui.tabs, ui.tabs.find((t) => t.dataset.tab === key) || null);
  for (const panel of ui.panels) {
    const on = panel.id === `rs-panel-${key}`;
    panel.classList.toggle('is-off', !on);
    if (on) panel.removeAttribute('inert'); else panel.setAttribute('inert', '');
  }
}

function wirePopover() {
  const { cleanupHelp: button, cleanupPop: pop } = state.ui;
  const close = (refocus) => {
    if (pop.hidden) return;
    pop.hidden = true;
    button.setAttribute('aria-expanded', 'false');
    if (refocus) button.focus();
  };
  button.addEventListener('click', (event) => {
    event.stopPropagation();
    const open = pop.hidden;
    pop.hidden = !open;
    button.setAttribute('aria-expanded', open ? 'true' : 'false');
  });
  document.addEventListener('click', (event) => {
    if (!pop.hidden && !pop.contains(event.target) && event.target !== button) close(false);
  });
  pop.querySelector('a').addEventListener('click', () => setTimeout(() => close(false), 0));
  pop.addEventListener('keydown', (event) => { if (event.key === 'Escape') { event.stopPropagation(); close(true); } });
  button.addEventListener('keydown', (event) => { if (event.key === 'Escape' && !pop.hidden) { event.stopPropagation(); close(true); } });
}

export function wireTabs() {
  wireTabList(state.ui.tabs, { onSelect: (tab) => showTab(tab.dataset.tab), followFocus: true });
  showTab('fields');
  wirePopover();
}
