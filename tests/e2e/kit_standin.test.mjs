// The page's shared pieces as the user meets them: the one modal helper behind every dialog
// (focus in, Tab kept inside, Escape, focus back to the opener) and the one tab-list helper
// behind every tab list (arrows, Home and End, wrapping, selection), and the shared folder
// as data (sent exactly as chosen).
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, closeBrowser } from './page_fake_bridge.mjs';
import { expectPageState } from '../support/expect.mjs';

after(closeBrowser);


// Focus lands on `firstFocus` inside the shown dialog; Tab from the panel's last focusable
// goes to its first and Shift+Tab back; Escape closes and the focus returns to the opener.
async function checkModal(s, { name, opener, open, overlay, panel, firstFocus, stillOpen = [] }) {
  const { page } = s;
  await page.focus(opener);
  await open(page);
  await page.waitForSelector(`${overlay}:not([hidden])`);
  if (firstFocus) await expectPageState(page, () => document.activeElement?.id, firstFocus, { what: `${name}: the focus moved in` });
  const ends = () => page.evaluate((sel) => {
    const box = document.querySelector(sel);
    const items = [...box.querySelectorAll('a[href], button:not([disabled]), input:not([disabled]), select:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex="-1"])')]
      .filter((n) => !n.closest('[hidden]') && n.getClientRects().length > 0 && getComputedStyle(n).visibility !== 'hidden');
    window.__ends = [items[0], items[items.length - 1]];
    return items.length;
  }, panel);
  assert.ok(await ends() >= 1, `${name}: something to focus`);
  await page.evaluate(() => window.__ends[1].focus());
  await page.keyboard.press('Tab');
  assert.equal(await page.evaluate(() => document.activeElement === window.__ends[0]), true, `${name}: Tab wraps to the first`);
  await page.keyboard.press('Shift+Tab');
  assert.equal(await page.evaluate(() => document.activeElement === window.__ends[1]), true, `${name}: Shift+Tab wraps to the last`);
  await page.keyboard.press('Escape');
  await page.locator(overlay).waitFor({ state: 'hidden', timeout: 30000 });  // Escape closes
  for (const other of stillOpen) assert.equal(await page.isVisible(other), true, `${name}: ${other} stays open`);
  assert.equal(await page.evaluate((sel) => document.activeElement === document.querySelector(sel), opener), true, `${name}: focus returns to the opener`);
}

test('every dialog: focus in, Tab kept inside, Escape closes, focus back where it was', async () => {
  const cases = [
    { name: 'settings', opener: '#settings-open', open: (p) => p.keyboard.press('Enter'), overlay: '#settings-overlay', panel: '#settings-overlay .modal', firstFocus: 'settings-close' },
    { name: 'shortcuts sheet', opener: '#theme-toggle', open: (p) => p.keyboard.press('?'), overlay: '#shortcuts-overlay', panel: '#shortcuts-overlay', firstFocus: 'shortcuts-close' },
    { name: 'setup', opener: '#rc-standard-edit', open: (p) => p.keyboard.press('Enter'), overlay: '#config-overlay', panel: '#config-overlay .modal', firstFocus: 'rs-select' },
  ];
  for (const c of cases) {
    const s = await openPage();
    try {
      await checkModal(s, c);
      assert.deepEqual(s.errors, []);
    } finally {
      await s.close();
    }
  }
});

test('the app dialog over the setup: Escape closes only the dialog and gives the focus back inside the setup', async () => {
  const s = await openPage();
  try {
    await s.page.click('#rc-standard-edit');
    await s.page.waitForSelector('#rs-delete');
    await checkModal(s, {
      name: 'app dialog', opener: '#rs-delete', open: (p) => p.keyboard.press('Enter'),
      overlay: '#app-dialog-overlay', panel: '#app-dialog-overlay .app-dialog', firstFocus: 'app-dialog-ok',
      stillOpen: ['#config-overlay'],
    });
    assert.equal(s.calls.some((c) => c.cmd === 'delete_ruleset'), false, 'Escape answers no');
    // With a dialog open the view shortcuts stand down.
    await s.page.keyboard.press('Control+2');
    assert.equal(await s.page.isVisible('#view-audit'), true);
  } finally {
    await s.close();
  }
});

