// The Watch view: folders watched for newly arrived files whose names break the standard in
// use, the alerts as they come, and a liveness line. It renames nothing: Fix takes the user
// to the Audit view, where every fix runs through the usual preview and approval.
//
// The core sends "watch:alert", "watch:checked" and "watch:error" from its watch threads;
// this module listens to them once, when the page starts, for the page's whole life.
import { $, el, setText, show } from '../../kit/dom.js';
import { invoke, listen } from '../../core/bridge.js';
import { folder, setFolder } from '../../core/folder.js';
import { current as standardInUse } from '../../core/standards.js';
import { registerView, viewHook } from '../../core/registry.js';
import { showView, chooseActiveFolder } from '../../frame/shell.js';
import { setStatus } from '../../kit/status.js';
import {
  AlertList, GONE_TEXT, alertHead, alertLabel, badgeText, capNote, errorText, livenessText,
  readAlert, readChecked, subLine, watchedFolderFor, liesIn,
} from './logic.js';

const FLASH_MS = 1700;

const state = {
  folders: [],          // as start_watch returned them, in the order added
  alerts: new AlertList(),
  checked: 0,
  lastName: '',
  lastTime: '',
  errorTint: false,
  adding: false,
  failure: null,        // { text } while the idle face shows a failed start
};

let built = false;
const nodes = {};

function watching() { return state.folders.length > 0; }

function hourMinute(date = new Date()) {
  try {
    return date.toLocaleTimeString(undefined, { hour: '2-digit', minute: '2-digit' });
  } catch {
    return '';
  }
}

function withSeconds(date = new Date()) {
  try {
    return date.toLocaleTimeString(undefined, { hour: '2-digit', minute: '2-digit', second: '2-digit' });
  } catch {
    return '';
  }
}

// ---- building ---------------------------------------------------------------------------

function build() {
  if (built) return;
  const body = $('watch-body');
  if (!body) return;
  built = true;

  nodes.idleTitle = el('h2', { className: 'empty-title', id: 'watch-empty-title' });
  nodes.idleSub = el('p', { className: 'empty-sub', id: 'watch-empty-sub' });
  nodes.idleAdd = el('button', { type: 'button', className: 'btn primary', id: 'watch-empty-add', on: { click: addCurrentFolderToWatch } });
  nodes.idle = el('div', { className: 'empty-card', id: 'watch-empty' },
    el('div', { className: 'empty-icon', dataset: { icon: 'eye' } }),
    nodes.idleTitle, nodes.idleSub,
    el('div', { className: 'empty-actions' },
      nodes.idleAdd,
      el('a', { href: '#', className: 'learn-more', dataset: { link: 'watchHelp' } }, 'Learn more →')));

  nodes.sub = el('p', { className: 'watch-sub', id: 'watch-sub' });
  nodes.add = el('button', { type: 'button', className: 'btn primary', id: 'watch-add', on: { click: addCurrentFolderToWatch } }, 'Watch this folder');
  nodes.stopAll = el('button', { type: 'button', className: 'btn ghost', id: 'watch-stop-all', on: { click: stopAll } }, 'Stop all');
  nodes.live = el('p', { className: 'watch-live', id: 'watch-live', role: 'status', aria: { live: 'polite' } });
  nodes.folderList = el('ul', {
    className: 'watch-folders', id: 'watch-folders', role: 'listbox',
    aria: { label: 'Watched folders — use the up and down arrow keys to move between folders, Delete to stop watching one' },
    on: { keydown: onFolderKey },
  });
  nodes.count = el('span', { className: 'watch-alert-count', id: 'watch-alert-count' });
  nodes.clear = el('button', { type: 'button', className: 'btn ghost small', id: 'watch-clear', on: { click: clearAlerts } }, 'Clear alerts');
  nodes.alertHead = el('div', { className: 'watch-alert-head', id: 'watch-alert-head' }, nodes.count, nodes.clear);
  nodes.capNote = el('p', { className: 'cap-note', id: 'watch-cap-note' });
  nodes.alertList = el('ul', {
    className: 'watch-alerts', id: 'watch-alerts', role: 'listbox',
    aria: { label: 'Live alerts — use the up and down arrow keys to move between alerts, Enter to fix, Delete to dismiss' },
    on: { keydown: onAlertKey, click: onAlertClick },
  });
  nodes.panel = el('div', { className: 'panel watch-panel', id: 'watch-panel' },
    el('div', { className: 'watch-header' },
      el('div', {}, el('h3', { className: 'watch-title' }, 'Watch'), nodes.sub),
      el('div', { className: 'watch-actions' }, nodes.add, nodes.stopAll)),
    nodes.live, nodes.folderList, nodes.alertHead, nodes.capNote, nodes.alertList);
  body.replaceChildren(nodes.idle, nodes.panel);
  paintIdle();
}

