// The audit list draws only the entries near the viewport, plus its pinned tab-stop row,
// with spacers whose heights keep every entry at its place.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { prefixOffsets, entryAt, planWindow } from '../../ui/src/kit/list_window.js';

const even = (n, h = 50) => prefixOffsets(new Array(n).fill(h));

test('entryAt finds the entry under a y position', () => {
  const offsets = prefixOffsets([10, 20, 30]);  // tops 0, 10, 30; height 60
  const cases = [[0, 0], [9, 0], [10, 1], [29, 1], [30, 2], [59, 2], [60, 3], [500, 3]];
  for (const [y, want] of cases) assert.equal(entryAt(offsets, y), want, `y ${y}`);
});

test('the window covers the viewport and its margin; spacers keep the total height', () => {
  const cases = [
    { name: 'top of a long list', n: 2000, scrollTop: 0, viewport: 500, margin: 100, pinned: [], first: 0, last: 11 },
    { name: 'middle', n: 2000, scrollTop: 50000, viewport: 500, margin: 100, pinned: [], first: 998, last: 1011 },
    { name: 'bottom', n: 2000, scrollTop: 99500, viewport: 500, margin: 100, pinned: [], first: 1988, last: 1999 },
    { name: 'short list: everything', n: 5, scrollTop: 0, viewport: 500, margin: 100, pinned: [], first: 0, last: 4 },
    { name: 'empty list', n: 0, scrollTop: 0, viewport: 500, margin: 100, pinned: [], first: undefined, last: undefined },
  ];
  for (const c of cases) {
    const offsets = even(c.n);
    const { indices, gaps } = planWindow({ offsets, scrollTop: c.scrollTop, viewport: c.viewport, margin: c.margin, pinned: c.pinned });
    assert.equal(indices[0], c.first, `${c.name}: first drawn`);
    assert.equal(indices[indices.length - 1], c.last, `${c.name}: last drawn`);
    assert.equal(gaps.length, indices.length + 1, `${c.name}: a spacer around every run`);
    const total = gaps.reduce((a, b) => a + b, 0) + indices.length * 50;
    assert.equal(total, offsets[c.n], `${c.name}: the list keeps its height`);
    for (let k = 1; k < indices.length; k += 1) assert.ok(indices[k] > indices[k - 1], `${c.name}: in order`);
  }
});

test('a pinned row far from the viewport is drawn too, at its own place', () => {
  const offsets = even(2000);
  const { indices, gaps } = planWindow({ offsets, scrollTop: 50000, viewport: 500, margin: 100, pinned: [3, 1005, -1, 5000] });
  assert.equal(indices[0], 3);
  assert.equal(gaps[0], 150, 'the three rows above it');
  assert.equal(indices[1], 998);
  assert.equal(gaps[1], (998 - 4) * 50, 'the rows between it and the window');
  assert.equal(indices.filter((i) => i === 1005).length, 1, 'a pinned row inside the window is drawn once');
  assert.ok(!indices.includes(5000) && !indices.includes(-1), 'a pin outside the list is ignored');
});

test('rows of different heights: the window follows the real offsets', () => {
  const heights = [];
  for (let i = 0; i < 1000; i += 1) heights.push(i % 10 === 0 ? 30 : 70);  // a group head every ten
  const offsets = prefixOffsets(heights);
  const scrollTop = offsets[600];
  const { indices, gaps } = planWindow({ offsets, scrollTop, viewport: 400, margin: 0 });
  assert.equal(indices[0], 600);
  assert.equal(gaps[0], offsets[600]);
  const drawnHeight = indices.reduce((sum, i) => sum + heights[i], 0);
  assert.ok(drawnHeight >= 400, 'the viewport is covered');
  assert.equal(gaps[0] + drawnHeight + gaps[gaps.length - 1], offsets[1000]);
});
