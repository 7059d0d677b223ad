// The tab-list keys shared by the rail, the editor's tabs, the New menu and Settings.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { tabStep } from '../../ui/src/kit/tabs.js';

test('arrow keys move along the tab list and wrap; Home and End go to its ends', () => {
  const cases = [
    // key, from, count, to
    ['ArrowDown', 0, 3, 1],
    ['ArrowRight', 1, 3, 2],
    ['ArrowDown', 2, 3, 0],
    ['ArrowUp', 0, 3, 2],
    ['ArrowLeft', 2, 3, 1],
    ['Home', 2, 3, 0],
    ['End', 0, 3, 2],
    ['ArrowDown', 0, 1, 0],
    ['Enter', 1, 3, -1],
    ['Tab', 1, 3, -1],
    ['a', 0, 3, -1],
    ['ArrowDown', 0, 0, -1],
  ];
  for (const [key, from, count, to] of cases) assert.equal(tabStep(key, from, count), to, `${key} from ${from} of ${count}`);
});
