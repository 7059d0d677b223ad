// The References view against the real core: a folder mapped by file and by host, the
// coverage caution for unread DWG drawings, and the DWG setup dialog with the dwgread
// stand-in (Verify, Save, and a rescan that now reads the DWG host).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { rmSync } from 'node:fs';
import path from 'node:path';
import { openApp as open, launchBrowser, mapReferences as mapFolder, freshFolder } from './harness.mjs';
import { dwgreadStandin as standin, writeXrefFolder } from './flow_fixtures.mjs';

let shared;
before(async () => { shared = await launchBrowser(); });
after(async () => { await shared.close(); });
const openApp = (options = {}) => open({ ...options, browser: shared });

function makeFolder() {
  const root = freshFolder('dv-e2e-xref-');
  writeXrefFolder(root);
  return root;
}

const rowLabels = (page) => page.$$eval('#xref-body .xr-list > .xr-row', (rows) => rows.map((r) => r.getAttribute('aria-label')));

test('a folder mapped by file and by host, with the caution for the DWG drawing not read', async () => {
  const app = await openApp();
  const root = makeFolder();
  try {
    const { page } = app;
    await mapFolder(app, root);
    assert.equal(await page.textContent('#xref-body .xr-subline'),
      `${root} · 8 references across 4 files. 3 point to files missing from this folder.`);
    assert.deepEqual(await rowLabels(page), [
      'grid.dwg, in this folder, referenced by 2 drawings',
      'NOPATH, missing from folder, referenced by 2 drawings',
      'site.dwg, missing from folder, referenced by 2 drawings',
      'Ω-plan.dwg, missing from folder, referenced by 2 drawings',
    ]);
    const caution = await page.textContent('#xref-body .xr-caution');
    assert.match(caution, /1 DWG drawing wasn’t read\. Any XREFs inside it aren’t in this map/);
    assert.equal(await page.textContent('#xref-body .xr-count'), 'Scanned 2 drawings');

    await page.click('#xref-body .segmented button:nth-child(2)');
    const hosts = await page.$$eval('#xref-body .xr-list > .xr-row', (rows) => rows.map((r) => [r.getAttribute('aria-label'), r.title]));
    assert.deepEqual(hosts, [
      ['plan.dxf, references 4 files', path.join(root, 'A', 'plan.dxf')],
      ['plan.dxf, references 4 files', path.join(root, 'B', 'plan.dxf')],
    ]);
    const missingTags = await page.$$eval('#xref-body .xr-list > .xr-row:first-child .xr-tag.missing', (n) => n.length);
    assert.equal(missingTags, 3);
  } finally {
    rmSync(root, { recursive: true, force: true });
    await app.close();
  }
});

test('DWG setup: verify and save the stand-in, then the rescan reads the DWG host', async () => {
  const app = await openApp();
  const root = makeFolder();
  try {
    const { page } = app;
    await mapFolder(app, root);
    await page.click('#xr-dwg-open');
    await page.waitForSelector('#xr-dwg-overlay:not([hidden])');
    assert.equal(await page.textContent('#xr-dwg-badge'), 'Not found — DXF hosts only');
    assert.equal(await page.getAttribute('#xr-dwg-path', 'placeholder'), '/usr/bin/dwgread — leave blank to use PATH / DWGREAD');
    await page.click('#xr-dwg-overlay .btn:has-text("Verify")');
    assert.equal(await page.textContent('#xr-dwg-overlay .xr-dwg-message'), 'Enter a path to dwgread first (or Browse…).');
    await page.fill('#xr-dwg-path', '/usr/bin/ls');
    await page.click('#xr-dwg-overlay .btn:has-text("Verify")');
    await page.waitForFunction(() => document.querySelector('#xr-dwg-overlay .xr-dwg-message').textContent.startsWith('Couldn'));
    assert.match(await page.textContent('#xr-dwg-overlay .xr-dwg-message'), /^Couldn’t verify that dwgread — That program does not look like dwgread: it answered "ls /);
    await page.fill('#xr-dwg-path', standin);
    await page.click('#xr-dwg-overlay .btn:has-text("Verify")');
    await page.waitForFunction(() => document.querySelector('#xr-dwg-overlay .xr-dwg-message').textContent.startsWith('✓'));
    assert.equal(await page.textContent('#xr-dwg-overlay .xr-dwg-message'), '✓ dwgread 0.12.5 (stand-in)');
    await page.click('#xr-dwg-overlay .btn:has-text("Save")');
    await page.waitForFunction(() => document.querySelector('#xr-dwg-overlay .xr-dwg-message').textContent.startsWith('Saved'));
    assert.equal(await app.bridge.invoke('get_settings').then((s) => s.dwgread_path), standin);
    await page.keyboard.press('Escape');
    await page.waitForSelector('#xr-dwg-overlay', { state: 'hidden' });
    await page.click('#xref-body .xr-head .btn:has-text("Rescan")');
    await page.waitForFunction(() => document.querySelector('#xref-body .xr-count').textContent === 'Scanned 3 drawings');
    assert.equal(await page.isHidden('#xref-body .xr-caution'), true);
    assert.equal(await page.textContent('#xr-dwg-badge'), 'LibreDWG active — DWG hosts read');
    const names = await page.$$eval('#xref-body .xr-list .xr-name', (n) => n.map((e) => e.textContent));
    assert.ok(names.includes('key.pdf'), names.join(', '));
  } finally {
    rmSync(root, { recursive: true, force: true });
    await app.close();
  }
});
