// The style sheet keeps one section per view (opened by a `view: <name>` marker). A class a
// view sets without a rule paints as run-together text ("grid.dwgin this folder…"), and a
// view's rule left in another view's section is lost the day that view changes; colours come
// from the theme's tokens only, so the dark layer cannot miss one.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { sheetPath, sheetClasses, scriptClasses, viewSources, withoutComments } from './style_classes.mjs';
import { uiSrc } from './page_scripts.mjs';
import path from 'node:path';

const css = readFileSync(sheetPath, 'utf8');
const views = viewSources();

// Classes that only name an element for the view's scripts and the browser tests; they paint
// nothing of their own (the element takes its look from the other classes it carries).
const HOOKS = {
  audit: ['count', 'row-main', 'group-label', 'config-overlay', 'config-step'],
  duplicates: ['high', 'review', 'dup-dismiss', 'dup-long'],
  editor: ['sf-panel-head', 'rs-p-value',
    'rs-p-allowed', 'rs-p-digits', 'rs-p-style', 'rs-p-rdigits', 'rs-p-rdigits-wrap', 'rs-p-pattern',
    'rs-date-presets', 'rs-tfind', 'rs-arrow', 'rs-treplace', 'rs-tall', 'rs-tremove', 'rs-field-list',
    'rs-title-sep-wrap', 'rs-live-sep', 'rs-transform-list', 'rs-note-main', 'rs-note-empty', 'sf-tab-title',
    'sf-head', 'rs-test-clean', 'rs-test-verdict'],
  history: ['hist-scroll', 'hist-batch', 'hist-count', 'hist-undo', 'hist-preview-note', 'hist-preview-row', 'hist-arrow',
    'hist-undo-commit', 'hist-undo-cancel', 'hist-reveal', 'hist-copy', 'hist-show', 'hist-size'],
  references: ['xr-rp-view', 'xr-rp-arrow'],
  reorganise: ['icon-only', 'lo-overlay', 'lo-segments', 'ro-select-all', 'ro-branch', 'ro-root'],
  watch: ['watch-alert-count', 'name-bad'],
};

