// Which entries of the drawn list are in the DOM. A capped list is still 2,000 rows, so only
// the entries within `margin` pixels of the viewport are drawn, plus the pinned ones (the row
// holding the list's tab stop, so focus and Tab never fall out of the list), with spacers
// of the right height for every gap between them. Pure: heights in, plan out.

// offsets[i] is the top of entry i; offsets[n] the height of the whole list.
export function prefixOffsets(heights) {
  const offsets = new Array(heights.length + 1);
  offsets[0] = 0;
  for (let i = 0; i < heights.length; i += 1) offsets[i + 1] = offsets[i] + heights[i];
  return offsets;
}

// The first entry whose bottom lies below `y` (n when none does).
export function entryAt(offsets, y) {
  let lo = 0;
  let hi = offsets.length - 1;
  while (lo < hi) {
    const mid = (lo + hi) >> 1;
    if (offsets[mid + 1] > y) hi = mid; else lo = mid + 1;
  }
  return lo;
}

// The plan: `indices`, the entries to draw in order, and `gaps`, the spacer height before
// each of them and, last, after the final one (gaps.length === indices.length + 1).
export function planWindow({ offsets, scrollTop, viewport, margin, pinned = [] }) {
  const n = offsets.length - 1;
  const start = entryAt(offsets, Math.max(0, scrollTop - margin));
  const bottom = scrollTop + viewport + margin;
  let end = entryAt(offsets, bottom);
  if (end < n && offsets[end] < bottom) end += 1;
  const chosen = new Set();
  for (let i = start; i < end; i += 1) chosen.add(i);
  for (const i of pinned) if (Number.isInteger(i) && i >= 0 && i < n) chosen.add(i);
  const indices = [...chosen].sort((a, b) => a - b);
  const gaps = [];
  let cursor = 0;
  for (const i of indices) {
    gaps.push(offsets[i] - offsets[cursor]);
    cursor = i + 1;
  }
  gaps.push(offsets[n] - offsets[cursor]);
  return { indices, gaps };
}
