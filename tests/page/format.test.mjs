// Sentences about counts that more than one view writes.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { undoSkipNote } from '../../ui/src/kit/format.js';

test('an undo that skipped files says how many and why', () => {
  const why = (n) => `undo skipped (a file reappeared at the original path): /j/F-${n}.dwg`;
  const cases = [
    [0, [], ''],
    [1, [why(1)], ` 1 file was not restored — ${why(1)}.`],
    [2, [why(1), why(2)], ` 2 files were not restored — ${why(1)}; ${why(2)}.`],
    [5, [1, 2, 3, 4, 5].map(why), ` 5 files were not restored — ${why(1)}; ${why(2)}; ${why(3)} and 2 more.`],
    [1, [], ' 1 file was not restored.'],
    [12000, [why(1)], ` ${(12000).toLocaleString()} files were not restored — ${why(1)}.`],
  ];
  for (const [skipped, messages, want] of cases) assert.equal(undoSkipNote(skipped, messages), want, `${skipped} skipped`);
});
