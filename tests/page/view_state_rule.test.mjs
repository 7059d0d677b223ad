// A view keeps what it painted in its state and paints from there: it never reads a text it
// wrote back from the page (the empty face's title read back on the next show would carry
// whatever else wrote it meanwhile, and a view's build no longer hands the title out).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { uiSrc, scripts } from './page_scripts.mjs';

// A node's text taken as a value ("x.textContent || fallback"), or the face's title node.
const READ_BACK = [/\.textContent\s*(\|\||\?\?)/, /\bemptyTitle\b/];

function readsBack(text) {
  return text.split('\n').flatMap((line, i) => (READ_BACK.some((re) => re.test(line)) ? [`${i + 1}: ${line.trim()}`] : []));
}

test('the rule finds a title read back and leaves a text written', () => {
  const cases = [
    ["if (state.ui.results.hidden) showEmpty(state.ui.emptyTitle.textContent || RO_EMPTY_TITLE);", 1],
    ['showEmpty(state.faceTitle || RO_EMPTY_TITLE);', 0],
    ["const label = button.textContent ?? '';", 1],
    ["setText(ui.count, 'Scanned');", 0],
  ];
  for (const [line, n] of cases) assert.equal(readsBack(line).length, n, line);
});

test('no view reads a text it painted back from the page', () => {
  const found = [];
  for (const file of scripts(path.join(uiSrc, 'views'))) {
    for (const hit of readsBack(readFileSync(file, 'utf8'))) found.push(`${path.relative(uiSrc, file)}:${hit}`);
  }
  assert.deepEqual(found, []);
});
