// The Watch view against a stand-in core: the faces, the liveness line, counts given as a
// bare number, alerts held once per path and drawn capped, keys, errors and stopping.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, closeBrowser } from './page_fake_bridge.mjs';
import { expectPageText } from '../support/expect.mjs';
import { clippedIn } from '../flows/layout.mjs';

after(closeBrowser);

const LIVE_IDLE = 'Live — watching. Add or rename a file in a watched folder and you\'ll see it checked here instantly.';
const alert = (n, status = 'fix') => ({
  path: `/j/A/f ${n}.dwg`, name: `f ${n}.dwg`, status, reason: 'letter case', suggested: status === 'fix' ? `F-${n}.dwg` : null,
});

async function openWatch(extra = {}, options = {}) {
  const s = await openPage({
    ...options,
    handlers: {
      __dialog_open: () => '/j/A',
      start_watch: ({ path }) => path,
      stop_watch: () => null,
      reveal_path: () => null,
      ...extra,
    },
  });
  await s.page.click('#tab-watch');
  await s.page.waitForSelector('#watch-empty:not([hidden])');
  return s;
}

// Picks /j/A as the shared folder through the idle face, then watches it.
async function watchA(page) {
  await page.click('#watch-empty-add');
  await page.waitForFunction(() => document.getElementById('watch-empty-add').textContent === 'Watch this folder');
  await page.click('#watch-empty-add');
}

test('idle face, starting a watch, the liveness line and counts', async () => {
  const s = await openWatch();
  const { page } = s;
  try {
    await expectPageText(page, '#watch-empty-title', 'Watch folders for naming violations');
    await expectPageText(page, '#watch-empty-add', 'Choose folder…');
    await page.click('#watch-empty-add');  // no folder yet: the picker answers /j/A
    await page.waitForFunction(() => document.getElementById('watch-empty-add').textContent === 'Watch this folder');
    assert.equal(s.calls.filter((c) => c.cmd === 'start_watch').length, 0, 'picking a folder starts no watch');
    await page.click('#watch-empty-add');
    await page.waitForSelector('#watch-folders li[data-path="/j/A"]');
    await expectPageText(page, '#watch-sub', 'Watching 1 folder');
    await expectPageText(page, '#watch-live', LIVE_IDLE);
    await expectPageText(page, '#watch-add', 'Watching this folder');
    assert.equal(await page.$eval('#watch-add', (b) => b.disabled), true);
    const start = s.calls.find((c) => c.cmd === 'start_watch');
    assert.equal(start.args.path, '/j/A');
    assert.equal(start.args.ruleset.name, 'Sample');

    await s.emit('watch:checked', 3);
    await s.emit('watch:checked', { count: 0, last: 'ignored.dwg' });
    await s.emit('watch:checked', { last: 'ignored.dwg' });
    await s.emit('watch:checked', { count: 2, last: 'a.dwg' });
    await expectPageText(page, '#watch-live', /^Live — 5 files checked · 0 flagged · last: a\.dwg \(.+\)$/);
  } finally {
    await s.close();
  }
});

test('alerts: one per path, newest first, drawn capped, with their keys', async () => {
  // The flagged file comes after the audit list's drawing cap: it must still be drawn.
  const others = Array.from({ length: 2100 }, (_, i) => ({ old_name: `o ${i}.dwg`, new_name: `O-${i}.dwg`, path: `/j/A/o ${i}.dwg`, status: 'fix', reason: 'letter case' }));
  const s = await openWatch({ scan_folder: ({ path }) => ({ root: path, total: 2101, compliant: 0, unreadable: 0,
    proposals: [...others, { old_name: 'f 1.dwg', new_name: 'F-1.dwg', path: '/j/A/f 1.dwg', status: 'fix', reason: 'letter case' }] }) });
  const { page } = s;
  try {
    await watchA(page);
    await page.waitForSelector('#watch-folders li');
    await s.emit('watch:alert', alert(1));
    await s.emit('watch:alert', alert(1));
    await s.emit('watch:alert', alert(2, 'review'));
    await s.emit('watch:alert', { name: 'no path.dwg' });
    await s.frame();
    const rows = () => page.$$eval('#watch-alerts > li', (els) => els.map((e) => e.dataset.path));
    assert.deepEqual(await rows(), ['/j/A/f 2.dwg', '/j/A/f 1.dwg']);
    await expectPageText(page, '#watch-alert-count', '2 alerts');
    const label = await page.$eval('#watch-alerts > li:last-child', (e) => e.getAttribute('aria-label'));
    assert.match(label, /^f 1\.dwg, should fix, suggested F-1\.dwg, letter case, .+$/);
    await expectPageText(page, '#watch-live', LIVE_IDLE, { what: 'no file counted yet' });

    for (let i = 10; i < 260; i += 1) await s.emit('watch:alert', alert(i));
    await s.frame();
    assert.equal((await rows()).length, 200);
    await expectPageText(page, '#watch-alert-count', '252 alerts');
    await expectPageText(page, '#watch-cap-note', 'Showing the newest 200 of 252 alerts.');

    // Keys: Down moves the tab stop, Delete dismisses and keeps the place.
    await page.focus('#watch-alerts > li:first-child');
    await page.keyboard.press('ArrowDown');
    assert.equal(await page.evaluate(() => document.activeElement.dataset.path), '/j/A/f 258.dwg');
    await page.keyboard.press('Delete');
    await expectPageText(page, '#watch-alert-count', '251 alerts');
    assert.equal(await page.evaluate(() => document.activeElement.dataset.path), '/j/A/f 257.dwg');
    await page.keyboard.press('End');
    await page.keyboard.press('Home');
    assert.equal(await page.evaluate(() => document.activeElement.dataset.path), '/j/A/f 259.dwg');

    // Enter on a row is Fix: the Audit view scans and flashes the row found by exact path,
    // drawn although the list's cap would leave it out.
    await page.click('#watch-clear');
    assert.equal(await page.$eval('#watch-alert-head', (e) => e.hidden), true);
    await s.emit('watch:alert', alert(1));
    await s.frame();
    await page.focus('#watch-alerts > li:first-child');
    await page.keyboard.press('Enter');
    await page.waitForSelector('#view-audit:not([hidden]) .row.row-flash[data-path="/j/A/f 1.dwg"]');
  } finally {
    await s.close();
  }
});

