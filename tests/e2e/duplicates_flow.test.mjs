// The Duplicates view against the real core over a real folder, a real journal and a real
// dismissed-dupes.json: keeper policies and a hand pick, "Not a duplicate" and "Show hidden",
// the archive with its preview, the rescan, History, and Undo.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync, readFileSync, readdirSync, rmSync, existsSync } from 'node:fs';
import path from 'node:path';
import { openApp as open, launchBrowser, freshFolder } from './harness.mjs';
import { DUP_HOSTILE, writeDuplicates } from './flow_fixtures.mjs';

let shared;
before(async () => { shared = await launchBrowser(); });
after(async () => { await shared.close(); });
const openApp = (options = {}) => open({ ...options, browser: shared });

async function ready(page) {
  await page.waitForSelector('#topbar');
  if (await page.isVisible('#onboard-overlay')) await page.click('#onboard-close');
}

const listing = (dir) => readdirSync(dir).sort();

// Each card as its key, tier and members with their tags, in the order drawn.
function cards(page) {
  return page.$$eval('#dup-list > .dup-card', (els) => els.map((c) => ({
    key: c.querySelector('.dup-key').textContent,
    tier: c.querySelector('.dup-tier').textContent,
    members: [...c.querySelectorAll('.dup-member')].map((r) =>
      `${r.querySelector('.dup-name').textContent}: ${r.querySelector('.dup-tag').textContent}`).sort(),
  })));
}

async function scanned(page) {
  await page.waitForFunction(() => /· examined \d+ files?$/.test(document.getElementById('dup-sub').textContent));
}

test('keepers, a hidden group, the archive with its preview, History and Undo', async () => {
  const root = freshFolder('dv-e2e-dup-');
  const dataHome = freshFolder('dv-e2e-dup-data-');
  const hostile = DUP_HOSTILE;
  writeDuplicates(root);

  const app = await openApp({ dataHome });
  try {
    const { page, bridge } = app;
    await ready(page);
    await page.click('#tab-duplicates');
    assert.equal(await page.textContent('#dup-empty-title'), 'Find duplicate files');
    assert.equal(await page.textContent('#dup-empty-action'), 'Choose folder…');
    await bridge.queueDialogAnswers([root]);
    await page.click('#dup-empty-action');
    await scanned(page);
    assert.equal(await page.textContent('#dup-sub'), `${root} · examined 6 files`);
    assert.equal(await page.textContent('#dup-count'), '2 groups · 5 files');
    const planGroup = {
      key: 'plan', tier: 'likely duplicate',
      members: ['Plan_Final_v3.dwg: would be flagged', 'plan (1).dwg: keep', 'plan.dwg: would be flagged'],
    };
    const hostileGroup = {
      key: 'z img src x onerror window p 1', tier: 'same name · review',
      members: [`${hostile} copy.dwg: would be flagged`, `${hostile}.dwg: keep`],
    };
    // Newest edited: plan (1).dwg. In the review group the copy is newer or as new; its
    // stripped "copy" loses only on a tie, so read the keeper the view chose.
    const drawn = await cards(page);
    assert.deepEqual(drawn[0], planGroup);
    assert.equal(drawn[1].key, hostileGroup.key);
    assert.equal(await page.evaluate(() => window.__p), undefined);
    assert.equal(await page.getAttribute('#dup-archive', 'title'),
      'Move the non-keepers from 1 likely-duplicate group into an _archive folder');

    // Cleanest name: plan.dwg; Oldest (original): plan.dwg too (written first).
    await page.selectOption('#dup-policy', 'name');
    assert.deepEqual((await cards(page))[0].members,
      ['Plan_Final_v3.dwg: would be flagged', 'plan (1).dwg: would be flagged', 'plan.dwg: keep']);
    await page.selectOption('#dup-policy', 'created');
    assert.deepEqual((await cards(page))[0].members,
      ['Plan_Final_v3.dwg: would be flagged', 'plan (1).dwg: would be flagged', 'plan.dwg: keep']);
    // A hand pick: a click anywhere on the row.
    await page.click('.dup-card[data-group="0"] .dup-member:has-text("Plan_Final_v3.dwg") .dup-facts');
    assert.deepEqual((await cards(page))[0].members,
      ['Plan_Final_v3.dwg: keep', 'plan (1).dwg: would be flagged', 'plan.dwg: would be flagged']);
    assert.equal(await page.isChecked('.dup-card[data-group="0"] input[aria-label="Keep Plan_Final_v3.dwg"]'), true);

    // Byte-identical only hides the review group without a rescan.
    await page.check('#dup-bytes');
    assert.equal(await page.textContent('#dup-count'), '1 group · 3 files · 1 review group hidden');
    await page.uncheck('#dup-bytes');
    assert.equal((await cards(page)).length, 2);

    // "Not a duplicate" on the review group: stored, rescanned, counted as hidden.
    await page.click('.dup-card[data-group="1"] .dup-dismiss');
    await page.waitForSelector('#dup-hidden:not([hidden])');
    assert.equal(await page.textContent('#dup-hidden-text'), '1 group you marked “not a duplicate” hidden · ');
    assert.equal((await cards(page)).length, 1);
    const store = JSON.parse(readFileSync(path.join(dataHome, 'app.dravolint.desktop', 'dismissed-dupes.json'), 'utf8'));
    assert.equal(store.dismissed.length, 1);
    assert.equal(store.dismissed[0].root, root);
    assert.deepEqual(store.dismissed[0].members.map((p) => path.basename(p)).sort(), [`${hostile} copy.dwg`, `${hostile}.dwg`]);
    await page.click('#dup-show-hidden');
    await page.waitForSelector('#dup-hidden[hidden]', { state: 'attached' });
    await page.waitForFunction(() => document.querySelectorAll('#dup-list > .dup-card').length === 2);
    assert.deepEqual(JSON.parse(readFileSync(path.join(dataHome, 'app.dravolint.desktop', 'dismissed-dupes.json'), 'utf8')), { dismissed: [] });

    // The archive: keep Plan_Final_v3.dwg; preview; a later radio change does not alter it.
    await page.click('.dup-card[data-group="0"] .dup-member:has-text("Plan_Final_v3.dwg")');
    await page.click('#dup-archive');
    await page.waitForSelector('#dup-preview:not([hidden])');
    assert.equal(await page.textContent('#dup-preview-head'), 'These files would move into _archive\\ (keepers stay put):');
    assert.deepEqual(await page.$$eval('.dup-preview-move', (els) => els.map((e) => e.textContent)).then((r) => r.sort()),
      ['plan (1).dwg → _archive/plan (1).dwg', 'plan.dwg → _archive/plan.dwg']);
    await page.waitForSelector('#dup-archive-now:not([disabled])');
    assert.match(await page.textContent('#dup-confirm-msg'), /^Move 2 files into _archive\\\. .* Nothing moves until you confirm\.$/);
    await page.click('.dup-card[data-group="0"] .dup-member:has-text("plan.dwg")');
    await page.click('#dup-archive-now');
    await page.waitForFunction(() => document.getElementById('dup-result-text').textContent.startsWith('Archived'));
    assert.equal(await page.textContent('#dup-result-text'), 'Archived 2 files to _archive\\.');
    assert.deepEqual(listing(path.join(root, '_archive')), ['plan (1).dwg', 'plan.dwg']);
    assert.ok(existsSync(path.join(root, 'Plan_Final_v3.dwg')));
    // The rescan leaves _archive out, so the plan group is gone; Undo stays in reach.
    await page.waitForFunction(() => document.getElementById('dup-sub').textContent.endsWith('· examined 4 files'));
    assert.deepEqual((await cards(page)).map((c) => c.key), [hostileGroup.key]);
    assert.equal(await page.isVisible('#dup-undo'), true);

    // History lists the archive batch.
    await page.click('#tab-history');
    await page.waitForFunction(() => document.querySelectorAll('#hist-list > .hist-row').length === 1);
    assert.deepEqual(await page.$$eval('#hist-list > .hist-row .hist-badge', (els) => els.map((e) => e.textContent)), ['Archive', 'Applied']);

    // Undo from the strip: files back, the group back.
    await page.click('#tab-duplicates');
    await page.click('#dup-undo');
    await page.waitForFunction(() => document.getElementById('dup-result-text').textContent.startsWith('Archive undone'));
    assert.equal(await page.textContent('#dup-result-text'), 'Archive undone — files restored to their original folders.');
    assert.equal(await page.isVisible('#dup-undo'), false);
    assert.ok(existsSync(path.join(root, 'plan.dwg')));
    assert.ok(existsSync(path.join(root, 'plan (1).dwg')));
    await page.waitForFunction(() => document.querySelectorAll('#dup-list > .dup-card').length === 2);
    assert.equal(await page.evaluate(() => window.__p), undefined);
  } finally {
    await app.close();
    rmSync(root, { recursive: true, force: true });
    rmSync(dataHome, { recursive: true, force: true });
  }
});

