// The Reorganize view and the layout builder against the real core over real folders: a dry
// run of 300 files, one deselected, the confirmation, the moves with emptied folders pruned,
// Undo, History; the builder's template, edit, save and the Delete that asks first.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync, readFileSync, existsSync } from 'node:fs';
import path from 'node:path';
import { openApp as open, launchBrowser, freshFolder } from './harness.mjs';
import { assertMoversMoved, tree, writeMovers } from './flow_fixtures.mjs';

let shared;
before(async () => { shared = await launchBrowser(); });
after(async () => { await shared.close(); });
const openApp = (options = {}) => open({ ...options, browser: shared });

async function ready(page) {
  await page.waitForSelector('#topbar');
  if (await page.isVisible('#onboard-overlay')) await page.click('#onboard-close');
}

async function previewFolder(page, bridge, root) {
  await page.click('#tab-reorg');
  await bridge.queueDialogAnswers([root]);
  await page.click('#ro-empty-go');
  await page.waitForSelector('#ro-head:not([hidden])');
}

test('300 movers, one deselected: moved, folders made and pruned, undone, listed in History', async () => {
  const root = freshFolder('dv-e2e-reorg-');
  writeMovers(root, 300);
  const before = tree(root);
  const app = await openApp();
  try {
    const { page, bridge } = app;
    await ready(page);
    await previewFolder(page, bridge, root);
    assert.equal((await page.textContent('#ro-apply')).trim(), 'Apply 300 moves');
    assert.match(await page.textContent('#ro-count'), /^300 to move · 2 new folders$/);
    // The "After" column: two new folders of 150 files, each drawn whole (under the cap).
    assert.equal(await page.locator('.ro-after .ro-chip').count(), 2);

    const first = page.locator('.ro-after .ro-file input.ro-check').first();
    const unticked = await first.getAttribute('aria-label');
    await first.uncheck();
    assert.equal((await page.textContent('#ro-apply')).trim(), 'Apply 299 of 300');
    assert.equal(await page.$eval('#ro-select-all', (b) => b.indeterminate), true);

    await page.click('#ro-apply');
    await page.waitForSelector('#ro-confirm:not([hidden])');
    await page.waitForSelector('#ro-move-now:not([disabled])');
    assert.match(await page.textContent('#ro-confirm-msg'), /^Move 299 selected files into the layout’s folders\?/);
    await page.click('#ro-move-now');
    await page.waitForSelector('#ro-result:not([hidden])');
    assert.equal((await page.textContent('#ro-result-text')).trim(), '✓ Moved 299 files.');

    const kept = unticked.replace(/^Move /, '');
    assertMoversMoved(root, kept);

    await page.click('#ro-undo');
    await page.waitForFunction(() => document.querySelector('#ro-result-text').textContent.startsWith('↩'));
    assert.equal((await page.textContent('#ro-result-text')).trim(), '↩ Undid 299 moves.');
    assert.equal((await page.textContent('#ro-sub')).trim(), 'Restored. Preview again to re-check the folder.');
    assert.deepEqual(tree(root), before);

    await page.click('#tab-history');
    await page.waitForFunction(() => document.querySelectorAll('#hist-list > .hist-row').length >= 1);
  } finally {
    await app.close();
  }
});

