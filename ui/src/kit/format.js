// Number and plural wording shared by every view.

export function groupDigits(n) {
  const value = Number(n) || 0;
  try {
    return value.toLocaleString();
  } catch {
    return String(value);
  }
}

// plural(1, 'file', 'files') -> 'file'
export function plural(n, one, many) {
  return Number(n) === 1 ? one : many;
}

// The status line while "scan:progress" events arrive.
export function progressText(payload) {
  const p = payload || {};
  if (p.phase === 'discovering') return `Discovering files… ${groupDigits(p.done || 0)} found`;
  if (!p.total) return 'Checking names…';
  return `Checking names… ${groupDigits(p.done || 0)} of ${groupDigits(p.total)}`;
}
