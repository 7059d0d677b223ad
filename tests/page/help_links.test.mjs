import { test } from 'node:test';
import assert from 'node:assert/strict';
import { siteUrl, HELP_LINKS, SITE, linkTarget } from '../../ui/src/frame/help_links.js';
import { progressText, plural } from '../../ui/src/kit/format.js';

const Q = 'utm_source=app&utm_medium=in-app&utm_campaign=help';

test('siteUrl puts the query before any fragment', () => {
  const cases = [
    ['docs/getting-started#duplicates', `${SITE}/docs/getting-started?${Q}#duplicates`],
    ['/faq', `${SITE}/faq?${Q}`],
    ['', `${SITE}?${Q}`],
    ['search?q=1', `${SITE}/search?q=1&${Q}`],
    ['a?b=1#c#d', `${SITE}/a?b=1&${Q}#c#d`],
  ];
  for (const [path, want] of cases) assert.equal(siteUrl(path), want, path);
});

test('help keys resolve to their addresses; support carries no query', () => {
  assert.equal(HELP_LINKS.duplicatesHelp, `${SITE}/docs/getting-started?${Q}#duplicates`);
  assert.match(HELP_LINKS.support, /^mailto:[^?]+$/);
  assert.equal(linkTarget('changelog'), `${SITE}/changelog?${Q}`);
  assert.equal(linkTarget('nope'), null);
  assert.equal(linkTarget('__proto__'), null);
  assert.equal(linkTarget(undefined, 'https://example.org/x'), 'https://example.org/x');
  assert.equal(linkTarget(undefined, 'javascript:alert(1)'), null);
  assert.equal(linkTarget(undefined, '#'), null);
});

test('progress wording', () => {
  assert.equal(progressText({ phase: 'discovering', done: 2000, total: 0 }), `Discovering files… ${(2000).toLocaleString()} found`);
  assert.equal(progressText({ phase: 'discovering' }), 'Discovering files… 0 found');
  assert.equal(progressText({ phase: 'checking', done: 0, total: 0 }), 'Checking names…');
  assert.equal(progressText({ phase: 'checking', done: 1000 }), 'Checking names…');
  assert.equal(progressText({ phase: 'checking', done: 1000, total: 2500 }),
    `Checking names… ${(1000).toLocaleString()} of ${(2500).toLocaleString()}`);
  assert.equal(plural(1, 'file', 'files'), 'file');
  assert.equal(plural(0, 'file', 'files'), 'files');
});