test('every tab list: arrows move and wrap, Home and End reach the ends, selection as the list wants', async () => {
  const cases = [
    // The rail moves the focus only; Enter shows the view.
    { name: 'rail', tabs: '.rail .tab', prepare: async () => {}, follows: false, selectedClass: 'is-active' },
    { name: 'editor tabs', tabs: '.rs-tab', prepare: async (p) => { await p.click('#rc-standard-edit'); await p.click('#rs-details summary'); }, follows: true, selectedClass: 'is-active' },
    { name: 'settings', tabs: '.settings-tab', prepare: async (p) => { await p.click('#settings-open'); }, follows: true, selectedClass: 'is-active' },
    { name: 'New menu', tabs: '.sf-tab', prepare: async (p) => { await p.click('#rc-standard-edit'); await p.click('#rs-new'); }, follows: false, selectedClass: 'is-open' },
  ];
  for (const c of cases) {
    const s = await openPage();
    const { page } = s;
    try {
      await c.prepare(page);
      const count = await page.locator(c.tabs).count();
      assert.ok(count >= 3, `${c.name}: tabs found`);
      const at = () => page.evaluate((sel) => [...document.querySelectorAll(sel)].indexOf(document.activeElement), c.tabs);
      const selected = () => page.evaluate(([sel, cls]) => [...document.querySelectorAll(sel)].findIndex((t) => t.classList.contains(cls)), [c.tabs, c.selectedClass]);
      const before = await selected();
      await page.locator(c.tabs).first().focus();
      const steps = [
        ['ArrowDown', 1], ['ArrowRight', 2], ['ArrowUp', 1], ['ArrowLeft', 0],
        ['ArrowUp', count - 1], ['ArrowDown', 0], ['End', count - 1], ['Home', 0],
      ];
      for (const [key, want] of steps) {
        await page.keyboard.press(key);
        assert.equal(await at(), want, `${c.name}: ${key} focuses tab ${want}`);
        if (c.follows) assert.equal(await selected(), want, `${c.name}: ${key} selects the tab it moves to`);
      }
      if (!c.follows) assert.equal(await selected(), before, `${c.name}: arrows leave the selection alone`);
      if (c.follows) {
        const stops = await page.evaluate((sel) => [...document.querySelectorAll(sel)].filter((t) => t.tabIndex === 0).length, c.tabs);
        assert.equal(stops, 1, `${c.name}: one tab stop`);
      }
      assert.deepEqual(s.errors, []);
    } finally {
      await s.close();
    }
  }
});

// A chosen folder is taken exactly; a typed or pasted one loses only the blanks around it.
test('the folder reaches the scan exactly as chosen, and as typed less the blanks around it', async () => {
  const cases = [
    { name: 'picked', folder: '/srv/jobs/Tower ', pick: true, expected: '/srv/jobs/Tower ' },
    { name: 'typed', folder: '  /srv/jobs/ Lobby  ', pick: false, expected: '/srv/jobs/ Lobby' },
  ];
  for (const c of cases) {
    const s = await openPage({ handlers: { __dialog_open: () => c.folder, scan_folder: () => ({ root: c.folder, total: 0, compliant: 0, proposals: [] }) } });
    const { page } = s;
    try {
      if (c.pick) {
        await page.click('#rc-folder');
      } else {
        await page.click('#rc-standard-edit');
        await page.click('#config-back');
        await page.fill('#path', c.folder);
        await page.click('#config-next');
        await page.click('#scan');
      }
      await page.waitForFunction(() => document.getElementById('audit-empty-title').textContent === 'No files found');
      const scans = s.calls.filter((x) => x.cmd === 'scan_folder');
      assert.equal(scans.length, 1, `${c.name}: one scan`);
      assert.equal(scans[0].args.path, c.expected, `${c.name}: the exact name`);
      assert.equal(await page.textContent('#rail-folder-text'), c.expected, `${c.name}: the rail shows it`);
      assert.equal(await page.inputValue('#path'), c.folder, `${c.name}: the setup box shows it`);
    } finally {
      await s.close();
    }
  }
});
