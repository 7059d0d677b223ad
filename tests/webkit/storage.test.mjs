// The page's own storage in the real program: the welcome seen, the theme and the folded rail
// are kept in the web view's data under the data folder, and hold across a restart.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import path from 'node:path';
import { openProgram, freshFolder } from './driver.mjs';
import { until } from '../flows/fixtures.mjs';

test('the welcome seen, the theme and the folded rail hold across a restart', async () => {
  const dataHome = freshFolder('dv-webkit-storage-');
  try {
    let theme;
    let app = await openProgram({ dataHome });
    try {
      assert.equal(await app.exec(() => document.getElementById('onboard-overlay').hidden), false);
      await app.click('#onboard-close');
      theme = await app.exec(() => document.documentElement.getAttribute('data-theme'));
      await app.click('#theme-toggle');
      await app.click('#rail-collapse');
      assert.equal(await app.exec(() => document.documentElement.getAttribute('data-theme')), theme === 'dark' ? 'light' : 'dark');
      // WebKit writes local storage to disk a moment later, from its own process: wait for
      // the keys to reach the data folder before the program is stopped.
      const folder = path.join(dataHome, 'app.dravolint.desktop', 'webview', 'localstorage');
      const onDisk = () => (existsSync(folder) ? readdirSync(folder).map((n) => readFileSync(path.join(folder, n)).toString('latin1')).join('') : '');
      await until(() => ['dvl_seen', 'dvl_theme', 'dvl_rail_collapsed'].every((k) => onDisk().includes(k)), { timeout: 10000, what: 'the keys to reach the disk' });
    } finally {
      await app.close();
    }

    app = await openProgram({ dataHome });
    try {
      assert.deepEqual(await app.exec(() => [
        document.getElementById('onboard-overlay').hidden,
        document.documentElement.getAttribute('data-theme'),
        document.querySelector('.app').classList.contains('rail-collapsed'),
      ]), [true, theme === 'dark' ? 'light' : 'dark', true]);
      await app.screenshot('storage-restarted');
    } finally {
      await app.close();
    }
  } finally {
    rmSync(dataHome, { recursive: true, force: true });
  }
});
