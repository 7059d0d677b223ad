// The views take their list keys and row flash from the kit (kit/roving_list.js,
// kit/virtual_list.js, kit/flash.js), so ↑ ↓ Home End and the jump flash mean the same in
// every list of the page. A view that handles those keys or flashes rows itself fails here.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { uiSrc, scripts } from './page_scripts.mjs';

// Views that still keep their own copies, until they are moved onto the kit. Empty it as
// they are converted; never add to it.
const NOT_YET_CONVERTED = new Set([]);

// Keys that move a field up or down in the editor's field list: a reorder, not focus
// movement along a list.
const OTHER_MEANING = new Set(['views/editor/row_order.js']);

const LIST_KEY = /['"](?:ArrowUp|ArrowDown|Home|End)['"]|[{,]\s*(?:ArrowUp|ArrowDown|Home|End)\s*:/;
const ROW_FLASH = /-flash['"]|void\s+[\w.]+\.offsetWidth/;

function faultsIn(text) {
  const found = [];
  text.split('\n').forEach((line, i) => {
    if (/^\s*\/\//.test(line)) return;
    if (LIST_KEY.test(line)) found.push({ line: i + 1, what: 'list keys', text: line.trim() });
    if (ROW_FLASH.test(line)) found.push({ line: i + 1, what: 'row flash', text: line.trim() });
  });
  return found;
}

test('the scan catches own list keys and own row flashes, and nothing else', () => {
  const cases = [
    ["if (event.key === 'ArrowDown') next = 1;", ['list keys']],
    ['const to = { ArrowDown: i + 1, ArrowUp: i - 1, Home: 0, End: n - 1 }[event.key];', ['list keys']],
    ["else if (event.key === \"End\") next = last;", ['list keys']],
    ["row.classList.add('hist-row-flash');", ['row flash']],
    ['void row.offsetWidth;', ['row flash']],
    ["keyshortcuts: 'ArrowUp ArrowDown Enter',", []],
    ['// ArrowDown moves to the next row', []],
    ["flashRow(row);", []],
    ["if (event.key === 'Enter') open(row);", []],
  ];
  for (const [line, want] of cases) assert.deepEqual(faultsIn(line).map((f) => f.what), want, line);
});

test('no view handles list keys or flashes rows itself', () => {
  const found = [];
  for (const file of scripts(path.join(uiSrc, 'views'))) {
    const rel = path.relative(uiSrc, file).split(path.sep).join('/');
    const view = rel.split('/').slice(0, 2).join('/');
    if (NOT_YET_CONVERTED.has(view) || OTHER_MEANING.has(rel)) continue;
    for (const f of faultsIn(readFileSync(file, 'utf8'))) found.push(`${rel}:${f.line}: ${f.what}: ${f.text}`);
  }
  assert.deepEqual(found, []);
});

test('the frame moves focus along its menus through the kit too', () => {
  const found = [];
  for (const file of scripts(path.join(uiSrc, 'frame'))) {
    const rel = path.relative(uiSrc, file).split(path.sep).join('/');
    for (const f of faultsIn(readFileSync(file, 'utf8'))) found.push(`${rel}:${f.line}: ${f.what}: ${f.text}`);
  }
  assert.deepEqual(found, []);
});

test('the list of views not yet converted names only views that still need it', () => {
  const stale = [];
  for (const view of NOT_YET_CONVERTED) {
    const files = scripts(path.join(uiSrc, view));
    if (!files.some((file) => faultsIn(readFileSync(file, 'utf8')).length > 0)) stale.push(view);
  }
  assert.deepEqual(stale, [], 'a converted view leaves the list');
});
