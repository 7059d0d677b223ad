// The one roving list: a list of rows with a single tab stop. ↑ and ↓ move it one row, Home
// and End to the ends (a menu wraps around instead of stopping); a click on a row's own
// surface moves it there. Every list of rows in the page moves its focus through here, so
// the keys mean the same in each of them.

// The row index the key moves to from `at` in a list of `count` rows, or -1 for a key that
// does not move (or an empty list).
export function rovingStep(key, at, count, { wrap = false } = {}) {
  if (count <= 0) return -1;
  if (key === 'Home') return 0;
  if (key === 'End') return count - 1;
  if (key === 'ArrowDown') return wrap ? (at + 1) % count : Math.min(at + 1, count - 1);
  if (key === 'ArrowUp') return wrap ? (at - 1 + count) % count : Math.max(at - 1, 0);
  return -1;
}

// Makes `row` the list's one tab stop.
export function setTabStop(rows, row) {
  for (const r of rows) r.tabIndex = r === row ? 0 : -1;
}

// The first row (or the one already holding the tab stop) keeps the tab stop after a redraw.
export function keepTabStop(rows) {
  if (rows.length === 0) return;
  setTabStop(rows, rows.find((r) => r.tabIndex === 0) || rows[0]);
}

// list: the element holding the rows. Options:
//   rows     () => the row elements in order
//   onEnter  (row, event) what Enter on the row itself does (its main action)
//   inside   true when the keys also move from a control inside a row; by default a key
//            pressed on a button or field keeps that control's own meaning
//   wrap     a menu: ↓ on the last row goes to the first
//   onMove   (row) after the tab stop moved by a key
export function wireRovingList(list, { rows, onEnter = null, inside = false, wrap = false, onMove = null }) {
  const rowOf = (target) => {
    if (!(target instanceof Element)) return null;
    const all = rows();
    const row = all.find((r) => r === target || r.contains(target));
    if (!row || (!inside && row !== target)) return null;
    return row;
  };
  list.addEventListener('keydown', (event) => {
    const row = rowOf(event.target);
    if (!row) return;
    if (event.key === 'Enter' && onEnter && event.target === row && !(event.ctrlKey || event.metaKey)) {
      event.preventDefault();
      onEnter(row, event);
      return;
    }
    const all = rows();
    const to = rovingStep(event.key, all.indexOf(row), all.length, { wrap });
    if (to < 0) return;
    event.preventDefault();
    setTabStop(all, all[to]);
    all[to].focus();
    if (onMove) onMove(all[to]);
  });
  list.addEventListener('click', (event) => {
    if (!(event.target instanceof Element)) return;
    if (event.target.closest('button, a, input, select, textarea, label')) return;
    const all = rows();
    const row = all.find((r) => r.contains(event.target));
    if (row) setTabStop(all, row);
  });
}
