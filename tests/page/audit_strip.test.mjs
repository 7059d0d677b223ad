// The strip over a scan's answer (the list, or the card that says every name matches): out
// of date after a batch elsewhere, another folder's answer once the shared folder changes,
// hidden otherwise; on stand-in nodes.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { fakeElement } from './kit_dom_fake.mjs';
import { state } from '../../ui/src/views/audit/state.js';
import { paintStrip, noteBatch, hideStale } from '../../ui/src/views/audit/stale.js';
import { setFolder } from '../../ui/src/core/folder.js';

const STALE = 'These results are out of date — files in this folder were renamed or moved since the scan.';

function setUp({ face = 'results', owned = false, scanned = '/srv/P-101', chosen = scanned, stale = false } = {}) {
  state.ui = Object.fromEntries(['stale', 'staleText', 'staleRescan', 'notes', 'scanFailed', 'links', 'linksText',
    'linksList', 'toolbar', 'emptyActions'].map((key) => [key, fakeElement()]));
  Object.assign(state, { face, owned, scanned, root: scanned, stale, linked: [], scanFailed: '' });
  setFolder(chosen);
  paintStrip();
  const ui = state.ui;
  return ui.stale.hidden ? null : { text: ui.staleText.text, button: ui.staleRescan.text };
}

test('the strip says whose list it is, whether it is out of date, or nothing', () => {
  const elsewhere = { text: 'These results are for “P-101”, not the folder now chosen, “P-102”.', button: 'Scan the new folder' };
  const cases = [
    ['the list of the folder chosen', {}, null],
    ['out of date', { stale: true }, { text: STALE, button: 'Rescan' }],
    ['another folder chosen since the scan', { chosen: '/srv/P-102' }, elsewhere],
    ['another folder, and out of date: whose list it is comes first', { chosen: '/srv/P-102', stale: true }, elsewhere],
    ['no list on screen', { face: 'empty', chosen: '/srv/P-102', stale: true }, null],
    // The card that says every name matches is a scan's answer as much as the list is.
    ['the all-match card, out of date', { face: 'empty', owned: true, stale: true }, { text: STALE, button: 'Rescan' }],
    ['the all-match card, another folder chosen since', { face: 'empty', owned: true, chosen: '/srv/P-102' }, elsewhere],
    ['the all-match card of the folder chosen', { face: 'empty', owned: true }, null],
    ['the folder cleared', { chosen: '' }, null],
    ['a folder at the top of the tree', { scanned: '/', chosen: '/srv' }, { text: 'These results are for “/”, not the folder now chosen, “srv”.', button: 'Scan the new folder' }],
  ];
  for (const [name, given, want] of cases) assert.deepEqual(setUp(given), want, name);
});

test('a batch of another view marks the list out of date only when it touched the audited folder', () => {
  const cases = [
    ['a batch in the audited folder', { root: '/srv/P-101' }, false, true],
    ['a batch in a folder inside it', { root: '/srv/P-101/Xrefs' }, false, true],
    ['a batch in a folder around it', { root: '/srv' }, false, true],
    ['a batch in a sibling folder', { root: '/srv/P-1010' }, false, false],
    ['the audit’s own batch', { root: '/srv/P-101' }, true, false],
    ['no detail', null, false, false],
  ];
  for (const [name, detail, own, marked] of cases) {
    for (const face of [{}, { face: 'empty', owned: true }]) {
      setUp(face);
      noteBatch(detail, own);
      assert.equal(state.ui.stale.hidden, !marked, `${name} (${face.owned ? 'the all-match card' : 'the list'})`);
      assert.equal(state.stale, marked, name);
    }
  }
  // A card that is no scan's answer (the first one, a failure) has nothing to go out of date.
  setUp({ face: 'empty' });
  noteBatch({ root: '/srv/P-101' }, false);
  assert.equal(state.ui.stale.hidden, true);
  // A new scan (or Rescan) takes the mark away.
  hideStale();
  assert.equal(state.ui.stale.hidden, true);
});