// ---- painting ---------------------------------------------------------------------------

function paintIdle() {
  if (state.failure) {
    setText(nodes.idleTitle, 'Couldn’t start watching');
    setText(nodes.idleSub, state.failure.text);
  } else {
    setText(nodes.idleTitle, 'Watch folders for naming violations');
    setText(nodes.idleSub,
      'Dravolint watches your chosen folders and flags any file that lands with a non-compliant name (the moment it\'s saved or renamed) against your active standard. Add as many folders as you like. ',
      el('b', {}, 'Alert-only:'),
      ' nothing is renamed, moved, or deleted; you fix flagged files from the Audit tab as usual.');
  }
  setText(nodes.idleAdd, folder() ? 'Watch this folder' : 'Choose folder…');
}

function paintAddButton() {
  const watched = folder() !== '' && state.folders.includes(folder());
  for (const button of [nodes.add, nodes.idleAdd]) {
    if (!button) continue;
    button.disabled = state.adding || watched;
  }
  if (nodes.add) setText(nodes.add, watched ? 'Watching this folder' : 'Watch this folder');
  if (nodes.idleAdd) setText(nodes.idleAdd, watched ? 'Watching this folder' : (folder() ? 'Watch this folder' : 'Choose folder…'));
}

function paintLive() {
  if (!nodes.live) return;
  show(nodes.live, watching());
  nodes.live.classList.toggle('is-error', state.errorTint);
  if (state.errorTint && state.errorMessage) {
    setText(nodes.live, errorText(state.errorMessage));
    return;
  }
  setText(nodes.live, livenessText({ checked: state.checked, flagged: state.alerts.size, last: state.lastName, time: state.lastTime }));
}

function rowKeys(list) { return [...list.querySelectorAll('li[role="option"]')]; }

function focusRow(row) {
  if (!row) return;
  for (const other of rowKeys(row.parentElement)) other.tabIndex = -1;
  row.tabIndex = 0;
  row.focus();
}

function paintFolders(focusAt = -1) {
  const rows = state.folders.map((path, i) => el('li', {
    className: 'watch-folder', role: 'option', tabIndex: i === 0 ? 0 : -1, dataset: { path }, title: path,
  },
  el('span', { className: 'watch-folder-path' }, path),
  el('button', {
    type: 'button', className: 'icon-btn quiet', title: 'Stop watching this folder', tabIndex: -1,
    aria: { label: `Stop watching ${path}` }, on: { click: () => stopFolder(path) },
  }, '×')));
  nodes.folderList.replaceChildren(...rows);
  show(nodes.folderList, rows.length > 0);
  if (focusAt >= 0 && rows.length) focusRow(rows[Math.min(focusAt, rows.length - 1)]);
}

