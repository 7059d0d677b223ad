// Every view is built to the one template: its state lives in one object named `state`
// (state.js), never in module-level variables, and nothing runs while its modules load (its
// batch flow, bars and listeners are made in `start`, so a throw there stops that view alone); build.js hands back the nodes it builds from
// `build(on)` (and any nodes made elsewhere that it places), never an exported `ui` filled in
// place, and nothing else in the view looks a node up by id; and a view with a tab in the rail
// has its section in index.html.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, readdirSync, existsSync } from 'node:fs';
import path from 'node:path';
import { uiSrc, scripts } from './page_scripts.mjs';

// The audit keeps its markup in index.html, the first paint of the page: its section holds
// that markup, and its build(on) takes the nodes from there instead of making them.
const MARKUP_IN_PAGE = new Set(['audit']);

const MODULE_LET = /^(?:export\s+)?(?:let|var)\s/;
const OWN_BUILD_SHAPE = /^export\s+(?:const\s+ui\b|(?:async\s+)?function\s+buildView\b)/;
const STATE_RENAMED = /\bstate\s+as\s+\w+/;

// Callees that may run while a module loads: the language's own data builders. Anything
// else called at the top level of a view's module (a batch flow, a result bar, a lookup of
// the page) runs before the view starts, where a throw stops every view after it.
const PURE_CALLEES = new Set(['Object', 'Array', 'Symbol', 'String', 'Number', 'Math', 'JSON']);
const NOT_CALLEES = new Set(['if', 'for', 'while', 'switch', 'catch', 'function', 'return', 'typeof', 'super', 'import']);

// The calls made at the top level of a module (not inside a function, nor inside the braces,
// brackets or parentheses of a statement): [{ line, callee }]. Strings, template literals,
// comments and regular expressions are read past, not into. A function's own text (after
// `function`, `class` or `=>` at the top) is skipped to its statement's end.
export function topLevelCalls(text, { allow = [] } = {}) {
  const calls = [];
  let depth = 0;
  let inFunction = false;   // skipping a function's text until its statement ends
  let line = 1;
  let prev = '';            // the last significant character at any depth
  let i = 0;
  const word = (at) => /[\w$]/.test(text[at] ?? '');
  while (i < text.length) {
    const c = text[i];
    if (c === '\n') { line += 1; i += 1; continue; }
    if (/\s/.test(c)) { i += 1; continue; }
    if (c === '/' && text[i + 1] === '/') { while (i < text.length && text[i] !== '\n') i += 1; continue; }
    if (c === '/' && text[i + 1] === '*') {
      const end = text.indexOf('*/', i + 2);
      for (const ch of text.slice(i, end + 2)) if (ch === '\n') line += 1;
      i = end + 2;
      continue;
    }
    if (c === "'" || c === '"' || c === '`' || (c === '/' && (prev === '' || '(,=:[!&|?{};+-*%<>~^'.includes(prev)))) {
      i = skipLiteral(text, i, (n) => { line += n; });
      prev = 'a';
      continue;
    }
    if ('([{'.includes(c)) {
      if (c === '(' && depth === 0 && !inFunction) {
        // A call: a name (or a.b.name) just before, not a keyword, not `new`, not a declaration.
        let j = i - 1;
        while (j >= 0 && /[ \t]/.test(text[j])) j -= 1;
        let k = j;
        while (k >= 0 && (word(k) || text[k] === '.')) k -= 1;
        const callee = text.slice(k + 1, j + 1);
        let b = k;
        while (b >= 0 && /\s/.test(text[b])) b -= 1;
        let w = b;
        while (w >= 0 && word(w)) w -= 1;
        const before = text.slice(w + 1, b + 1);
        const root = callee.split('.')[0];
        if (/^[A-Za-z_$]/.test(callee) && !NOT_CALLEES.has(callee) && before !== 'new' && before !== 'function'
          && !PURE_CALLEES.has(root) && !allow.includes(callee)) calls.push({ line, callee });
      }
      depth += 1;
    } else if (')]}'.includes(c)) {
      depth -= 1;
      if (depth === 0 && c === '}' && inFunction) {
        // A declaration's body ends its statement when nothing follows on the line.
        const rest = text.slice(i + 1).match(/^[^\n]*/)[0].trim();
        if (rest === '' || rest.startsWith('//')) inFunction = false;
      }
    } else if (depth === 0) {
      if (c === ';') inFunction = false;
      else if (c === '=' && text[i + 1] === '>') inFunction = true;
      else if (word(i) && !word(i - 1)) {
        const name = text.slice(i).match(/^[\w$]+/)[0];
        if (name === 'function' || name === 'class') inFunction = true;
        i += name.length;
        prev = 'a';
        continue;
      }
    }
    prev = c;
    i += 1;
  }
  return calls;
}