// The sheet cut at its section markers: the view sections by name, and everything else.
function sections(sheet) {
  const byView = new Map();
  let shared = '';
  const parts = sheet.split(/\/\* ==== (.*?) ==== \*\//);
  shared += parts[0];
  for (let i = 1; i < parts.length; i += 2) {
    const view = /^view: ([\w-]+)$/.exec(parts[i]);
    if (view) byView.set(view[1], (byView.get(view[1]) || '') + parts[i + 1]);
    else shared += parts[i + 1];
  }
  return { byView, shared };
}

// What a view sets: its scripts, and for the audit its static markup in index.html.
function viewClasses(name, source) {
  const found = scriptClasses(source);
  if (name === 'audit') {
    const html = readFileSync(path.join(uiSrc, '..', 'index.html'), 'utf8');
    const start = html.indexOf('id="view-audit"');
    const block = html.slice(start, html.indexOf('</section>', start));
    for (const m of block.matchAll(/class="([^"]*)"/g)) for (const c of m[1].split(/\s+/)) if (c) found.add(c);
  }
  return found;
}

test('the class reader sees static, template, conditional, classList and icon class names', () => {
  const got = scriptClasses(`el('span', { className: 'a b' }); el('i', { className: \`c \${x ? 'd' : 'e'}\` });
    el('b', { className: x ? '' : 'f' }); node.className = \`g \${y || ''}\`; n.classList.toggle('h', on);
    n.classList.add('i'); icon('warn', 'icon j'); el('p', { className: \`k k-\${kind}\` });
    el('p', { className: \`l\${on ? ' is-on' : ''}\` });`);
  assert.deepEqual([...got].sort(), ['a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'icon', 'is-on', 'j', 'k', 'l']);
  assert.deepEqual([...sheetClasses('/* .no */ .a, .b:hover > .c { color: red; }\n@media x { .d { top: 0.5px; } }')].sort(),
    ['a', 'b', 'c', 'd']);
  const { byView, shared } = sections('.s {}\n/* ==== view: one ==== */\n.o {}\n/* ==== frame ==== */\n.f {}');
  assert.deepEqual([...byView.keys()], ['one']);
  assert.match(shared, /\.s[\s\S]*\.f/);
  assert.doesNotMatch(shared, /\.o/);
});

test('the sheet has one section for every view and none for a view that is gone', () => {
  const { byView } = sections(css);
  assert.deepEqual([...byView.keys()].sort(), [...views.keys()].sort());
  const markers = [...css.matchAll(/\/\* ==== view: ([\w-]+) ==== \*\//g)].map((m) => m[1]);
  assert.equal(new Set(markers).size, markers.length, 'each view has one section, not several');
});

test('every class a view sets has a rule in its own section or a shared one', () => {
  const { byView, shared } = sections(css);
  const sharedDefined = sheetClasses(shared);
  const seen = new Map();
  for (const [name, source] of views) {
    const own = sheetClasses(byView.get(name) || '');
    const used = viewClasses(name, source);
    const hooks = new Set(HOOKS[name] || []);
    for (const c of used) seen.set(c, (seen.get(c) || new Set()).add(name));
    const missing = [...used].filter((c) => !own.has(c) && !sharedDefined.has(c) && !hooks.has(c)).sort();
    assert.deepEqual(missing, [], `${name}: classes without a rule in its section or a shared one`);
    const stale = [...hooks].filter((c) => !used.has(c) || own.has(c) || sharedDefined.has(c)).sort();
    assert.deepEqual(stale, [], `${name}: hook names that are gone or have a rule now`);
  }
  // A view's section styles that view alone: a class another view sets belongs in a shared
  // section. State words (`is-blocked`) only ever appear beside a class of the view's own.
  for (const [name, section] of byView) {
    const strays = [...sheetClasses(section)].filter((c) => !sharedDefined.has(c) && !c.startsWith('is-')
      && [...(seen.get(c) || [])].some((v) => v !== name)).sort();
    assert.deepEqual(strays, [], `${name}'s section styles classes other views set`);
  }
});

test('colours come from the theme tokens only', () => {
  const text = withoutComments(css)
    .replace(/:root\s*\{[^}]*\}/, '')
    .replace(/\[data-theme="dark"\]\s*\{[^}]*\}/, '');
  const literals = [...text.matchAll(/#[0-9a-fA-F]{3,8}\b|\b(?:rgba?|hsla?)\(\s*[\d.]/g)].map((m) => m[0]);
  assert.deepEqual(literals, []);
  // Every token a rule reads is defined in the light theme (the dark layer only re-points).
  const rootTokens = new Set([...(/:root\s*\{([^}]*)\}/.exec(css)[1]).matchAll(/(--[\w-]+)\s*:/g)].map((m) => m[1]));
  const darkTokens = new Set([...(/\[data-theme="dark"\]\s*\{([^}]*)\}/.exec(css)[1]).matchAll(/(--[\w-]+)\s*:/g)].map((m) => m[1]));
  const lightRules = text.split('\n').filter((line) => !line.includes('[data-theme="dark"]')).join('\n');
  const unset = [...new Set([...lightRules.matchAll(/var\((--[\w-]+)\)/g)].map((m) => m[1]))]
    .filter((t) => !rootTokens.has(t) && !t.startsWith('--rs-')).sort();
  assert.deepEqual(unset, [], 'tokens read outside the dark layer but defined only there (or nowhere)');
  const darkRead = [...new Set([...text.matchAll(/var\((--[\w-]+)\)/g)].map((m) => m[1]))]
    .filter((t) => !rootTokens.has(t) && !darkTokens.has(t) && !t.startsWith('--rs-'));
  assert.deepEqual(darkRead, [], 'tokens read but never defined');
});

test('the pressed button of a segmented control has a look of its own', () => {
  // The References view and the repath dialog mark the chosen button with aria-pressed, not a class.
  assert.match(views.get('references'), /setAttribute\('aria-pressed'/);
  assert.match(withoutComments(css), /\.seg\[aria-pressed="true"\]\s*[,{]/);
});
