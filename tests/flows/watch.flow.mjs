// The Watch view with the real core: real inotify watches, their events carried to the page by
// the bridge, Reveal written down by the opener, Fix landing on the audit row of the flagged
// file, and the fix applied on disk; an alert from another watched folder makes that folder
// the shared one first.
import assert from 'node:assert/strict';
import { mkdirSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { freshFolder, until, writeOffice } from './fixtures.mjs';
import { assertNothingCut, at960, inEachTheme, tabGoesOn } from './layout.mjs';

async function chooseFolder(app, folder) {
  await app.queueDialogAnswers([folder]);
  await app.click('#rc-folder');
  await app.waitFor((f) => document.getElementById('rail-folder-text').textContent === f, { args: [folder], what: 'the folder chosen' });
}

async function watchShared(app, folder) {
  await app.click('#tab-watch');
  await app.click(await app.exec(() => (document.getElementById('watch-panel').hidden ? '#watch-empty-add' : '#watch-add')));
  await app.waitFor((f) => document.querySelector(`#watch-folders li[data-path="${f}"]`), { args: [folder], what: 'the folder watched' });
}

const alertRow = (file) => `#watch-alerts > li[data-path="${file}"]`;
const waitAlert = (app, file) => app.waitFor((f) => document.querySelector(`#watch-alerts > li[data-path="${f}"]`),
  { args: [file], timeout: 15000, what: `the alert for ${file}` });
// The flash of `file`'s audit row stands 1.7 s, which a busy machine may take before a poll
// looks: it is recorded from before the click that asks for it, and waited for as seen.
const recordFlash = (app, file) => app.record((f) => Boolean(document.querySelector(`#view-audit:not([hidden]) .row.row-flash[data-path="${f}"]`)),
  { args: [file] });
const sawFlash = (flash, file) => flash.saw(true, { what: `the audit row of ${file} flashed` });

// Whether the audit row of `f` lies wholly inside the visible part of the list (the list's
// box within the window, with nothing laid over the row's top or bottom) and has the focus.
function rowInList(f) {
  const row = document.querySelector(`#view-audit .row[data-path="${f}"]`);
  const list = document.getElementById('list');
  if (!row || !list) return false;
  const box = row.getBoundingClientRect();
  const seen = list.getBoundingClientRect();
  const view = { top: Math.max(seen.top, 0), bottom: Math.min(seen.bottom, window.innerHeight) };
  const x = Math.min(box.left + 8, window.innerWidth - 1);
  const onTop = (y) => { const hit = document.elementFromPoint(x, y); return Boolean(hit && row.contains(hit)); };
  return box.top >= view.top - 0.5 && box.bottom <= view.bottom + 0.5 && onTop(box.top + 2) && onTop(box.bottom - 2)
    && document.activeElement === row;
}

// Fix on `file`'s alert lands on its audit row, wholly in view, and it stays there once every
// row of the list is drawn.
async function fixLandsInView(app, file) {
  const flash = await recordFlash(app, file);
  await app.click(`${alertRow(file)} button[data-action="fix"]`);
  await sawFlash(flash, file);
  await app.waitFor(rowInList, { args: [file], what: 'the flagged row wholly in view, focused' });
  await app.waitFor(() => /^Scanned /.test(document.getElementById('app-status').textContent), { what: 'the scan' });
  await app.exec(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(r, 0)))));
  assert.equal(await app.exec(rowInList, file), true, 'the flagged row stays in view');
}