// The index past the string, template literal or regular expression that starts at `i`;
// `lines(n)` hears of the line ends inside it.
function skipLiteral(text, i, lines) {
  const quote = text[i];
  let j = i + 1;
  let inClass = false;
  while (j < text.length) {
    const ch = text[j];
    if (ch === '\\') { j += 2; continue; }
    if (ch === '\n') lines(1);
    if (quote === '`' && ch === '$' && text[j + 1] === '{') {
      // A placeholder: skip to its closing brace, literals inside it included.
      let d = 1;
      j += 2;
      while (j < text.length && d > 0) {
        const x = text[j];
        if (x === "'" || x === '"' || x === '`') { j = skipLiteral(text, j, lines); continue; }
        if (x === '\n') lines(1);
        if (x === '{') d += 1;
        else if (x === '}') d -= 1;
        j += 1;
      }
      continue;
    }
    if (quote === '/') {
      if (ch === '[') inClass = true;
      else if (ch === ']') inClass = false;
      else if (ch === '/' && !inClass) {
        j += 1;
        while (j < text.length && /[a-z]/.test(text[j])) j += 1;
        return j;
      }
    } else if (ch === quote) return j + 1;
    j += 1;
  }
  return j;
}

function faultsIn(text, { allow = [] } = {}) {
  const found = [];
  text.split('\n').forEach((line, i) => {
    if (MODULE_LET.test(line)) found.push({ line: i + 1, what: 'module-level variable', text: line.trim() });
    if (OWN_BUILD_SHAPE.test(line)) found.push({ line: i + 1, what: 'own build shape', text: line.trim() });
    if (STATE_RENAMED.test(line)) found.push({ line: i + 1, what: 'state under another name', text: line.trim() });
  });
  for (const call of topLevelCalls(text, { allow })) found.push({ line: call.line, what: 'call at load', text: `${call.callee}(…)` });
  return found.sort((a, b) => a.line - b.line);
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
    ["export const result = resultBar({ bar: 'x' });", ['call at load']],
    ['const flow = createBatchFlow({\n  kind: \'archive\',\n  onApplied: (o) => say(o),\n});', ['call at load']],
    ["document.addEventListener('keydown', go);", ['call at load']],
    ['export const NOTES = Object.fromEntries(PAIRS.map((p) => p));', []],
    ['const seen = new Set(names());', []],
    ['export function start() {\n  state.flow = createBatchFlow(spec());\n}\nconst LIMIT = 3;', []],
    ['const go = (x) => render(x);', []],
    ["const TEXT = `a (b) ${c(d)} e`; // f(g)\nconst RE = /h\\(i/;", []],
    ["export const state = { gates: { scan: requestGate() } };", []],
  ];
  for (const [line, want] of cases) assert.deepEqual(faultsIn(line).map((f) => f.what), want, line);
});

test('no view keeps module-level variables, calls anything while it loads, or builds in another shape', () => {
  const found = [];
  for (const name of views) {
    for (const file of scripts(path.join(uiSrc, 'views', name))) {
      // index.js registers its view when it loads: the one call a view makes then.
      const allow = path.basename(file) === 'index.js' ? ['registerView'] : [];
      for (const f of faultsIn(readFileSync(file, 'utf8'), { allow })) found.push(`${rel(file)}:${f.line}: ${f.what}: ${f.text}`);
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
    if (!existsSync(build) || !/^export function build\((?:on\b[^)]*)?\)/m.test(readFileSync(build, 'utf8'))) found.push(`views/${name}: no build(on) in build.js`);
    else if (MARKUP_IN_PAGE.has(name) && /\bel\(/.test(readFileSync(build, 'utf8'))) found.push(`views/${name}: builds its markup though index.html holds it`);
  }
  assert.deepEqual(found, []);
});

// A node looked up by id: the view's nodes are taken once, by build.js, into state.ui.
const ID_LOOKUP = /(?<![\w.])\$\(|\bgetElementById\(|\bquerySelector(?:All)?\(\s*['"`]#/;

test('the id scan catches look-ups by id, and not look-ups inside a node', () => {
  const cases = [
    ["show($('audit-results'), false);", true],
    ["const list = document.getElementById('list');", true],
    ["document.querySelector('#config-step-2 .std-head')", true],
    ["row.querySelector('.rs-fname').focus();", false],
    ['show(state.ui.results, false);', false],
    ["const price = `$(${n})`;", false],
  ];
  for (const [line, want] of cases) assert.equal(ID_LOOKUP.test(line.replace(/`[^`]*`/g, '``')), want, line);
});

test('only a view\'s build.js looks its nodes up by id', () => {
  const found = [];
  for (const name of views) {
    for (const file of scripts(path.join(uiSrc, 'views', name))) {
      if (path.basename(file) === 'build.js') continue;
      readFileSync(file, 'utf8').split('\n').forEach((line, i) => {
        if (/^\s*\/\//.test(line)) return;
        if (ID_LOOKUP.test(line.replace(/`[^`]*`/g, '``'))) found.push(`${rel(file)}:${i + 1}: ${line.trim()}`);
      });
    }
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
