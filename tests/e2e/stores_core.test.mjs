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
        + `in the data folder. The built-in layouts are shown instead; ${CLOSING}`,
      'Settings set aside': 'Your settings couldn’t be read, so they were set aside as settings.json.corrupt '
        + `in the data folder. The default settings are in use instead; ${CLOSING}`,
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
