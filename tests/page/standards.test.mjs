// The standard in use as the rail and the result heads name it.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { setCurrent, setUnsaved, inUseLabel } from '../../ui/src/core/standards.js';

test('an unsaved draft is named as such, its own quotes nesting inside ours', () => {
  const cases = [
    ['Office A', false, {}, 'Office A'],
    ['Office A', true, { atStart: true }, 'Unsaved draft of “Office A”'],
    ['Learned from “your examples”', true, { atStart: true }, 'Unsaved draft of “Learned from ‘your examples’”'],
    ['Learned from “Drawings”', true, {}, 'unsaved draft of “Learned from ‘Drawings’”'],
    ['  ', true, {}, 'unsaved draft of “this standard”'],
  ];
  for (const [name, unsaved, options, want] of cases) {
    setCurrent({ name });
    setUnsaved(unsaved);
    assert.equal(inUseLabel(options), want, name);
  }
});