function alertRow(alert, first) {
  const fix = el('button', { type: 'button', className: 'btn primary small', tabIndex: -1, dataset: { action: 'fix' } }, 'Fix');
  const reveal = el('button', { type: 'button', className: 'btn ghost small', tabIndex: -1, dataset: { action: 'reveal' } }, 'Reveal');
  const dismiss = el('button', {
    type: 'button', className: 'icon-btn quiet', title: 'Dismiss', tabIndex: -1, dataset: { action: 'dismiss' },
    aria: { label: `Dismiss alert for ${alert.name}` },
  }, '×');
  return el('li', {
    className: `watch-alert watch-alert-${alert.status}`, role: 'option', tabIndex: first ? 0 : -1,
    dataset: { path: alert.path }, aria: { label: alertLabel(alert) },
  },
  el('div', { className: 'watch-alert-main' },
    el('span', { className: 'watch-alert-name name-bad' }, alert.name),
    el('span', { className: `badge watch-badge-${alert.status}` }, badgeText(alert.status)),
    alert.at ? el('span', { className: 'watch-alert-time' }, alert.at) : null),
  alert.status === 'fix' && alert.suggested
    ? el('div', { className: 'watch-alert-suggested' }, 'suggested: ', el('span', { className: 'name-good' }, alert.suggested)) : null,
  alert.reason ? el('div', { className: 'watch-alert-reason' }, alert.reason) : null,
  el('div', { className: 'watch-alert-path', title: alert.path }, alert.path),
  el('div', { className: 'watch-alert-actions' }, fix, reveal, dismiss));
}

function paintAlerts(focusAt = -1) {
  const drawn = state.alerts.drawn();
  nodes.alertList.replaceChildren(...drawn.map((a, i) => alertRow(a, i === 0)));
  show(nodes.alertHead, state.alerts.size > 0);
  setText(nodes.count, alertHead(state.alerts.size));
  const note = capNote(state.alerts.size);
  setText(nodes.capNote, note);
  show(nodes.capNote, note !== '');
  if (focusAt >= 0) {
    const rows = rowKeys(nodes.alertList);
    if (rows.length) focusRow(rows[Math.min(focusAt, rows.length - 1)]);
  }
}

function paintPanel() {
  setText(nodes.sub, subLine(state.folders.length));
  show(nodes.stopAll, watching());
  paintFolders();
  paintAlerts();
  paintLive();
}

// Shows the active panel while anything is watched or held, else the idle face.
function repaint() {
  if (!built) return;
  const active = watching() || state.alerts.size > 0;
  if (active) state.failure = null;
  show(nodes.panel, active);
  show(nodes.idle, !active);
  if (active) paintPanel();
  else paintIdle();
  paintAddButton();
}

function showPanel() {
  show(nodes.panel, true);
  show(nodes.idle, false);
  paintPanel();
}

// ---- actions ----------------------------------------------------------------------------

async function addCurrentFolderToWatch() {
  build();
  const path = folder();
  if (!path) {
    await chooseActiveFolder();
    return;
  }
  if (state.folders.includes(path) || state.adding) return;
  state.failure = null;
  state.errorTint = false;
  state.errorMessage = '';
  showPanel();
  state.adding = true;
  paintAddButton();
  try {
    const watched = await invoke('start_watch', { path, ruleset: standardInUse() });
    const added = typeof watched === 'string' ? watched : path;
    if (!watching()) {
      state.checked = 0;
      state.lastName = '';
      state.lastTime = '';
    }
    if (!state.folders.includes(added)) state.folders.push(added);
    state.adding = false;
    paintPanel();
  } catch (error) {
    state.adding = false;
    state.failure = { text: String(error) };
    show(nodes.panel, false);
    show(nodes.idle, true);
    paintIdle();
  }
  paintAddButton();
}

async function stopFolder(path, focusAt = -1) {
  try {
    await invoke('stop_watch', { path });
  } catch {
    // Stopping is idempotent: a failure leaves nothing to undo.
  }
  state.folders = state.folders.filter((f) => f !== path);
  repaint();
  if (focusAt >= 0 && watching()) paintFolders(focusAt);
}

async function stopAll() {
  try {
    await invoke('stop_watch', {});
  } catch {
    // As above.
  }
  state.folders = [];
  repaint();
}

function clearAlerts() {
  state.alerts.clear();
  repaint();
}

function dismiss(path, focusAt = -1) {
  state.alerts.dismiss(path);
  repaint();
  if (focusAt >= 0) paintAlerts(focusAt);
}

async function reveal(path) {
  try {
    await invoke('reveal_path', { path });
  } catch {
    // Nothing to say: the file may be gone, and Fix tells the user that.
  }
}

