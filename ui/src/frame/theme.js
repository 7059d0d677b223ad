// Light and dark theme: pinned by the toggle, otherwise following the system.
import { THEME_KEY, readKey, writeKey } from '../kit/storage.js';

// Set once the toggle is used, so the choice holds for this run even when storage refuses
// to keep it.
let pinnedThisRun = false;

const media = () => (globalThis.matchMedia ? globalThis.matchMedia('(prefers-color-scheme: dark)') : null);

export function initTheme() {
  const pinned = readKey(THEME_KEY);
  if (pinned === 'dark' || pinned === 'light') return pinned;
  const m = media();
  return m && m.matches ? 'dark' : 'light';
}

export function applyTheme(theme) {
  document.documentElement.setAttribute('data-theme', theme);
  const toggle = document.getElementById('theme-toggle');
  if (!toggle) return;
  const dark = theme === 'dark';
  toggle.title = dark ? 'Switch to light mode' : 'Switch to dark mode';
  toggle.setAttribute('aria-pressed', dark ? 'true' : 'false');
}

function currentTheme() {
  return document.documentElement.getAttribute('data-theme') === 'dark' ? 'dark' : 'light';
}

export function wireTheme() {
  applyTheme(currentTheme());
  const toggle = document.getElementById('theme-toggle');
  toggle?.addEventListener('click', () => {
    const next = currentTheme() === 'dark' ? 'light' : 'dark';
    pinnedThisRun = true;
    writeKey(THEME_KEY, next);
    applyTheme(next);
  });
  const m = media();
  const follow = () => {
    if (pinnedThisRun) return;
    const pinned = readKey(THEME_KEY);
    if (pinned === 'dark' || pinned === 'light') return;
    applyTheme(m.matches ? 'dark' : 'light');
  };
  if (m && typeof m.addEventListener === 'function') m.addEventListener('change', follow);
  // The system may have switched between first paint and now, before anyone listened.
  if (m) follow();
}
