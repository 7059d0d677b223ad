// The message line and the row flash, on stand-in nodes.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { fakeElement } from './kit_dom_fake.mjs';
import { setMessage } from '../../ui/src/kit/message.js';
import { flashRow, FLASH_MS } from '../../ui/src/kit/flash.js';

test('the message line: text, red only while it reports a failure, hidden when empty if asked', () => {
  const line = fakeElement();
  setMessage(line, 'Saved.');
  assert.equal(line.text, 'Saved.');
  assert.equal(line.classList.contains('is-error'), false);
  setMessage(line, 'Couldn’t save: disk full', { error: true });
  assert.equal(line.classList.contains('is-error'), true);
  setMessage(line, 'Saved.');
  assert.equal(line.classList.contains('is-error'), false, 'a later success is not red');
  setMessage(line, '', { error: true });
  assert.equal(line.classList.contains('is-error'), false, 'an empty line is never red');
  assert.equal(line.hidden, false, 'shown unless asked to hide');
  setMessage(line, '', { hideEmpty: true });
  assert.equal(line.hidden, true);
  setMessage(line, 'Back.', { hideEmpty: true });
  assert.equal(line.hidden, false);
  setMessage(null, 'no line');  // a view not built yet
});

test('a flash ends after its time, and a second flash starts the clock again', (t) => {
  t.mock.timers.enable({ apis: ['setTimeout'] });
  const row = fakeElement();
  flashRow(row);
  assert.equal(row.classList.contains('row-flash'), true);
  t.mock.timers.tick(FLASH_MS - 100);
  flashRow(row);
  t.mock.timers.tick(200);
  assert.equal(row.classList.contains('row-flash'), true, 'the first timer does not end the second flash');
  t.mock.timers.tick(FLASH_MS);
  assert.equal(row.classList.contains('row-flash'), false);
  flashRow(row, 'hist-row-flash');
  assert.equal(row.classList.contains('hist-row-flash'), true, 'a view may name its own flash class');
});