test('an error tints the liveness line until a folder is added; stopping keeps the alerts', async () => {
  const s = await openWatch();
  const { page } = s;
  try {
    await watchA(page);
    await page.waitForSelector('#watch-folders li');
    await s.emit('watch:error', 'changes in /j/A came faster than they could be read, so some were missed');
    await expectPageText(page, '#watch-live', '⚠ Watch problem: changes in /j/A came faster than they could be read, so some were missed. Some changes may have been missed. Stop and start the watch, then re-scan this folder from the Audit tab to be sure.');
    await s.emit('watch:checked', { count: 1, last: 'b.dwg' });
    await expectPageText(page, '#watch-live', /^Live — 1 file checked/);
    assert.equal(await page.$eval('#watch-live', (e) => e.classList.contains('is-error')), true);

    await s.emit('watch:alert', alert(1));
    await s.frame();
    await page.focus('#watch-folders li');
    await page.keyboard.press('Delete');
    await page.waitForFunction(() => document.querySelectorAll('#watch-folders li').length === 0);
    assert.deepEqual(s.calls.filter((c) => c.cmd === 'stop_watch').map((c) => c.args), [{ path: '/j/A' }]);
    assert.equal(await page.$eval('#watch-panel', (e) => e.hidden), false, 'alerts held keep the panel');
    assert.equal(await page.$eval('#watch-live', (e) => e.hidden), true);
    await expectPageText(page, '#watch-sub', 'Not watching');
  } finally {
    await s.close();
  }
});

test('a failed start shows the core\'s text on the idle face, until another folder is chosen', async () => {
  const picks = ['/j/A', '/j/B'];
  const s = await openWatch({ start_watch: () => { throw 'Not a folder: /j/A'; }, __dialog_open: () => picks.shift() });
  const { page } = s;
  try {
    await watchA(page);
    await page.waitForFunction(() => document.getElementById('watch-empty-title').textContent === 'Couldn’t start watching');
    await expectPageText(page, '#watch-empty-sub', 'Not a folder: /j/A');
    assert.equal(await page.$eval('#watch-empty-add', (b) => b.disabled), false);
    // The failure named the old folder: a new one brings the idle face back.
    await page.click('#rc-folder');
    await page.waitForFunction(() => document.getElementById('rail-folder-text').textContent === '/j/B');
    await expectPageText(page, '#watch-empty-title', 'Watch folders for naming violations');
    await expectPageText(page, '#watch-empty-sub', /^Dravolint watches your chosen folders/);
  } finally {
    await s.close();
  }
});