test('the builder: a template edited and saved, a Delete that asks and names the layout', async () => {
  const root = freshFolder('dv-e2e-layout-');
  writeFileSync(path.join(root, 'E-101.dwg'), 'x');
  const app = await openApp();
  try {
    const { page, bridge } = app;
    const { dataHome } = bridge;
    const store = path.join(dataHome, 'app.dravolint.desktop', 'layouts.json');
    await ready(page);
    await previewFolder(page, bridge, root);
    await page.click('#ro-edit-layout');
    await page.waitForSelector('#lo-overlay:not([hidden])');
    assert.equal(await page.$eval('#lo-overlay', (o) => o.classList.contains('onboard-overlay')), true);
    assert.equal((await page.textContent('#lo-save')).trim(), 'Saved ✓');

    await page.click('#lo-templates button:has-text("Drawings → Discipline")');
    assert.equal(await page.inputValue('#lo-name'), 'Drawings, by discipline');
    assert.equal(await page.$eval('#lo-list', (l) => l.selectedIndex), -1);
    await page.fill('#lo-name', 'Drawings mine');
    await page.click('#lo-add-ext');
    await page.click('#lo-save');
    await page.waitForFunction(() => document.querySelector('#lo-msg').textContent === 'Saved “Drawings mine”.');
    const saved = JSON.parse(readFileSync(store, 'utf8'));
    assert.equal(saved.active, 'Drawings mine');
    assert.deepEqual(saved.layouts.at(-1), {
      name: 'Drawings mine',
      segments: [{ type: 'literal', value: 'Drawings' }, { type: 'field', name: 'Discipline' }, { type: 'ext' }],
      fallback: 'Unsorted',
    });

    // The preview parks a file whose Discipline cannot be read in Drawings/Unsorted, tinted.
    await page.waitForSelector('#lo-preview .ro-folder.is-fallback');

    await page.selectOption('#lo-list', 'Drawings mine');
    await page.click('#lo-delete');
    await page.waitForSelector('#app-dialog-overlay:not([hidden])');
    assert.match(await page.textContent('#app-dialog-msg'), /“Drawings mine”.*can’t be undone/);
    await page.click('#app-dialog-cancel');
    assert.ok(JSON.parse(readFileSync(store, 'utf8')).layouts.some((l) => l.name === 'Drawings mine'));
    await page.click('#lo-delete');
    await page.click('#app-dialog-ok');
    await page.waitForFunction(() => document.querySelector('#lo-msg').textContent === 'Deleted “Drawings mine”.');
    assert.ok(!JSON.parse(readFileSync(store, 'utf8')).layouts.some((l) => l.name === 'Drawings mine'));
    assert.ok(existsSync(store));
  } finally {
    await app.close();
  }
});

test('faces: an empty folder, everything in place, a blocked move; a selection changed after the check is checked again', async () => {
  const empty = freshFolder('dv-e2e-reorg-empty-');
  const inPlace = freshFolder('dv-e2e-reorg-placed-');
  mkdirSync(path.join(inPlace, 'dwg'));
  writeFileSync(path.join(inPlace, 'dwg', 'a.dwg'), 'a');
  const blocked = freshFolder('dv-e2e-reorg-blocked-');
  mkdirSync(path.join(blocked, 'dwg'));
  for (const name of ['dwg/a.dwg', 'a.dwg', 'b.dwg', 'c.dwg']) writeFileSync(path.join(blocked, name), name);
  const app = await openApp();
  try {
    const { page, bridge } = app;
    const refused = [];
    page.on('response', (r) => { if (r.status() === 422) refused.push(r.url()); });
    await ready(page);
    await page.click('#tab-reorg');
    const choose = async (root) => {
      await bridge.queueDialogAnswers([root]);
      await page.click('#rc-folder');
    };

    await choose(empty);
    await page.waitForFunction(() => document.querySelector('#ro-empty-title').textContent === 'No files to reorganize');
    assert.equal(await page.textContent('#ro-empty-sub'), `No files found in ${empty}.`);

    await choose(inPlace);
    await page.waitForFunction(() => document.querySelector('#ro-empty-title').textContent === 'Everything is already in place');
    assert.equal(await page.textContent('#ro-empty-sub'), 'All 1 file are already in the right folders for “By file type”.');

    await choose(blocked);
    await page.waitForSelector('#ro-head:not([hidden])');
    assert.equal((await page.textContent('#ro-count')).trim(), '2 to move · 1 blocked');
    // The blocked file stays where it is in the After tree, with the reason.
    const stays = page.locator('.ro-after .ro-tree > .ro-children > .ro-file.is-blocked');
    assert.equal(await stays.count(), 1);
    assert.match(await stays.textContent(), /a\.dwg.*target exists.*already here/);

    await page.click('#ro-apply');
    await page.waitForSelector('#ro-move-now:not([disabled])');
    await page.locator('.ro-after .ro-file input.ro-check').first().uncheck();
    await page.click('#ro-move-now');
    await page.waitForFunction(() => document.querySelector('#ro-confirm-msg').textContent.startsWith('Move 1 selected file '));
    assert.ok(existsSync(path.join(blocked, 'b.dwg')) && existsSync(path.join(blocked, 'c.dwg')), 'nothing moved before the new check');
    await page.waitForSelector('#ro-move-now:not([disabled])');
    await page.click('#ro-move-now');
    await page.waitForFunction(() => document.querySelector('#ro-result-text').textContent === '✓ Moved 1 file.');
    assert.deepEqual(tree(blocked), ['a.dwg', 'b.dwg', 'dwg/', 'dwg/a.dwg', 'dwg/c.dwg']);
    // Only the reference check may be refused (where this build has none): it never blocks.
    assert.deepEqual(refused.filter((url) => !url.endsWith('/xref_impact')), []);
  } finally {
    await app.close();
  }
});
