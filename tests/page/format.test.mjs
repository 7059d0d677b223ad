// Sentences about counts that more than one view writes, and the one form of a time of day.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { clockTime, formatTime, shownPath } from '../../ui/src/kit/format.js';
import { uiSrc, scripts } from './page_scripts.mjs';

// Every time of day on the page is written one way, so Watch's "6:57 PM" and History's
// "Today, 6:57 PM" agree, in the morning as in the evening.
test('a time of day has one form: numeric hour, two-digit minutes, seconds when asked', () => {
  for (const [h, m, s] of [[6, 57, 9], [18, 5, 0], [0, 0, 30], [11, 59, 59]]) {
    const at = new Date(2026, 2, 3, h, m, s);
    assert.equal(clockTime(at), at.toLocaleTimeString(undefined, { hour: 'numeric', minute: '2-digit' }));
    assert.equal(clockTime(at, { seconds: true }), at.toLocaleTimeString(undefined, { hour: 'numeric', minute: '2-digit', second: '2-digit' }));
    assert.ok(formatTime(at.getTime() / 1000, at).endsWith(`, ${clockTime(at)}`), `${h}:${m}`);
  }
  assert.equal(clockTime(new Date(NaN)), '');
});

// The kit's format.js is the one place that turns a moment into words; a view that asks the
// locale itself writes its own form ("06:57 PM" beside "6:57 PM").
test('no script but the kit writes times or dates itself', () => {
  const OWN_FORMAT = /\.toLocale(?:Time|Date)?String\(|\bhour\s*:|new Intl\.DateTimeFormat/;
  const found = [];
  for (const file of scripts()) {
    const rel = path.relative(uiSrc, file).split(path.sep).join('/');
    if (rel === 'kit/format.js') continue;
    readFileSync(file, 'utf8').split('\n').forEach((line, i) => {
      if (!/^\s*\/\//.test(line) && OWN_FORMAT.test(line)) found.push(`${rel}:${i + 1}: ${line.trim()}`);
    });
  }
  assert.deepEqual(found, []);
});

test('a path that is not valid text is shown without the NUL and bytes the core adds to it', () => {
  const cases = [
    ['/j/a\uFFFD.dwg\u00002F6A2F61FF2E647767', '/j/a\uFFFD.dwg'],
    ['/j/a\uFFFD.dwg', '/j/a\uFFFD.dwg'],
    ['', ''],
    [undefined, ''],
  ];
  for (const [path, shown] of cases) assert.equal(shownPath(path), shown);
});