test('a flood of alerts is taken in once per frame: each row is drawn once, and the keyboard keeps its row', async () => {
  const s = await openWatch();
  const { page } = s;
  try {
    await watchA(page);
    await page.waitForSelector('#watch-folders li');
    // Every alert row the page puts into the list from here on is counted.
    await page.evaluate(() => {
      window.__rowsDrawn = 0;
      new MutationObserver((records) => {
        for (const r of records) for (const n of r.addedNodes) if (n.nodeName === 'LI') window.__rowsDrawn += 1;
      }).observe(document.getElementById('watch-alerts'), { childList: true });
    });
    const drawn = () => page.evaluate(() => window.__rowsDrawn);
    const rows = () => page.$$eval('#watch-alerts > li', (els) => els.map((e) => e.dataset.path));
    const name = (i) => `/j/A/flood ${i}.dwg`;
    // Alerts from..to-1 sent in one task, as a burst of core events lands between two frames.
    const burst = (from, to) => page.evaluate(([a, b]) => {
      for (let i = a; i < b; i += 1) window.__fakeEmit('watch:alert', { path: `/j/A/flood ${i}.dwg`, status: 'review', reason: 'no fields' });
    }, [from, to]);
    const newest = (last, n) => Array.from({ length: n }, (_, k) => name(last - k));

    await s.emit('watch:checked', 3000);
    await burst(0, 3000);
    await s.frame();
    assert.deepEqual(await rows(), newest(2999, 200));
    assert.ok(await drawn() <= 200, `3,000 alerts in one burst drew ${await drawn()} rows`);
    await expectPageText(page, '#watch-alert-count', `${(3000).toLocaleString()} alerts`);
    await expectPageText(page, '#watch-cap-note', `Showing the newest 200 of ${(3000).toLocaleString()} alerts.`);
    await expectPageText(page, '#watch-live', `Live — ${(3000).toLocaleString()} files checked · ${(3000).toLocaleString()} flagged`);

    // Bursts over many frames: each new alert is drawn once, no row already drawn again.
    const before = await drawn();
    for (let k = 0; k < 10; k += 1) {
      await burst(3000 + k * 100, 3100 + k * 100);
      await s.frame();
    }
    assert.ok(await drawn() - before <= 1000, `1,000 alerts in ten bursts drew ${await drawn() - before} rows`);
    assert.deepEqual(await rows(), newest(3999, 200));

    // The keyboard on an alert stays there while more arrive above it.
    await page.focus('#watch-alerts > li:first-child');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowDown');
    await burst(4000, 4050);
    await s.frame();
    assert.equal(await page.evaluate(() => document.activeElement.dataset.path), name(3997));
    assert.deepEqual(await page.$$eval('#watch-alerts > li[tabindex="0"]', (els) => els.map((e) => e.dataset.path)), [name(3997)]);
    await page.keyboard.press('ArrowUp');
    assert.equal(await page.evaluate(() => document.activeElement.dataset.path), name(3998));
    assert.deepEqual(s.errors, []);
  } finally {
    await s.close();
  }
});

// A folder gone since it was chosen: watching it again cannot help, so the way on is to
// choose it where it is now; a watched folder deleted is no longer said to be watched.
test('a folder not found is chosen again, and a watched folder deleted is stopped and said so', async () => {
  const picks = ['/j/A', '/j/B'];
  const s = await openWatch({
    start_watch: ({ path }) => { if (path === '/j/A') throw 'Folder not found: /j/A'; return path; },
    __dialog_open: () => picks.shift(),
  });
  const { page } = s;
  try {
    await watchA(page);
    await expectPageText(page, '#watch-empty-title', 'Folder not found');
    await expectPageText(page, '#watch-empty-add', 'Choose folder…');
    await page.click('#watch-empty-add');
    await page.waitForFunction(() => document.getElementById('rail-folder-text').textContent === '/j/B');
    assert.equal(s.calls.filter((c) => c.cmd === 'start_watch').length, 1, 'the folder not found was not tried again');

    await page.click('#watch-empty-add');
    await page.waitForSelector('#watch-folders li');
    // Its alert, held before the folder went: nothing is fixed yet.
    await s.emit('watch:alert', { path: '/j/B/a.dwg', name: 'a.dwg', status: 'fix', reason: 'fixed: Name format', suggested: 'A.dwg' });
    await s.frame();
    await expectPageText(page, '#watch-alerts', /will fix: Name format/);
    await s.emit('watch:error', 'the watched folder /j/B was deleted or moved, so this watch sees nothing more; stop it and watch the folder where it is now');
    await expectPageText(page, '#watch-sub', 'Not watching — “B” was deleted or moved');
    assert.deepEqual(s.calls.filter((c) => c.cmd === 'stop_watch').map((c) => c.args), [{ path: '/j/B' }]);
    assert.equal(await page.$eval('#watch-folders', (e) => e.querySelectorAll('li').length), 0);
    assert.doesNotMatch(await page.textContent('#watch-alerts'), /fixed:/);
  } finally {
    await s.close();
  }
});

test('a watched folder deep in a share keeps its own name in sight at 960 px; the folders above it give way', async () => {
  const deep = `/srv/offices/${'Regional Projects Archive 2019-2026/'.repeat(4)}Harbour School`;
  const s = await openWatch({ __dialog_open: () => deep }, { viewport: { width: 960, height: 720 } });
  const { page } = s;
  try {
    await watchA(page);
    await page.waitForSelector('#watch-folders li');
    const row = await page.$eval('#watch-folders li', (li) => {
      const name = li.querySelector('.watch-folder-name');
      const box = name.getBoundingClientRect();
      const rowBox = li.getBoundingClientRect();
      // The text's own width against its box's: a box a fraction of a pixel narrower than its
      // text already draws an ellipsis over the name's last letters.
      const text = document.createRange();
      text.selectNodeContents(name);
      return {
        name: name.textContent,
        whole: text.getBoundingClientRect().width <= box.width + 0.01,
        inRow: box.left >= rowBox.left && box.right <= rowBox.right,
        title: li.querySelector('.watch-folder-path').title,
      };
    });
    assert.deepEqual(row, { name: 'Harbour School', whole: true, inRow: true, title: deep });
    // What is cut is cut with an ellipsis and read whole on hover.
    assert.deepEqual(await page.evaluate(clippedIn, '#watch-folders'), []);
  } finally {
    await s.close();
  }
});
