// The page asks the engine's compositor for no filter it must run over a layer's backdrop or
// its content. On a machine without a GPU, WebKitGTK composites through Mesa's software
// renderer, which compiles each shader on first use and runs a blur pass by pass on the
// processor: the dialogs' blurred backdrop (`backdrop-filter: blur(3px)`) doubled the
// compositor's work as the window opened with the welcome on it (2.1 to 2.4 s of processor
// time against 1.0 s without it, the shader cache empty), and 0.3 to 0.5 s when a dialog
// first opened in a window whose cache was warm. Every frame the page asked for meanwhile
// waited, a scan's first rows included (0.6 to 1.1 s between the rows built and their frame,
// 0.1 to 0.2 s without the blur). The scrim alone darkens the page behind a dialog.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { sheetPath, withoutComments } from './style_classes.mjs';
import { uiSrc, scripts } from './page_scripts.mjs';

// A filter the compositor runs over what lies behind or inside a layer: a backdrop filter of
// any kind, or a blur or drop shadow given as a filter.
const COMPOSITED_FILTER = /(?:^|[\s;{"'`])((?:-webkit-)?(?:backdrop-filter\s*:\s*(?!\s|none\b)[^;"'`}]+|filter\s*:\s*[^;"'`}]*\b(?:blur|drop-shadow)\s*\())/g;

function found(text) {
  return [...withoutComments(text).matchAll(COMPOSITED_FILTER)].map((m) => m[1].trim());
}

test('a composited filter is found in a rule, an inline style and a script, and "none" is not', () => {
  const cases = [
    ['.overlay { background: #000; backdrop-filter: blur(3px); }', ['backdrop-filter: blur(3px)']],
    ['.overlay{-webkit-backdrop-filter:saturate(2)}', ['-webkit-backdrop-filter:saturate(2)']],
    ['.card { filter: drop-shadow(0 1px 2px #000); }', ['filter: drop-shadow(']],
    ["node.style.cssText = 'filter: blur(2px)';", ['filter: blur(']],
    ['.overlay { backdrop-filter: none; }', []],
    ['.icon { filter: grayscale(1); }', []],
    ['#type-filter { width: 10px; } /* backdrop-filter: blur(3px) */', []],
  ];
  for (const [text, want] of cases) assert.deepEqual(found(text), want, text);
});

test('neither the style sheet, the page nor its scripts ask for a composited filter', () => {
  const sources = [
    ['styles.css', readFileSync(sheetPath, 'utf8')],
    ['index.html', readFileSync(path.join(uiSrc, '..', 'index.html'), 'utf8')],
    ...scripts().map((file) => [path.relative(uiSrc, file), readFileSync(file, 'utf8')]),
  ];
  const hits = sources.flatMap(([name, text]) => found(text).map((hit) => `${name}: ${hit}`));
  assert.deepEqual(hits, []);
});
