// The "DWG host support" dialog: the user points the program at their own LibreDWG dwgread,
// verifies it and saves the path. Built on first use, appended to the page's body.
import { invoke, dialog, hasOpenDialog } from '../../core/bridge.js';
import { el, setText, show } from '../../kit/dom.js';
import { createModal } from '../../kit/modal.js';
import { openExternal } from '../../frame/help.js';
import { tellSetAside } from '../../frame/set_aside.js';
import { state } from './state.js';

const LIBREDWG_RELEASES = 'https://github.com/LibreDWG/libredwg/releases';

function buildDwg() {
  if (state.dwg) return state.dwg;
  const field = el('input', { type: 'text', id: 'xr-dwg-path', className: 'text-input',
    placeholder: '/usr/bin/dwgread — leave blank to use PATH / DWGREAD', aria: { label: 'Path to dwgread' } });
  const badge = el('span', { className: 'xr-badge', id: 'xr-dwg-badge' });
  const message = el('p', { className: 'xr-dwg-message', role: 'status' });
  const close = el('button', { type: 'button', className: 'modal-close', aria: { label: 'Close DWG setup' } }, '×');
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
  const say = (text, look) => { message.textContent = text; message.className = `xr-dwg-message ${look || ''}`; };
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
      tellSetAside('settings', await invoke('set_dwgread_path', { path: trimmed === '' ? null : trimmed }));
      say(trimmed === '' ? 'Cleared. Falling back to PATH / DWGREAD.' : 'Saved. DWG host drawings will be read using this dwgread.', 'ok');
      paintBadge();
    } catch (error) { say(`Couldn’t save: ${error}`, 'error'); }
  });
  field.addEventListener('input', () => paintBadge());
  state.dwg = { modal, field, badge, say };
  return state.dwg;
}

// What the badge says: what the last mapping found, else whether a path is set.
export function paintBadge() {
  const d = buildDwg();
  if (state.graph) {
    const on = !!state.graph.dwgread_available;
    setText(d.badge, on ? 'LibreDWG active — DWG hosts read' : 'Not found — DXF hosts only');
    d.badge.className = `xr-badge ${on ? 'ok' : ''}`;
  } else {
    setText(d.badge, d.field.value.trim() ? 'Path set — click Verify' : 'Not configured — DXF hosts only');
    d.badge.className = 'xr-badge';
  }
}

export async function loadSavedPath() {
  const d = buildDwg();
  try {
    const settings = await invoke('get_settings', {});
    tellSetAside('settings', settings);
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
