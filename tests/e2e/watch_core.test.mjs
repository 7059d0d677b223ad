// The Watch view on the real core: real inotify watches behind the e2e bridge, events over
// the bridge's event stream, and Fix landing on the audit row of the flagged file.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { openApp as open, launchBrowser, freshFolder } from './harness.mjs';

let shared;
before(async () => { shared = await launchBrowser(); });
after(async () => { await shared.close(); });
const openApp = async () => {
  const app = await open({ browser: shared });
  await app.page.waitForFunction(() => document.getElementById('rail-standard').options.length > 0);
  await app.page.click('#onboard-close');
  return app;
};

async function chooseFolder(app, folder) {
  await app.bridge.queueDialogAnswers([folder]);
  await app.page.click('#rc-folder');
  await app.page.waitForFunction((f) => document.getElementById('rail-folder-text').textContent === f, folder);
}

async function watchShared(app, folder) {
  await app.page.click('#tab-watch');
  const button = (await app.page.$('#watch-panel:not([hidden])')) ? '#watch-add' : '#watch-empty-add';
  await app.page.click(button);
  await app.page.waitForSelector(`#watch-folders li[data-path="${folder}"]`);
}

const alertRow = (file) => `#watch-alerts > li[data-path="${file}"]`;

test('a file saved with a bad name alerts at once, and Fix flashes its audit row', async () => {
  const root = freshFolder('dv-watch-core-');
  writeFileSync(path.join(root, 'existing file.dwg'), '');  // already there: never alerted
  const app = await openApp();
  try {
    await app.page.click('#tab-watch');
    await chooseFolder(app, root);
    await watchShared(app, root);
    const file = path.join(root, 'Site Plan.DWG');
    writeFileSync(file, 'x');
    await app.page.waitForSelector(alertRow(file), { timeout: 10000 });
    const row = await app.page.$eval(alertRow(file), (e) => e.textContent);
    assert.match(row, /Site Plan\.DWG/);
    assert.match(row, /should fix/);
    assert.match(row, /suggested: site-plan\.dwg/);
    await app.page.waitForFunction(() => /^Live — 1 file checked · 1 flagged · last: Site Plan\.DWG/.test(document.getElementById('watch-live').textContent));
    assert.equal(await app.page.$$eval('#watch-alerts > li', (els) => els.length), 1);

    await app.page.click(`${alertRow(file)} button[data-action="fix"]`);
    await app.page.waitForSelector(`#view-audit:not([hidden]) .row.row-flash[data-path="${file}"]`, { timeout: 20000 });
  } finally {
    await app.close();
  }
});

test('Fix on an alert from another watched folder makes that folder the shared one first', async () => {
  const a = freshFolder('dv-watch-a-');
  const b = freshFolder('dv-watch-b-');
  const app = await openApp();
  try {
    await app.page.click('#tab-watch');
    await chooseFolder(app, a);
    await watchShared(app, a);
    await chooseFolder(app, b);
    await watchShared(app, b);
    await chooseFolder(app, a);
    mkdirSync(path.join(b, 'Sub Folder'));
    const file = path.join(b, 'Sub Folder', 'Level 2 PLAN.dwg');
    writeFileSync(file, 'x');
    await app.page.waitForSelector(alertRow(file), { timeout: 10000 });
    await app.page.click(`${alertRow(file)} button[data-action="fix"]`);
    await app.page.waitForFunction((f) => document.getElementById('rail-folder-text').textContent === f, b);
    await app.page.waitForSelector(`#view-audit:not([hidden]) .row.row-flash[data-path="${file}"]`, { timeout: 20000 });
    assert.notEqual(await app.page.textContent('#app-status'), 'That file isn’t in the folder anymore — it may have been renamed or moved.');
  } finally {
    await app.close();
  }
});