// Opens the file's row in the Audit view. An alert from a folder other than the shared one
// first makes its watched folder the shared folder, so the scan covers the file.
async function fixInAudit(alert) {
  const home = watchedFolderFor(alert.path, state.folders);
  if (home && !liesIn(alert.path, folder())) setFolder(home);
  showView('audit');
  const showFile = viewHook('audit', 'showFile');
  if (!showFile) return;
  const outcome = await showFile(alert.path);
  if (outcome === 'gone') setStatus(GONE_TEXT);
}

function alertFor(row) {
  const path = row && row.dataset.path;
  return state.alerts.items.find((a) => a.path === path) || null;
}

function onAlertClick(event) {
  const row = event.target.closest('li[role="option"]');
  if (!row) return;
  const action = event.target.closest('button[data-action]');
  if (!action) {
    focusRow(row);
    return;
  }
  const alert = alertFor(row);
  if (!alert) return;
  if (action.dataset.action === 'fix') fixInAudit(alert);
  else if (action.dataset.action === 'reveal') reveal(alert.path);
  else if (action.dataset.action === 'dismiss') dismiss(alert.path);
}

// Up, Down, Home and End move the one tab stop; keys on a button keep their own meaning.
function moveKey(event, rows, index) {
  const to = { ArrowDown: index + 1, ArrowUp: index - 1, Home: 0, End: rows.length - 1 }[event.key];
  if (to === undefined) return false;
  event.preventDefault();
  focusRow(rows[Math.max(0, Math.min(to, rows.length - 1))]);
  return true;
}

function onAlertKey(event) {
  if (event.target.closest('button')) return;
  const row = event.target.closest('li[role="option"]');
  if (!row) return;
  const rows = rowKeys(nodes.alertList);
  const index = rows.indexOf(row);
  if (moveKey(event, rows, index)) return;
  const alert = alertFor(row);
  if (!alert) return;
  if (event.key === 'Enter') {
    event.preventDefault();
    row.querySelector('button[data-action="fix"]').click();
  } else if (event.key === 'Delete' || event.key === 'Backspace') {
    event.preventDefault();
    dismiss(alert.path, index);
  }
}

function onFolderKey(event) {
  if (event.target.closest('button')) return;
  const row = event.target.closest('li[role="option"]');
  if (!row) return;
  const rows = rowKeys(nodes.folderList);
  const index = rows.indexOf(row);
  if (moveKey(event, rows, index)) return;
  if (event.key === 'Enter' || event.key === 'Delete' || event.key === 'Backspace') {
    event.preventDefault();
    stopFolder(row.dataset.path, index);
  }
}

// ---- events from the core -------------------------------------------------------------

function onAlert(payload) {
  const alert = readAlert(payload);
  if (!alert) return;
  alert.at = hourMinute();
  if (!state.alerts.add(alert)) return;
  state.errorMessage = '';
  build();
  if (!built) return;
  if (currentlyIdle()) repaint();
  else {
    paintAlerts();
    paintLive();
  }
}

function currentlyIdle() { return nodes.panel && nodes.panel.hidden; }

function onChecked(payload) {
  const checked = readChecked(payload);
  if (!checked) return;
  state.errorMessage = '';  // later liveness texts replace the words; the tint stays
  state.checked += checked.count;
  if (checked.last) state.lastName = checked.last;
  state.lastTime = withSeconds();
  paintLive();
}

function onError(payload) {
  build();
  if (!built) return;
  state.errorTint = true;
  state.errorMessage = typeof payload === 'string' ? payload : String(payload ?? '');
  showPanel();
}

// ---- the view's hooks ---------------------------------------------------------------------

export async function refreshWatchView() {
  build();
  repaint();
}

export function resetWatchView() {
  state.errorTint = false;
  state.errorMessage = '';
  repaint();
}

registerView('watch', { refresh: refreshWatchView, reset: resetWatchView },
  { label: 'Watch', icon: 'eye' });

// Subscribed once, at page start, for the page's whole life.
listen('watch:alert', (event) => onAlert(event && event.payload));
listen('watch:checked', (event) => onChecked(event && event.payload));
listen('watch:error', (event) => onError(event && event.payload));
