// The page puts data into the DOM as text only. Markup sinks anywhere in the page's
// scripts would undo that, so none may appear, in any module, now or later.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { uiSrc, scripts } from './page_scripts.mjs';

const SINKS = [/\.innerHTML\b/, /\.outerHTML\b/, /insertAdjacentHTML/, /document\.write/, /\bsrcdoc\b/,
  /createContextualFragment/, /\bnew Function\b/, /\beval\(/, /setAttribute\(\s*['"]on/i, /\.setHTMLUnsafe\b/];

test('no page script uses a markup sink', () => {
  const files = scripts(uiSrc);
  assert.ok(files.length > 5, 'the page scripts were found');
  const found = [];
  for (const file of files) {
    const lines = readFileSync(file, 'utf8').split('\n');
    lines.forEach((line, i) => {
      if (/^\s*\/\//.test(line)) return;
      for (const sink of SINKS) if (sink.test(line)) found.push(`${path.relative(uiSrc, file)}:${i + 1}: ${line.trim()}`);
    });
  }
  assert.deepEqual(found, []);
});

test('the page declares its content security policy', () => {
  const html = readFileSync(path.join(uiSrc, '..', 'index.html'), 'utf8');
  assert.match(html, /<meta http-equiv="Content-Security-Policy" content="default-src 'self'">/);
  assert.doesNotMatch(html, /<script(?![^>]*\bsrc=)[^>]*>/, 'no inline script');
  assert.doesNotMatch(html, /\sstyle=/, 'no inline style attribute');
  assert.doesNotMatch(html, /\son[a-z]+=/i, 'no inline event handler');
});
