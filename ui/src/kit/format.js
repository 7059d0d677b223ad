// Numbers, plurals, times, sizes and file names as every view writes them.

// Counts are grouped one way in every engine and every locale, as the core writes them in its
// own sentences ("Renamed 6,000 of 12,400 files"): a comma every three digits. A format built
// from the process locale would not agree: WebKitGTK under the C locale takes en-US-POSIX,
// which groups nothing ("6000"), and a German desktop would write "6.000" beside the core's
// "6,000" in one headline.
export function groupDigits(n) {
  const value = Number(n) || 0;
  if (!Number.isFinite(value)) return String(value);
  const sign = value < 0 ? '-' : '';
  // At most three decimals, as a number format writes them by default.
  const [whole, fraction] = String(Math.round(Math.abs(value) * 1000) / 1000).split('.');
  // A number too large for plain digits ("1e+21") is left as JavaScript writes it.
  if (!/^\d+$/.test(whole)) return String(value);
  const grouped = whole.replace(/\B(?=(\d{3})+$)/g, ',');
  return `${sign}${grouped}${fraction === undefined ? '' : `.${fraction}`}`;
}

// The one plural rule of the page: the first form for exactly 1, the second for every other
// count (0 included). plural(1, 'file', 'files') -> 'file'
export function plural(n, one, many) {
  return Number(n) === 1 ? one : many;
}

// A count with its noun, digits grouped: countText(1234, 'file', 'files') -> '1,234 files'.
export function countText(n, one, many) {
  return `${groupDigits(n)} ${plural(n, one, many)}`;
}

// " · ⚠ 2 folders unreadable (skipped)" after a line that counts what a walk found, for the
// folders it could not list; '' when there were none.
export function unreadableNote(n) {
  const count = Number(n) || 0;
  return count > 0 ? ` · ⚠ ${countText(count, 'folder', 'folders')} unreadable (skipped)` : '';
}

// The status line while "scan:progress" events arrive.
export function progressText(payload) {
  const p = payload || {};
  if (p.phase === 'discovering') return `Discovering files… ${groupDigits(p.done || 0)} found`;
  if (!p.total) return 'Checking names…';
  return `Checking names… ${groupDigits(p.done || 0)} of ${groupDigits(p.total)}`;
}

function dateOf(seconds) {
  const n = Number(seconds);
  if (!seconds || !Number.isFinite(n) || n === 0) return null;
  const d = new Date(n * 1000);
  return Number.isNaN(d.getTime()) ? null : d;
}

function localMidnight(d) {
  return new Date(d.getFullYear(), d.getMonth(), d.getDate()).getTime();
}

// The page's one way of writing a time of day, wherever a time is shown: the locale's hour
// as a plain number and two-digit minutes ("6:57 PM", "18:57"), with seconds when asked
// ("6:57:09 PM"); empty when it cannot be written.
export function clockTime(date = new Date(), { seconds = false } = {}) {
  if (!(date instanceof Date) || Number.isNaN(date.getTime())) return '';
  try {
    const options = { hour: 'numeric', minute: '2-digit' };
    if (seconds) options.second = '2-digit';
    return date.toLocaleTimeString(undefined, options);
  } catch {
    return '';
  }
}

// "Today, 9:41 AM", "Yesterday, 11:50 PM", "Mar 3, 9:41 AM", "Mar 3, 2023, 9:41 AM"; "—" for
// no time. Days are calendar days in local time: rounding the midnight difference makes a
// 23- or 25-hour day count as one.
export function formatTime(seconds, now = new Date()) {
  try {
    const d = dateOf(seconds);
    if (!d) return '—';
    const days = Math.round((localMidnight(now) - localMidnight(d)) / 86400000);
    const time = clockTime(d);
    if (!time) return '—';
    if (days === 0) return `Today, ${time}`;
    if (days === 1) return `Yesterday, ${time}`;
    const dateOptions = { month: 'short', day: 'numeric' };
    if (d.getFullYear() !== now.getFullYear()) dateOptions.year = 'numeric';
    return `${d.toLocaleDateString(undefined, dateOptions)}, ${time}`;
  } catch {
    return '—';
  }
}

export function formatTimeAbs(seconds) {
  try {
    const d = dateOf(seconds);
    return d ? d.toLocaleString() : '';
  } catch {
    return '';
  }
}

const UNITS = ['B', 'KB', 'MB', 'GB', 'TB'];

// "0 B", "512 B", "1.5 KB", "12 MB".
export function formatBytes(n) {
  let value = Number(n);
  if (!n || !Number.isFinite(value) || value <= 0) return '0 B';
  let unit = 0;
  while (value >= 1024 && unit < UNITS.length - 1) {
    value /= 1024;
    unit += 1;
  }
  if (unit === 0) return `${Math.round(value)} B`;
  return `${value < 10 ? value.toFixed(1) : value.toFixed(0)} ${UNITS[unit]}`;
}

// What of a path's text is shown: the core hands a path that is not valid text on with a
// NUL and its bytes after the part to show, so that it names no other file.
export function shownPath(path) {
  const text = String(path ?? '');
  const cut = text.indexOf('\u0000');
  return cut < 0 ? text : text.slice(0, cut);
}

// The file name of a path of this machine; trailing slashes are dropped first. Only "/"
// separates folders here: a backslash is a character of the name ("a\b.dwg" is one file).
export function baseName(path) {
  const text = String(path ?? '').replace(/\/+$/, '');
  return text.slice(text.lastIndexOf('/') + 1);
}

// The separator of a path of this machine.
export function separatorOf() {
  return '/';
}

// The folder of a full path, shown relative to the scan root. The root only counts when a
// separator (or the end) follows it, so "/data/job" never swallows "/data/jobs/…".
export function relFolder(path, root) {
  const p = String(path || '');
  const cut = p.lastIndexOf('/');
  return folderLabel(cut >= 0 ? p.slice(0, cut) : '', root);
}

// A file's path as the user knows it under the shared folder: "x/plan.dwg", or the name
// alone for a file at the top.
export function relName(path, root) {
  const shown = shownPath(path);
  const folder = relFolder(shown, root);
  const name = baseName(shown);
  return folder === '(root)' ? name : `${folder}/${name}`;
}

// The label of a folder (a path's text before its last separator), relative to the scan
// root as relFolder shows it.
export function folderLabel(folderText, root) {
  let folder = String(folderText || '');
  const rootText = String(root || '');
  if (rootText !== '') {
    // A root such as "/" ends in its separator; keep the text before it.
    const r = rootText.replace(/\/+$/, '');
    const head = folder.slice(0, r.length);
    const rest = folder.slice(r.length);
    if (head.toLowerCase() === r.toLowerCase() && (rest === '' || rest[0] === '/')) {
      folder = rest.replace(/^\/+/, '');
    }
  }
  return folder === '' ? '(root)' : folder;
}

// A name in the page's quotes. A name that holds double quotes of its own (a learned
// standard is named Learned from “Drawings”) has them turned to single ones, so quotes nest
// as they should rather than doubling up.
export function quoted(name) {
  return `“${String(name ?? '').replace(/“/g, '‘').replace(/”/g, '’')}”`;
}