export default [{
  name: 'a file saved with a bad name alerts at once; Reveal, Fix, and the fix applied on disk',
  async run(open) {
    const root = freshFolder('dv-flow-watch-');
    writeFileSync(path.join(root, 'existing file.dwg'), '');  // already there: never alerted
    // Enough rows before and after the flagged file that its row is found by scrolling.
    for (let i = 0; i < 80; i += 1) writeFileSync(path.join(root, `Sheet ${String(i).padStart(2, '0')}.DWG`), '');
    const app = await open();
    try {
      await app.closeWelcome();
      await app.click('#tab-watch');
      await chooseFolder(app, root);
      await watchShared(app, root);
      const file = path.join(root, 'Site Plan.DWG');
      writeFileSync(file, 'x');
      await waitAlert(app, file);
      const row = await app.exec((s) => document.querySelector(s).textContent, alertRow(file));
      assert.match(row, /Site Plan\.DWG/);
      assert.match(row, /should fix/);
      assert.match(row, /suggested: site-plan\.dwg/);
      await app.waitFor(() => /^Live — 1 file checked · 1 flagged · last: Site Plan\.DWG/.test(document.getElementById('watch-live').textContent),
        { what: 'the live line' });
      assert.equal(await app.exec(() => document.querySelectorAll('#watch-alerts > li').length), 1);
      await app.screenshot('watch-alert');

      // The page shows nothing for a reveal: the opener's log is where it lands.
      await app.click(`${alertRow(file)} button[data-action="reveal"]`);
      await until(async () => (await app.openerLog()).length > 0, { what: 'the reveal in the opener log' });
      assert.deepEqual(await app.openerLog(), [{ op: 'reveal_path', target: file }]);

      await fixLandsInView(app, file);
      await app.screenshot('watch-fix');
      await app.waitFor(() => /^Scanned /.test(document.getElementById('app-status').textContent), { what: 'the scan' });
      await app.click('#apply');
      await app.waitFor(() => { const b = document.getElementById('confirm-yes'); return b && !b.disabled && b.offsetParent !== null; },
        { what: 'the confirmation' });
      await app.click('#confirm-yes');
      await app.waitFor(() => document.getElementById('app-status').textContent === 'Done.', { what: 'the apply' });
      assert.deepEqual(readdirSync(root).filter((n) => !/^sheet-\d+\.dwg$/.test(n)).sort(), ['existing-file.dwg', 'site-plan.dwg']);
    } finally {
      await app.close();
      rmSync(root, { recursive: true, force: true });
    }
  },
}, {
  name: 'Fix on an alert from another watched folder makes that folder the shared one first',
  async run(open) {
    const a = freshFolder('dv-flow-watch-a-');
    const b = freshFolder('dv-flow-watch-b-');
    const app = await open();
    try {
      await app.closeWelcome();
      await app.click('#tab-watch');
      await chooseFolder(app, a);
      await watchShared(app, a);
      await chooseFolder(app, b);
      await watchShared(app, b);
      await chooseFolder(app, a);
      mkdirSync(path.join(b, 'Sub Folder'));
      const file = path.join(b, 'Sub Folder', 'Level 2 PLAN.dwg');
      writeFileSync(file, 'x');
      await waitAlert(app, file);
      const flash = await recordFlash(app, file);
      await app.click(`${alertRow(file)} button[data-action="fix"]`);
      await app.waitFor((f) => document.getElementById('rail-folder-text').textContent === f, { args: [b], what: 'the watched folder shared' });
      await sawFlash(flash, file);
      assert.notEqual(await app.exec(() => document.getElementById('app-status').textContent), 'That file isn’t in the folder anymore — it may have been renamed or moved.');
    } finally {
      await app.close();
      rmSync(a, { recursive: true, force: true });
      rmSync(b, { recursive: true, force: true });
    }
  },
}, {
  name: 'Fix on an alert from a watched folder deleted since says the folder is gone, never opening the shared folder’s results',
  async run(open) {
    const a = freshFolder('dv-flow-watch-kept-');
    const b = freshFolder('dv-flow-watch-gone-');
    writeFileSync(path.join(a, 'Site Plan.DWG'), 'x');
    const app = await open();
    try {
      await app.closeWelcome();
      await app.click('#tab-watch');
      await chooseFolder(app, b);
      await watchShared(app, b);
      await chooseFolder(app, a);
      await watchShared(app, a);
      const file = path.join(b, 'Level 2 PLAN.dwg');
      writeFileSync(file, 'x');
      await waitAlert(app, file);
      rmSync(b, { recursive: true, force: true });
      await app.waitFor((f) => !document.querySelector(`#watch-folders li[data-path="${f}"]`), { args: [b], timeout: 15000, what: 'the deleted folder’s watch stopped' });
      await app.click(`${alertRow(file)} button[data-action="fix"]`);
      await app.expectText('#app-status', `“${b}” was deleted or moved, so its files can’t be opened in the Audit. Choose the folder where it is now to check them again.`);
      assert.deepEqual(await app.exec(() => ({
        watch: !document.getElementById('view-watch').hidden,
        audit: !document.getElementById('view-audit').hidden,
        folder: document.getElementById('rail-folder-text').textContent,
      })), { watch: true, audit: false, folder: a }, 'the Watch view stays, on the folder chosen');
    } finally {
      await app.close();
      rmSync(a, { recursive: true, force: true });
      rmSync(b, { recursive: true, force: true });
    }
  },
}, {
  name: '960×720, light and dark, an office folder watched with one alert: the view cuts nothing short',
  async run(open) {
    const root = writeOffice(freshFolder('dv-flow-watch-office-'));
    const app = await open();
    try {
      await app.closeWelcome();
      await at960(app);
      await app.click('#tab-watch');
      await chooseFolder(app, root);
      await watchShared(app, root);
      const file = path.join(root, 'P-102 Harbour School', 'Drawings', 'Roof Plan REV C (copy).dwg');
      writeFileSync(file, 'x');
      await waitAlert(app, file);
      // Ctrl+5 from another view lands the focus on the view's heading, in sight.
      await app.press('Control+1');
      await app.press('Control+5');
      await app.waitFor(() => {
        const a = document.activeElement;
        const box = a.getBoundingClientRect();
        return a.closest('#view-watch') && a.tagName === 'H2' && box.height > 0 && box.top >= 0 && box.bottom <= window.innerHeight;
      }, { what: 'the Watch heading focused and in view' });
      await inEachTheme(app, async (theme) => {
        await assertNothingCut(app, '#view-watch', 'Watch');
        await app.screenshot(`watch-960-${theme}`);
      });
    } finally {
      await app.close();
      rmSync(root, { recursive: true, force: true });
    }
  },
}, {
  name: 'by keyboard: Enter on Watch this folder lands on the folder’s row, which names the standard the watch uses',
  async run(open) {
    const a = freshFolder('dv-flow-watch-keys-a-');
    const b = freshFolder('dv-flow-watch-keys-b-');
    const app = await open();
    try {
      await app.closeWelcome();
      const standard = await app.exec(() => document.getElementById('rail-standard').value);
      await app.click('#tab-watch');
      await chooseFolder(app, a);
      // The idle face's button, then the panel's: each goes away or turns into "Watching this folder".
      for (const [folder, button] of [[a, '#watch-empty-add'], [b, '#watch-add']]) {
        if (folder === b) await chooseFolder(app, b);
        await app.exec((s) => document.querySelector(s).focus(), button);
        await app.press('Enter');
        await app.waitFor((f) => document.querySelector(`#watch-folders li[data-path="${f}"]`), { args: [folder], what: 'the folder watched' });
        await app.waitFor((f) => document.activeElement?.dataset?.path === f, { args: [folder], what: `the focus on the row of ${folder}` });
        assert.equal(await app.exec(() => document.activeElement.querySelector('.watch-folder-standard').textContent), `standard: ${standard}`);
        await tabGoesOn(app);
      }
      await app.screenshot('watch-folders-standard');
    } finally {
      await app.close();
      rmSync(a, { recursive: true, force: true });
      rmSync(b, { recursive: true, force: true });
    }
  },
}, {
  name: 'Fix on a file in the middle of a long list, at 960×720, from a view scrolled: the row is wholly in view',
  async run(open) {
    const root = writeOffice(freshFolder('dv-flow-watch-middle-'));
    const app = await open();
    try {
      await app.closeWelcome();
      await at960(app);
      await chooseFolder(app, root);
      await app.waitFor(() => /^Scanned /.test(document.getElementById('app-status').textContent), { timeout: 60000, what: 'the first scan' });
      await watchShared(app, root);
      const file = path.join(root, 'P-102 Harbour School', 'Drawings', 'Mid Plan REV B.dwg');
      writeFileSync(file, 'x');
      await waitAlert(app, file);
      await fixLandsInView(app, file);
      await app.screenshot('watch-fix-middle');
    } finally {
      await app.close();
      rmSync(root, { recursive: true, force: true });
    }
  },
}];
