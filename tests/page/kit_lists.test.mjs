// The kit's list pieces as every view uses them: the roving list's keys, the row flash, the
// message line, and the one plural rule.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { rovingStep, setTabStop, keepTabStop } from '../../ui/src/kit/roving_list.js';
import { plural, countText } from '../../ui/src/kit/format.js';

test('list keys move one row and stop at the ends; a menu wraps; Home and End reach the ends', () => {
  const cases = [
    // key, from, count, wrap, to
    ['ArrowDown', 0, 3, false, 1],
    ['ArrowDown', 2, 3, false, 2],
    ['ArrowUp', 0, 3, false, 0],
    ['ArrowUp', 2, 3, false, 1],
    ['Home', 2, 3, false, 0],
    ['End', 0, 3, false, 2],
    ['ArrowDown', 2, 3, true, 0],
    ['ArrowUp', 0, 3, true, 2],
    ['ArrowDown', 0, 1, false, 0],
    ['ArrowRight', 0, 3, false, -1],
    ['Enter', 0, 3, false, -1],
    [' ', 0, 3, false, -1],
    ['ArrowDown', 0, 0, false, -1],
    ['End', 0, 0, true, -1],
  ];
  for (const [key, from, count, wrap, to] of cases) {
    assert.equal(rovingStep(key, from, count, { wrap }), to, `${key} from ${from} of ${count}${wrap ? ' (wraps)' : ''}`);
  }
});

test('one tab stop: a move leaves exactly one row in the Tab order; a redraw keeps it', () => {
  const rows = [{ tabIndex: -1 }, { tabIndex: -1 }, { tabIndex: -1 }];
  keepTabStop(rows);
  assert.deepEqual(rows.map((r) => r.tabIndex), [0, -1, -1], 'the first row when none has it');
  setTabStop(rows, rows[2]);
  assert.deepEqual(rows.map((r) => r.tabIndex), [-1, -1, 0]);
  rows[1].tabIndex = 0;  // a row drawn again with its own default
  rows[2].tabIndex = -1;
  keepTabStop(rows);
  assert.deepEqual(rows.map((r) => r.tabIndex), [-1, 0, -1], 'the row that holds it keeps it');
  keepTabStop([]);
});

test('one plural rule: the first form for exactly 1, the second for every other count', () => {
  const cases = [
    [0, 'files'], [1, 'file'], [2, 'files'], ['1', 'file'], [1.5, 'files'], [-1, 'files'], [undefined, 'files'],
  ];
  for (const [n, want] of cases) assert.equal(plural(n, 'file', 'files'), want, String(n));
  assert.equal(countText(1, 'move', 'moves'), '1 move');
  assert.equal(countText(12345, 'move', 'moves'), `${(12345).toLocaleString()} moves`);
  assert.equal(countText(0, 'move', 'moves'), '0 moves');
});
