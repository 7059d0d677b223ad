// The frame against the real core: help links reach the opener, Settings writes
// settings.json and reverts when the write fails.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, rmSync, mkdirSync, existsSync } from 'node:fs';
import path from 'node:path';
import { openApp as open, launchBrowser } from './harness.mjs';
import { until } from '../flows/fixtures.mjs';

let shared;
before(async () => { shared = await launchBrowser(); });
after(async () => { await shared.close(); });
const openApp = async (options = {}) => {
  const app = await open({ ...options, browser: shared });
  await app.page.click('#onboard-close');  // a first run: the welcome is open
  return app;
};

test('a help link reaches open_url with the exact address', async () => {
  const app = await openApp();
  try {
    await app.page.click('#help-toggle');
    await app.page.click('#help-menu >> text=What’s new');
    await app.page.click('#foot >> text=Help');
    // The page shows nothing for an opened link: the opener's log is where it lands.
    await until(async () => (await app.bridge.openerLog()).length >= 2, { what: 'both links in the opener log' });
    const log = JSON.stringify(await app.bridge.openerLog());
    assert.ok(log.includes('https://dravolint.app/changelog?utm_source=app&utm_medium=in-app&utm_campaign=help'), log);
    assert.ok(log.includes('https://dravolint.app/docs/getting-started?utm_source=app&utm_medium=in-app&utm_campaign=help'), log);
  } finally {
    await app.close();
  }
});

test('Settings: the switches change settings.json, revert when the write fails; the version line', async () => {
  const app = await openApp();
  const { page, bridge } = app;
  const settingsFile = path.join(bridge.dataDir, 'settings.json');
  try {
    await page.click('#settings-open');
    await page.waitForFunction(() => document.getElementById('app-version-line').textContent !== '');
    assert.equal(await page.textContent('#app-version-line'), 'Dravolint v1.0.4');
    await page.check('#tray-optin');
    await page.waitForFunction(() => document.getElementById('tray-msg').textContent !== '');
    assert.equal(await page.textContent('#tray-msg'), 'Closing the window now hides Dravolint to the system tray.');
    assert.equal(JSON.parse(readFileSync(settingsFile, 'utf8')).close_to_tray, true);

    await page.click('#stab-privacy');
    await page.check('#crash-optin');
    await page.waitForFunction(() => document.getElementById('crash-msg').textContent !== '');
    assert.equal(JSON.parse(readFileSync(settingsFile, 'utf8')).crash_reports_opt_in, true);

    // A folder where the settings' lock file belongs makes the next write fail (a folder in
    // settings.json's own place is set aside as a damaged store, and the write goes through).
    const lockFile = `${settingsFile}.lock`;
    rmSync(lockFile, { force: true });
    mkdirSync(path.join(lockFile, 'blocker'), { recursive: true });
    await page.uncheck('#crash-optin').catch(() => {});
    // The line is cleared at once and written when the core answers: wait for the answer.
    await page.waitForFunction(() => document.getElementById('crash-msg').textContent.startsWith('The setting wasn’t saved'));
    assert.equal(await page.isChecked('#crash-optin'), true, 'the box went back');
    assert.notEqual(await page.textContent('#crash-msg'), 'Crash reports are off.');
    assert.equal(JSON.parse(readFileSync(settingsFile, 'utf8')).crash_reports_opt_in, true, 'nothing was written');
    assert.ok(existsSync(path.join(lockFile, 'blocker')));
  } finally {
    await app.close();
  }
});

test('screenshots of the packaged page in each theme are kept for review', async () => {
  const { artifactsDir } = await import('./harness.mjs');
  mkdirSync(artifactsDir, { recursive: true });
  for (const colorScheme of ['light', 'dark']) {
    const app = await openApp({ colorScheme });
    try {
      assert.equal(await app.page.evaluate(() => document.documentElement.getAttribute('data-theme')), colorScheme);
      await app.page.screenshot({ path: path.join(artifactsDir, `page-core-${colorScheme}.png`) });
    } finally {
      await app.close();
    }
  }
});
