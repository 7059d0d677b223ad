// Outbound links and the help menu. The page never navigates away: every address goes to the
// system browser or mail program through the core.
import { $ } from '../kit/dom.js';
import { invoke } from '../core/bridge.js';
import { wireRovingList } from '../kit/roving_list.js';
import { linkTarget } from './help_links.js';

export async function openExternal(url) {
  if (!url) return;
  try {
    await invoke('open_url', { url });
  } catch {
    // A refused address simply does not open.
  }
}

let routerInstalled = false;

export function installLinkRouter() {
  if (routerInstalled) return;
  routerInstalled = true;
  document.addEventListener('click', (event) => {
    const target = event.target instanceof Element ? event.target : null;
    if (!target) return;
    const keyed = target.closest('[data-link]');
    const anchor = target.closest('a[href]');
    let url = null;
    if (keyed) url = linkTarget(keyed.dataset.link);
    else if (anchor) {
      const href = anchor.getAttribute('href') || '';
      if (!/^(http|mailto)/i.test(href)) return;
      url = linkTarget(undefined, href);
    } else return;
    if (keyed && keyed.tagName === 'A') event.preventDefault();
    if (!url) return;
    event.preventDefault();
    openExternal(url);
  });
}

export function wireHelpMenu({ openShortcuts }) {
  const toggle = $('help-toggle');
  const menu = $('help-menu');
  const items = () => [...menu.querySelectorAll('.help-item')];
  const close = (refocus) => {
    if (menu.hidden) return;
    menu.hidden = true;
    toggle.setAttribute('aria-expanded', 'false');
    if (refocus) toggle.focus();
  };
  const open = () => {
    menu.hidden = false;
    toggle.setAttribute('aria-expanded', 'true');
    items()[0]?.focus();
  };
  toggle.addEventListener('click', () => (menu.hidden ? open() : close(false)));
  // Items close the menu after the document-level router has seen the click.
  menu.addEventListener('click', (event) => {
    if (!(event.target instanceof Element) || !event.target.closest('.help-item')) return;
    setTimeout(() => close(false), 0);
  });
  // The menu gives the focus back to its button first, so the sheet returns it there.
  $('help-shortcuts').addEventListener('click', () => { close(true); openShortcuts(); });
  document.addEventListener('click', (event) => {
    if (menu.hidden) return;
    if (menu.contains(event.target) || toggle.contains(event.target)) return;
    close(false);
  });
  document.addEventListener('keydown', (event) => {
    if (event.key === 'Escape' && !menu.hidden) {
      event.preventDefault();
      close(true);
    }
  });
  wireRovingList(menu, { rows: items, wrap: true });
}
