// Every view is built to the one template: its state lives in one object named `state`
// (state.js), never in module-level variables; build.js hands back the nodes it builds from
// `build(on)` (and any nodes made elsewhere that it places), never an exported `ui` filled in
// place; and a view with a tab in the rail has its section in index.html.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync, existsSync } from 'node:fs';
import path from 'node:path';
import { uiSrc, scripts } from './page_scripts.mjs';

// The audit keeps its markup in index.html, the first paint of the page; it has no build.js,
// and its section holds that markup.
const MARKUP_IN_PAGE = new Set(['audit']);

const MODULE_LET = /^(?:export\s+)?(?:let|var)\s/;
const OWN_BUILD_SHAPE = /^export\s+(?:const\s+ui\b|(?:async\s+)?function\s+buildView\b)/;
const STATE_RENAMED = /\bstate\s+as\s+\w+/;

function faultsIn(text) {
  const found = [];
  text.split('\n').forEach((line, i) => {
    if (MODULE_LET.test(line)) found.push({ line: i + 1, what: 'module-level variable', text: line.trim() });
    if (OWN_BUILD_SHAPE.test(line)) found.push({ line: i + 1, what: 'own build shape', text: line.trim() });
    if (STATE_RENAMED.test(line)) found.push({ line: i + 1, what: 'state under another name', text: line.trim() });
  });
  return found;
}

const views = readdirSync(path.join(uiSrc, 'views'), { withFileTypes: true }).filter((e) => e.isDirectory()).map((e) => e.name);
const rel = (file) => path.relative(uiSrc, file).split(path.sep).join('/');

// Each view's key, whether it has a rail entry, and its folder, read from its registerView call.
function registrations() {
  return views.map((name) => {
    const text = readFileSync(path.join(uiSrc, 'views', name, 'index.js'), 'utf8');
    const call = text.match(/registerView\(\s*'([\w-]+)'([\s\S]*?)\);\s*$/m);
    assert.ok(call, `views/${name}/index.js registers its view`);
    return { name, key: call[1], rail: /\{\s*label:/.test(call[2]) };
  });
}

// The ids of the <section> elements of a page's markup.
const sectionIds = (html) => [...html.matchAll(/<section\b[^>]*\bid="([^"]+)"/g)].map((m) => m[1]);

test('the scan catches module-level variables and the other build shape, and nothing else', () => {
  const cases = [
    ['let results = null;', ['module-level variable']],
    ['export let current = 0;', ['module-level variable']],
    ['var timer;', ['module-level variable']],
    ['export const ui = {};', ['own build shape']],
    ['export function buildView(body, bars, on) {', ['own build shape']],
    ['  let ticket = 0;', []],
    ['const nodes = new WeakMap();', []],
    ['export const state = { ui: null };', []],
    ['export function build(on) {', []],
    ['// let nothing here', []],
    ["import { state as view } from './state.js';", ['state under another name']],
    ["import { state, watching } from './state.js';", []],
  ];
  for (const [line, want] of cases) assert.deepEqual(faultsIn(line).map((f) => f.what), want, line);
});

test('no view keeps module-level variables or builds in another shape', () => {
  const found = [];
  for (const name of views) {
    for (const file of scripts(path.join(uiSrc, 'views', name))) {
      for (const f of faultsIn(readFileSync(file, 'utf8'))) found.push(`${rel(file)}:${f.line}: ${f.what}: ${f.text}`);
    }
  }
  assert.deepEqual(found, []);
});

test('every view keeps its one state object, named state, and builds through build(on)', () => {
  const found = [];
  for (const name of views) {
    const dir = path.join(uiSrc, 'views', name);
    const state = path.join(dir, 'state.js');
    const build = path.join(dir, 'build.js');
    if (!existsSync(state) || !/^export const state = /m.test(readFileSync(state, 'utf8'))) found.push(`views/${name}: no state object named state in state.js`);
    if (MARKUP_IN_PAGE.has(name)) {
      if (existsSync(build)) found.push(`views/${name}: builds its markup though index.html holds it`);
    } else if (!existsSync(build) || !/^export function build\((?:on\b[^)]*)?\)/m.test(readFileSync(build, 'utf8'))) found.push(`views/${name}: no build(on) in build.js`);
  }
  assert.deepEqual(found, []);
});

test('a view with a tab in the rail has its section in index.html', () => {
  const html = readFileSync(path.join(uiSrc, '..', 'index.html'), 'utf8');
  const sections = sectionIds(html);
  const missing = registrations().filter((r) => r.rail && !sections.includes(`view-${r.key}`)).map((r) => `${r.key} (views/${r.name})`);
  assert.deepEqual(missing, []);
  for (const name of MARKUP_IN_PAGE) {
    const key = registrations().find((r) => r.name === name).key;
    assert.match(html, new RegExp(`<section\\b[^>]*\\bid="view-${key}"[^>]*>\\s*<div class="empty-card"`), `${name}'s markup stands in its section`);
    // Its empty face is the kit's markup, written out: the card, icon, title and sub-line by
    // the same ids, then the actions with "Learn more →" last.
    const id = `${name}-empty`;
    const face = [`<div class="empty-card" id="${id}">`, `<div class="empty-icon" id="${id}-icon"`, `<h2 class="empty-title" id="${id}-title">`,
      `<p class="empty-sub" id="${id}-sub">`, '<div class="empty-actions">', 'class="learn-more"'];
    const at = face.map((part) => html.indexOf(part));
    assert.ok(at.every((i, k) => i >= 0 && (k === 0 || i > at[k - 1])), `${name}'s empty face: ${face.filter((_, k) => at[k] < 0).join(', ')}`);
  }
  // The check itself: a page whose markup lacks one of the sections is caught.
  const without = sectionIds('<section class="view" id="view-audit"></section><section id="view-watch"></section>');
  assert.deepEqual(registrations().filter((r) => r.rail && !without.includes(`view-${r.key}`)).map((r) => r.key).includes('history'), true);
});
