// The views take their list keys and row flash from the kit (kit/roving_list.js,
// kit/virtual_list.js, kit/flash.js), so ↑ ↓ Home End and the jump flash mean the same in
// every list of the page. A view that handles those keys or flashes rows itself fails here.
// So does one that checks a reply's ticket itself (kit/requests.js `ask` drops a stale reply)
// or writes its own empty face (kit/empty_face.js builds the one markup) or paints it by hand
// (the face's show and hide paint its title, line and the one done look).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { uiSrc, scripts } from './page_scripts.mjs';

// What each view's lists, requests and empty face take from the kit: a view that dropped its
// list keys, row flash, stale-reply check or empty face altogether would pass the scan below,
// so each must also import these.
const KIT_USED = {
  'views/audit': ['kit/virtual_list.js', 'kit/requests.js', 'kit/empty_face.js'],
  'views/duplicates': ['kit/virtual_list.js', 'kit/requests.js', 'kit/empty_face.js'],
  'views/editor': ['kit/requests.js'],
  'views/history': ['kit/roving_list.js', 'kit/flash.js', 'kit/virtual_list.js', 'kit/requests.js'],
  'views/references': ['kit/roving_list.js', 'kit/requests.js', 'kit/empty_face.js'],
  'views/reorganise': ['kit/requests.js', 'kit/empty_face.js'],
  'views/watch': ['kit/roving_list.js', 'kit/empty_face.js'],
  frame: ['kit/roving_list.js'],
};

// Keys that move a field up or down in the editor's field list: a reorder, not focus
// movement along a list.
const OTHER_MEANING = new Set(['views/editor/row_order.js']);

const LIST_KEY = /['"](?:ArrowUp|ArrowDown|Home|End)['"]|[{,]\s*(?:ArrowUp|ArrowDown|Home|End)\s*:/;
const ROW_FLASH = /-flash['"]|void\s+[\w.]+\.offsetWidth/;
const STALE_CHECK = /\.isCurrent\s*\(/;
const EMPTY_FACE = /['"`](?:[^'"`]*\s)?empty-(?:card|face|icon|title|sub|actions)\b/;
const FACE_BY_HAND = /\.(?:empty|idle)(?:Sub|Icon)\b|setText\(\s*[\w.]*\b(?:empty|idle)Title\b|['"]is-(?:done|success)['"]/;

function faultsIn(text) {
  const found = [];
  text.split('\n').forEach((line, i) => {
    if (/^\s*\/\//.test(line)) return;
    if (LIST_KEY.test(line)) found.push({ line: i + 1, what: 'list keys', text: line.trim() });
    if (ROW_FLASH.test(line)) found.push({ line: i + 1, what: 'row flash', text: line.trim() });
    if (STALE_CHECK.test(line)) found.push({ line: i + 1, what: 'stale-reply check', text: line.trim() });
    if (EMPTY_FACE.test(line)) found.push({ line: i + 1, what: 'empty face', text: line.trim() });
    if (FACE_BY_HAND.test(line)) found.push({ line: i + 1, what: 'face painted by hand', text: line.trim() });
  });
  return found;
}

test('the scan catches own list keys, row flashes, stale-reply checks and empty faces, and nothing else', () => {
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
    ['if (!state.listGate.isCurrent(ticket)) return;', ['stale-reply check']],
    ['if (gates.plan.isCurrent (ticket)) paint();', ['stale-reply check']],
    ["ui.empty = el('div', { className: 'empty-card', id: 'dup-empty' },", ['empty face']],
    ["el('h3', { className: 'empty-title' }),", ['empty face']],
    ["el('div', { className: `empty-face ${look}` }),", ['empty face']],
    ["el('p', { className: 'muted empty-sub' }, text),", ['empty face']],
    ["setText($('audit-empty-title'), title);", []],
    ['setText(state.ui.emptyTitle, title);', ['face painted by hand']],
    ['ui.emptySub.replaceChildren(...sub);', ['face painted by hand']],
    ['state.ui.emptyIcon.classList.toggle(\'is-done\', tick);', ['face painted by hand']],
    ["ui.empty.classList.toggle('is-success', success);", ['face painted by hand']],
    ['setText(ui.idleSub, state.failure.text);', ['face painted by hand']],
    ['state.ui.emptyFace.show(title, sub, { done: tick });', []],
    ["import { emptySub } from './build.js';", []],
    ['if (focusLost()) focusHeading(state.ui.idleTitle);', []],
    ["el('p', { className: 'hist-empty', id: 'hist-empty' }),", []],
    ['const reply = await state.listGate.ask(() => invoke(\'list_batches\', {}));', []],
  ];
  for (const [line, want] of cases) assert.deepEqual(faultsIn(line).map((f) => f.what), want, line);
});

test('no view handles list keys, flashes rows, checks a reply\'s ticket or builds an empty face itself', () => {
  const found = [];
  const views = new Set();
  for (const file of scripts(path.join(uiSrc, 'views'))) {
    const rel = path.relative(uiSrc, file).split(path.sep).join('/');
    const view = rel.split('/').slice(0, 2).join('/');
    views.add(view);
    if (OTHER_MEANING.has(rel)) continue;
    for (const f of faultsIn(readFileSync(file, 'utf8'))) found.push(`${rel}:${f.line}: ${f.what}: ${f.text}`);
  }
  assert.deepEqual(found, []);
  for (const view of Object.keys(KIT_USED).filter((v) => v.startsWith('views/'))) assert.ok(views.has(view), `${view} was scanned`);
});

test('the frame moves focus along its menus through the kit too', () => {
  const found = [];
  for (const file of scripts(path.join(uiSrc, 'frame'))) {
    const rel = path.relative(uiSrc, file).split(path.sep).join('/');
    for (const f of faultsIn(readFileSync(file, 'utf8'))) found.push(`${rel}:${f.line}: ${f.what}: ${f.text}`);
  }
  assert.deepEqual(found, []);
});

test('each view takes its list keys, row flash, request gate and empty face from the kit', () => {
  const IMPORT = /^\s*import\b[^;]*?from\s+['"]([^'"]+)['"]/gm;
  const missing = [];
  for (const [folder, wanted] of Object.entries(KIT_USED)) {
    const taken = new Set();
    for (const file of scripts(path.join(uiSrc, folder))) {
      for (const [, from] of readFileSync(file, 'utf8').matchAll(IMPORT)) {
        taken.add(path.relative(uiSrc, path.resolve(path.dirname(file), from)).split(path.sep).join('/'));
      }
    }
    for (const module of wanted) if (!taken.has(module)) missing.push(`${folder} does not import ${module}`);
  }
  assert.deepEqual(missing, []);
});
