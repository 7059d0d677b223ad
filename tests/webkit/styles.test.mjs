// Every declaration and selector of the page's style sheet as WebKitGTK reads it: a property
// or value this engine lacks is dropped without a word, so what Chromium shows would differ
// unseen (WebKitGTK 2.50 lacks the unprefixed `user-select`, for one).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { openProgram, repoRoot } from './driver.mjs';

// Declarations this engine may drop with nothing lost: Firefox's own font smoothing, and
// `overflow-anchor` (WebKit has no scroll anchoring, so there is nothing to turn off).
const IGNORED = new Set(['-moz-osx-font-smoothing', 'overflow-anchor']);

function readSheet() {
  const css = readFileSync(path.join(repoRoot, 'ui', 'styles.css'), 'utf8')
    .replace(/\/\*[\s\S]*?\*\//g, '')
    .replace(/@font-face\s*\{[^}]*\}/g, '')          // descriptors, not properties
    .replace(/@keyframes[^{]*\{(?:[^{}]*\{[^}]*\})*[^}]*\}/g, '');
  // Per rule: an unprefixed property this engine drops is fine beside its -webkit- twin.
  const declarations = [];
  for (const [, body] of css.matchAll(/\{([^{}]*)\}/g)) {
    const rule = [...body.matchAll(/(?:^|;)\s*([a-z-]+)\s*:\s*([^;]+)/g)].map((m) => [m[1], m[2].replace(/!important\s*$/, '').trim()]);
    for (const [property, value] of rule) {
      if (property.startsWith('--') || IGNORED.has(property)) continue;
      const twin = rule.some(([p, v]) => p === `-webkit-${property}` && v === value);
      declarations.push([twin ? `-webkit-${property}` : property, value]);
    }
  }
  const selectors = [...css.matchAll(/([^{};]+)\{/g)].map((m) => m[1].trim())
    .filter((s) => !s.startsWith('@')).flatMap((s) => s.split(',').map((one) => one.trim()));
  return { declarations, selectors };
}

test('the style sheet holds nothing WebKitGTK drops', async () => {
  const { declarations, selectors } = readSheet();
  assert.ok(declarations.length > 500 && selectors.length > 300, 'the sheet was read');
  const app = await openProgram();
  try {
    const dropped = await app.exec((decls, sels) => {
      const out = [];
      for (const [property, value] of decls) if (!CSS.supports(property, value)) out.push(`${property}: ${value}`);
      for (const s of sels) {
        try { document.querySelector(s); } catch { out.push(`selector ${s}`); }
      }
      return [...new Set(out)];
    }, declarations, selectors);
    assert.deepEqual(dropped, []);
  } finally {
    await app.close();
  }
});
