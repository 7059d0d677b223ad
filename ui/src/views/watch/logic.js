// The Watch view's wording and bookkeeping, apart from the DOM so it can be tested alone.
import { groupDigits, countText, baseName } from '../../kit/format.js';
import { proposalReason } from '../../kit/refusal_words.js';

// Alerts drawn at most; the counts always cover every alert held.
export const ALERT_DRAW_CAP = 200;

export const LIVE_IDLE_TEXT = 'Live — watching. Add or rename a file in a watched folder and you\'ll see it checked here instantly.';
export const GONE_TEXT = 'That file isn’t in the folder anymore — it may have been renamed or moved.';

// Fix on an alert whose watched folder was deleted or moved since.
export function folderGoneText(folderPath) {
  return `“${folderPath}” was deleted or moved, so its files can’t be opened in the Audit. Choose the folder where it is now to check them again.`;
}

// `gone`: the folder whose watch stopped because it was deleted or moved, while nothing else
// is watched.
export function subLine(folders, gone = '') {
  const n = Number(folders) || 0;
  if (n === 0) return gone ? `Not watching — “${baseName(gone) || gone}” was deleted or moved` : 'Not watching';
  return `Watching ${countText(n, 'folder', 'folders')}`;
}

// The folder a "watch:error" says was deleted or moved, or '' when it says something else.
export function goneFolder(message) {
  const m = /^the watched folder (.+) was deleted or moved\b/.exec(String(message ?? ''));
  return m ? m[1] : '';
}

// A start refused because the folder is not there: choosing it again is the way on.
export function notFound(message) {
  return /^Folder not found: /.test(String(message ?? ''));
}

export function alertHead(n) {
  return countText(n, 'alert', 'alerts');
}

// The liveness line: `checked` files counted, `flagged` alerts held, the last file and when.
// A file's alert can come in before the count that includes it: every flagged file was
// checked, so the line never says more flagged than checked.
export function livenessText({ checked = 0, flagged = 0, last = '', time = '' } = {}) {
  if (!checked) return LIVE_IDLE_TEXT;
  const seen = Math.max(checked, flagged);
  let text = `Live — ${countText(seen, 'file', 'files')} checked · ${groupDigits(flagged)} flagged`;
  if (last) {
    text += ` · last: ${last}`;
    if (time) text += ` (${time})`;
  }
  return text;
}

// The core's word for a watched folder deleted or moved away: the view stops that watch and
// says so, with the one thing to do (watch the folder where it is now).
const FOLDER_GONE = /\bwas deleted or moved\b/;

export function errorText(message) {
  const gone = goneFolder(message);
  if (gone) return `⚠ Stopped watching ${gone}: it was deleted or moved. Watch the folder where it is now.`;
  if (FOLDER_GONE.test(message)) return `⚠ Watch problem: ${message}.`;
  return `⚠ Watch problem: ${message}. Some changes may have been missed. Stop and start the watch, then re-scan this folder from the Audit tab to be sure.`;
}

// A "watch:checked" payload as { count, last }, or null when it counts nothing. A bare number
// is the count alone.
export function readChecked(payload) {
  if (typeof payload === 'number') {
    return Number.isFinite(payload) && payload > 0 ? { count: payload, last: '' } : null;
  }
  if (!payload || typeof payload !== 'object') return null;
  const count = Number(payload.count);
  if (!Number.isFinite(count) || count <= 0) return null;
  return { count, last: typeof payload.last === 'string' ? payload.last : '' };
}

// A "watch:alert" payload as an alert, or null when it has no path.
export function readAlert(payload) {
  if (!payload || typeof payload !== 'object' || typeof payload.path !== 'string' || payload.path === '') return null;
  const text = (v) => (typeof v === 'string' ? v : '');
  const status = payload.status === 'fix' ? 'fix' : 'review';
  return {
    path: payload.path,
    name: text(payload.name) || payload.path.slice(payload.path.lastIndexOf('/') + 1),
    status,
    // Nothing is fixed yet: the verdict's "fixed: …" reads "will fix: …".
    reason: proposalReason(text(payload.reason)),
    suggested: status === 'fix' && typeof payload.suggested === 'string' ? payload.suggested : null,
  };
}

// The alerts held, at most one per path. They are kept in arrival order (an alert costs the
// same however many are held) and read newest first.
export class AlertList {
  constructor() {
    this.order = [];
    this.byPath = new Map();
  }

  // Adds `alert` as the newest; false when its path is already held.
  add(alert) {
    if (!alert || this.byPath.has(alert.path)) return false;
    this.byPath.set(alert.path, alert);
    this.order.push(alert);
    return true;
  }

  dismiss(path) {
    if (!this.byPath.delete(path)) return;
    this.order = this.order.filter((a) => a.path !== path);
  }

  clear() {
    this.order = [];
    this.byPath.clear();
  }

  get(path) { return this.byPath.get(path) || null; }

  get size() { return this.order.length; }

  // Every alert held, newest first.
  get items() { return this.order.slice().reverse(); }

  // What is drawn: the newest ALERT_DRAW_CAP, newest first.
  drawn() { return this.order.slice(-ALERT_DRAW_CAP).reverse(); }
}

export function capNote(total) {
  if (total <= ALERT_DRAW_CAP) return '';
  return `Showing the newest ${groupDigits(ALERT_DRAW_CAP)} of ${groupDigits(total)} alerts.`;
}

export function badgeText(status) {
  return status === 'fix' ? 'should fix' : 'needs review';
}

export function alertLabel(alert) {
  const parts = [alert.name, badgeText(alert.status)];
  if (alert.status === 'fix' && alert.suggested) parts.push(`suggested ${alert.suggested}`);
  if (alert.reason) parts.push(alert.reason);
  if (alert.at) parts.push(alert.at);
  return parts.join(', ');
}

// True when `path` is `folder` or lies below it, compared folder level by folder level
// ("/j/A" holds "/j/A/x.dwg" but not "/j/AB/x.dwg"); letter case counts, as on Linux.
export function liesIn(path, folder) {
  if (!folder) return false;
  const base = folder.length > 1 && folder.endsWith('/') ? folder.slice(0, -1) : folder;
  if (path === base) return true;
  return path.startsWith(base === '/' ? '/' : `${base}/`);
}

// The watched folder an alert's path belongs to, or '' when none holds it.
export function watchedFolderFor(path, folders) {
  return folders.find((f) => liesIn(path, f)) || '';
}
