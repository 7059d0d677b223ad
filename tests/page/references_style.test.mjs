// The References view builds its rows, head, legend and dialogs from classes the style sheet
// must define: a class without a rule paints as run-together text ("grid.dwgin this folder…").
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { uiSrc } from './page_scripts.mjs';

const css = readFileSync(path.join(uiSrc, '..', 'styles.css'), 'utf8');
const view = readFileSync(path.join(uiSrc, 'views', 'references', 'index.js'), 'utf8');

// The class names the sheet's selectors mention: the text before each opening brace.
function sheetClasses(sheet) {
  const text = sheet.replace(/\/\*[\s\S]*?\*\//g, '');
  const selectors = [...text.matchAll(/([^{};]*)\{/g)].map((m) => m[1]).join(' ');
  return new Set([...selectors.matchAll(/\.(-?[A-Za-z_][\w-]*)/g)].map((m) => m[1]));
}

// The class names a script gives through `className: …` or `className = …`, including each
// word a template or a conditional may choose (`xr-tag ${present ? 'ok' : 'missing'}`).
function scriptClasses(source) {
  const found = new Set();
  for (const m of source.matchAll(/className\s*[:=]\s*((?:`[^`]*`|'[^']*'|[^,;}`'\n])+)/g)) {
    const expr = m[1].replace(/`([^`]*)`/g, (_, body) => `'${body.replace(/\$\{([^}]*)\}/g,
      (__, inner) => ` ${[...inner.matchAll(/'([^']*)'/g)].map((q) => q[1]).join(' ')} `)}'`);
    for (const q of expr.matchAll(/'([^']*)'/g)) for (const word of q[1].split(/\s+/)) if (word) found.add(word);
  }
  return found;
}

test('the class reader sees static, template and conditional class names', () => {
  const got = scriptClasses(`el('span', { className: 'a b' }); el('i', { className: \`c \${x ? 'd' : 'e'}\` });
    el('b', { className: x ? '' : 'f' }); node.className = \`g \${y || ''}\`;`);
  assert.deepEqual([...got].sort(), ['a', 'b', 'c', 'd', 'e', 'f', 'g']);
  assert.deepEqual([...sheetClasses('/* .no */ .a, .b:hover > .c { color: red; }\n@media x { .d { top: 0.5px; } }')].sort(),
    ['a', 'b', 'c', 'd']);
});

test('every class the References view creates has a rule in the style sheet', () => {
  const used = scriptClasses(view);
  for (const expected of ['xr-row', 'xr-row-head', 'xr-tag', 'xr-dot', 'ok', 'missing', 'xr-missing-name', 'segmented', 'seg']) {
    assert.ok(used.has(expected), `the reader finds ${expected} in the view`);
  }
  const defined = sheetClasses(css);
  assert.deepEqual([...used].filter((c) => !defined.has(c)).sort(), []);
});

test('the pressed button of a segmented control has a look of its own', () => {
  // The view and the repath dialog mark the chosen button with aria-pressed, not with a class.
  assert.match(view, /setAttribute\('aria-pressed'/);
  assert.match(css.replace(/\/\*[\s\S]*?\*\//g, ''), /\.seg\[aria-pressed="true"\]\s*[,{]/);
});
