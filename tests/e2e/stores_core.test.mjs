// The user's stores end to end: the packaged page, the e2e bridge and the real core, with a
// data folder whose files were damaged before the start.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync, readFileSync, rmSync } from 'node:fs';
import path from 'node:path';
import { openApp as open, launchBrowser, freshFolder } from './harness.mjs';

let shared;
before(async () => { shared = await launchBrowser(); });
after(async () => { await shared.close(); });

const CLOSING = 'the file is kept so it can be repaired or sent to support.';

// The notice open now, once its title is not `previous`; then dismissed.
async function takeNotice(page, previous) {
  await page.waitForFunction((prev) => !document.getElementById('app-dialog-overlay').hidden
    && document.getElementById('app-dialog-title').textContent !== prev, previous);
  const notice = {
    title: await page.textContent('#app-dialog-title'),
    message: await page.textContent('#app-dialog-msg'),
  };
  await page.click('#app-dialog-ok');
  return notice;
}

// The layouts the page holds (beside the list's hidden face) and the dwgread path it read.
const layoutsShown = (page) => page.$$eval('#lo-list option:not([hidden])', (options) => options.map((o) => o.value));
const dwgreadShown = (page, want) => page.waitForFunction(
  (w) => document.getElementById('xr-dwg-path')?.value === w, want);

test('damaged layouts and settings are set aside, and the page says so once for each, naming the file kept', async () => {
  const home = freshFolder('dv-e2e-data-');
  const dataDir = path.join(home, 'app.dravolint.desktop');
  mkdirSync(dataDir, { recursive: true, mode: 0o700 });
  const layouts = '{"active":"Mine","layouts":[{"name":"Mine","segments":[';
  const settings = '{"dwgread_path":"/opt/libredwg/dwgread","close_to_tray":yes}';
  writeFileSync(path.join(dataDir, 'layouts.json'), layouts);
  writeFileSync(path.join(dataDir, 'settings.json'), settings);
  let app = await open({ dataHome: home, browser: shared });
  try {
    // Both stores are read as the page starts; the notices come one after the other.
    const first = await takeNotice(app.page, '');
    const second = await takeNotice(app.page, first.title);
    const byTitle = Object.fromEntries([first, second].map((n) => [n.title, n.message]));
    assert.deepEqual(byTitle, {
      'Saved layouts set aside': 'Your saved folder layouts couldn’t be read, so they were set aside as layouts.json.corrupt '
        + `in the data folder (${dataDir}). The built-in layouts are shown instead; ${CLOSING}`,
      'Settings set aside': 'Your settings couldn’t be read, so they were set aside as settings.json.corrupt '
        + `in the data folder (${dataDir}). The default settings are in use instead; ${CLOSING}`,
    });
    assert.equal(readFileSync(path.join(dataDir, 'layouts.json.corrupt'), 'utf8'), layouts);
    assert.equal(readFileSync(path.join(dataDir, 'settings.json.corrupt'), 'utf8'), settings);
    assert.ok(!(await layoutsShown(app.page)).includes('Mine'));
    assert.equal(await app.page.isVisible('#app-dialog-overlay'), false);
    await app.close();
    app = null;

    // The next start finds good stores and says nothing; the kept copies stay.
    writeFileSync(path.join(dataDir, 'settings.json'), '{"dwgread_path":"/opt/libredwg/dwgread"}');
    app = await open({ dataHome: home, browser: shared });
    await app.page.waitForFunction(() => document.querySelectorAll('#lo-list option:not([hidden])').length > 0);
    await dwgreadShown(app.page, '/opt/libredwg/dwgread');
    assert.equal(await app.page.isVisible('#app-dialog-overlay'), false);
    assert.equal(readFileSync(path.join(dataDir, 'layouts.json.corrupt'), 'utf8'), layouts);
    assert.equal(readFileSync(path.join(dataDir, 'settings.json.corrupt'), 'utf8'), settings);
  } finally {
    if (app) await app.close();
    rmSync(home, { recursive: true, force: true });
  }
});

test('a store with one record this build cannot read keeps the others and names the one left out', async () => {
  const home = freshFolder('dv-e2e-data-');
  const dataDir = path.join(home, 'app.dravolint.desktop');
  mkdirSync(dataDir, { recursive: true, mode: 0o700 });
  // A standard and a layout of a later version, between ones this build reads.
  const rulesets = JSON.stringify({ active: 'Office', rulesets: [
    { name: 'Office', separator: '-', fields: [{ name: 'Project', kind: { type: 'text' } }] },
    { name: 'Survey', separator: '-', fields: [{ name: 'Grid', kind: { type: 'grid_ref', zone: 'UTM' } }] },
    { name: 'Civil', separator: '_', fields: [{ name: 'Sheet', kind: { type: 'sequence', digits: 3 } }] },
  ] });
  const layouts = JSON.stringify({ active: 'Sheets', layouts: [
    { name: 'Sheets', segments: [{ type: 'literal', value: 'Sheets' }] },
    { name: 'By zone', segments: [{ type: 'zone', grid: 'A' }] },
  ] });
  writeFileSync(path.join(dataDir, 'rulesets.json'), rulesets);
  writeFileSync(path.join(dataDir, 'layouts.json'), layouts);
  const app = await open({ dataHome: home, browser: shared });
  try {
    const first = await takeNotice(app.page, '');
    const second = await takeNotice(app.page, first.title);
    const byTitle = Object.fromEntries([first, second].map((n) => [n.title, n.message]));
    assert.deepEqual(byTitle, {
      'Some saved standards left out': 'One saved standard couldn’t be read and was left out: “Survey”. Your other standards are shown. '
        + `The whole file was set aside as rulesets.json.corrupt in the data folder (${dataDir}); ${CLOSING}`,
      'Some saved layouts left out': 'One saved folder layout couldn’t be read and was left out: “By zone”. Your other layouts are shown. '
        + `The whole file was set aside as layouts.json.corrupt in the data folder (${dataDir}); ${CLOSING}`,
    });
    await app.page.waitForFunction(() => [...document.querySelectorAll('#rs-select option')].map((o) => o.value).join('|') === 'Office|Civil');
    await app.page.waitForFunction(() => [...document.querySelectorAll('#lo-list option:not([hidden])')].map((o) => o.value).includes('Sheets'));
    assert.equal(readFileSync(path.join(dataDir, 'rulesets.json.corrupt'), 'utf8'), rulesets);
    assert.equal(readFileSync(path.join(dataDir, 'layouts.json.corrupt'), 'utf8'), layouts);
  } finally {
    await app.close();
    rmSync(home, { recursive: true, force: true });
  }
});
