// Sentences about counts that more than one view writes, and the one form of a time of day.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { execFileSync } from 'node:child_process';
import { pathToFileURL } from 'node:url';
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

// Counts are grouped as the core groups them in its own sentences ("Renamed 6,000 of 12,400
// files, then stopped."), whatever the locale: WebKitGTK under the C locale formats with
// en-US-POSIX, which groups nothing, and a German or French desktop groups otherwise. Each
// locale runs in a node of its own, since the page's formats are made once per process.
test('counts are grouped with a comma every three digits in every locale, as the core writes them', () => {
  const format = path.join(uiSrc, 'kit', 'format.js');
  const cases = [
    [6000, '6,000'], [1813, '1,813'], [999, '999'], [0, '0'], [1234567, '1,234,567'],
    [-12400, '-12,400'], ['2500', '2,500'], [undefined, '0'], [1234.5678, '1,234.568'],
  ];
  const script = `import(${JSON.stringify(pathToFileURL(format).href)}).then((m) => process.stdout.write(JSON.stringify(${JSON.stringify(cases.map(([n]) => n ?? null))}.map((n) => m.groupDigits(n ?? undefined)))))`;
  for (const locale of ['C', 'de_DE.UTF-8', 'fr_FR.UTF-8', 'en_US.UTF-8']) {
    const out = execFileSync(process.execPath, ['--input-type=module', '-e', script], { env: { ...process.env, LC_ALL: locale, LANG: locale, LANGUAGE: '' } });
    assert.deepEqual(JSON.parse(String(out)), cases.map(([, want]) => want), locale);
  }
  // The process's own default format would have said otherwise in some of them.
  const german = execFileSync(process.execPath, ['-e', 'process.stdout.write(new Intl.NumberFormat().format(6000))'], { env: { ...process.env, LC_ALL: 'de_DE.UTF-8', LANG: 'de_DE.UTF-8' } });
  assert.notEqual(String(german), '6,000', 'this node groups by its locale, so the case above proves something');
});