test('a damaged dismissed-dupes.json is set aside, not lost, and a folder that is gone says so', async () => {
  const root = freshFolder('dv-e2e-dup-');
  const dataHome = freshFolder('dv-e2e-dup-data-');
  writeFileSync(path.join(root, 'plan.dwg'), 'same');
  writeFileSync(path.join(root, 'plan (1).dwg'), 'same');
  const storeDir = path.join(dataHome, 'app.dravolint.desktop');
  const app = await openApp({ dataHome });
  try {
    const { page, bridge } = app;
    await ready(page);
    // The data folder exists once the app has started; damage the store in it.
    const damaged = '{"dismissed": [ {"root": "/old", "members": ["/old/a", "/old/b"]}';
    writeFileSync(path.join(storeDir, 'dismissed-dupes.json'), damaged);
    await page.click('#tab-duplicates');
    await bridge.queueDialogAnswers([root]);
    await page.click('#dup-empty-action');
    await scanned(page);
    await page.click('.dup-card[data-group="0"] .dup-dismiss');
    await page.waitForSelector('#dup-hidden:not([hidden])');
    assert.equal(readFileSync(path.join(storeDir, 'dismissed-dupes.json.corrupt'), 'utf8'), damaged);

    // The folder goes away: the rescan says why on the empty face.
    rmSync(root, { recursive: true, force: true });
    await page.click('#dup-rescan');
    await page.waitForFunction(() => document.getElementById('dup-empty-title').textContent === 'Couldn’t check for duplicates');
    assert.equal(await page.textContent('#dup-empty-sub'), `Not a folder: ${root}`);
  } finally {
    await app.close();
    rmSync(root, { recursive: true, force: true });
    rmSync(dataHome, { recursive: true, force: true });
  }
});
