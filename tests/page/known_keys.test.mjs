// A help key or an icon name the page does not know fails in silence: the link opens
// nothing, the icon draws nothing. Every key written in the page's scripts and markup is held
// against the tables that give them meaning.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { uiSrc, scripts } from './page_scripts.mjs';
import { HELP_LINKS } from '../../ui/src/frame/help_links.js';
import { ICON_NAMES } from '../../ui/src/kit/dom.js';

const markup = readFileSync(path.join(uiSrc, '..', 'index.html'), 'utf8');
const sources = [...scripts().map((file) => [path.relative(uiSrc, file), readFileSync(file, 'utf8')]),
  ['index.html', markup]];

// Every quoted word of each match's first group.
function uses(pattern) {
  const found = [];
  for (const [file, text] of sources) {
    for (const match of text.matchAll(pattern)) {
      for (const word of match[1].matchAll(/['"]([^'"]*)['"]/g)) found.push({ file, key: word[1] });
    }
  }
  return found;
}

const KINDS = [
  {
    name: 'help keys',
    known: Object.keys(HELP_LINKS),
    found: uses(/\bhelp:\s*('[^']*')/g).concat(uses(/\bdata-link=("[^"]*")/g)),
  },
  {
    name: 'icon names',
    known: ICON_NAMES,
    found: uses(/\bicon:\s*('[^']*')/g).concat(uses(/\bicon\(([^,)]*)/g), uses(/\bdata-icon=("[^"]*")/g)),
  },
];

for (const kind of KINDS) {
  test(`every ${kind.name} written in the page is a known one`, () => {
    const unknown = kind.found.filter(({ key }) => !kind.known.includes(key)).map(({ file, key }) => `${file}: ${key}`);
    assert.deepEqual(unknown, []);
  });
}

test('the search finds the keys of every view and of the page', () => {
  const views = sources.filter(([file]) => /^views\/[^/]+\/index\.js$/.test(file) && file !== 'views/editor/index.js');
  assert.ok(views.length >= 6, 'the rail views');
  const icons = KINDS[1].found;
  for (const [file] of views) assert.ok(icons.some((use) => use.file === file), `no icon found in ${file}`);
  for (const key of ['watchHelp', 'reorgHelp', 'gettingStarted']) {
    assert.ok(KINDS[0].found.some((use) => use.key === key), key);
  }
  assert.ok(icons.some((use) => use.key === 'help' && use.file === 'index.html'));
});
