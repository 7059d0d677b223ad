// The frame of the page: welcome, theme, rail, shortcuts, help links and Settings.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import path from 'node:path';
import { openPage, closeBrowser, repoRoot, holdReplies, SAMPLE_RULESET } from './page_fake_bridge.mjs';

after(closeBrowser);

// Waits for `sel` to be shown or hidden, as `want` says.
const expectVisible = (page, sel, want, what = `${sel} ${want ? 'shown' : 'hidden'}`) =>
  page.locator(sel).waitFor({ state: want ? 'visible' : 'hidden', timeout: 30000 })
    .catch((e) => assert.fail(`${what}: ${e.message.split('\n')[0]}`));

// Switches the system's colour scheme to each of `schemes` in turn, and waits after each for
// the change event: a listener of the test's, added after the page's own, has seen it, so the
// page's listener has run too (change events go to the oldest query list first).
async function schemeFlips(page, schemes) {
  await page.evaluate(() => {
    window.__schemeChanges = 0;
    matchMedia('(prefers-color-scheme: dark)').addEventListener('change', () => { window.__schemeChanges += 1; });
  });
  for (const [i, colorScheme] of schemes.entries()) {
    await page.emulateMedia({ colorScheme });
    await page.waitForFunction((n) => window.__schemeChanges === n, i + 1);
  }
}

test('the welcome shows on a first run, closes four ways and stays closed after a reload', async () => {
  const ways = {
    escape: (page) => page.keyboard.press('Escape'),
    close: (page) => page.click('#onboard-close'),
    backdrop: (page) => page.mouse.click(5, 5),
    main: (page) => page.click('#onboard-go'),
  };
  for (const [way, dismiss] of Object.entries(ways)) {
    const s = await openPage({ seen: false });
    try {
      await expectVisible(s.page, '#onboard-overlay', true, `${way}: shown on first run`);
      assert.equal(await s.page.evaluate(() => document.activeElement.id), 'onboard-go');
      await dismiss(s.page);
      await expectVisible(s.page, '#onboard-overlay', false, `${way}: closed`);
      assert.equal(await s.page.evaluate(() => localStorage.getItem('dvl_seen')), '1');
      await s.page.reload();
      await s.page.waitForFunction(() => document.readyState === 'complete');
      await expectVisible(s.page, '#onboard-overlay', false, `${way}: not shown again`);
    } finally {
      await s.close();
    }
  }
});

test('the welcome\'s main button picks the folder, which the rail then shows', async () => {
  const folder = '/work/drawings/Project Alpha';
  const s = await openPage({ seen: false, handlers: { __dialog_open: () => folder } });
  try {
    await s.page.click('#onboard-go');
    await s.page.waitForFunction((f) => document.getElementById('rail-folder-text').textContent === f, folder);
    const picks = s.calls.filter((c) => c.cmd === '__dialog_open');
    assert.equal(picks.length, 1);
    assert.equal(picks[0].args.directory, true);
    assert.equal(await s.page.evaluate(() => document.getElementById('rc-folder').classList.contains('is-empty')), false);
    assert.equal(await s.page.getAttribute('#rc-folder', 'title'), 'Choose / change the folder to audit');
    assert.equal(await s.page.getAttribute('#rail-folder-text', 'title'), folder);
  } finally {
    await s.close();
  }
});

test('the welcome traps Tab between its two buttons', async () => {
  const s = await openPage({ seen: false });
  try {
    const ids = [];
    for (let i = 0; i < 3; i += 1) {
      await s.page.keyboard.press('Tab');
      ids.push(await s.page.evaluate(() => document.activeElement.id));
    }
    assert.deepEqual(ids, ['onboard-close', 'onboard-go', 'onboard-close']);
  } finally {
    await s.close();
  }
});

test('a pinned theme ignores the system; an unpinned one follows it', async () => {
  const s = await openPage({ colorScheme: 'light' });
  const theme = () => s.page.evaluate(() => document.documentElement.getAttribute('data-theme'));
  try {
    assert.equal(await theme(), 'light');
    await s.page.emulateMedia({ colorScheme: 'dark' });
    await s.page.waitForFunction(() => document.documentElement.getAttribute('data-theme') === 'dark')
      .catch(() => {});
    assert.equal(await theme(), 'dark', 'follows the system while unpinned');
    assert.equal(await s.page.getAttribute('#theme-toggle', 'title'), 'Switch to light mode');
    assert.equal(await s.page.getAttribute('#theme-toggle', 'aria-pressed'), 'true');
    await s.page.click('#theme-toggle');
    assert.equal(await theme(), 'light');
    assert.equal(await s.page.evaluate(() => localStorage.getItem('dvl_theme')), 'light');
    await schemeFlips(s.page, ['light', 'dark']);
    assert.equal(await theme(), 'light', 'pinned: the system is not followed');
    await s.page.reload();
    await s.page.waitForFunction(() => document.readyState === 'complete');
    assert.equal(await theme(), 'light', 'pinned across a reload');
  } finally {
    await s.close();
  }
});

test('with local storage refused the page still works: welcome each start, toggle holds for the run', async () => {
  const s = await openPage({ colorScheme: 'light' });
  const theme = () => s.page.evaluate(() => document.documentElement.getAttribute('data-theme'));
  try {
    await s.context.addInitScript(() => {
      Object.defineProperty(window, 'localStorage', { get() { throw new DOMException('refused', 'SecurityError'); } });
    });
    for (const start of ['first', 'second']) {
      await s.page.reload();
      await s.page.waitForFunction(() => document.readyState === 'complete');
      await expectVisible(s.page, '#onboard-overlay', true, `${start} start: welcome shown`);
      assert.equal(await s.page.evaluate(() => document.getElementById('rail').classList.contains('is-collapsed')), false);
      await s.page.keyboard.press('Escape');
      await expectVisible(s.page, '#onboard-overlay', false, `${start} start: welcome closes`);
    }
    await s.page.click('#theme-toggle');
    assert.equal(await theme(), 'dark');
    await schemeFlips(s.page, ['dark', 'light']);
    assert.equal(await theme(), 'dark', 'the toggled theme holds though it could not be stored');
    assert.deepEqual(s.errors, []);
  } finally {
    await s.close();
  }
});

test('the rail collapses and stays collapsed after a reload', async () => {
  const s = await openPage();
  try {
    await s.page.click('#rail-collapse');
    assert.equal(await s.page.evaluate(() => document.getElementById('rail').classList.contains('is-collapsed')), true);
    assert.equal(await s.page.getAttribute('#rail-collapse', 'aria-label'), 'Expand sidebar');
    assert.equal(Math.round((await s.page.locator('#rail').boundingBox()).width), 60, 'an icon strip');
    assert.equal(await s.page.isVisible('.tab-label >> nth=0'), false);
    assert.equal(await s.page.getAttribute('#rail-collapse', 'aria-expanded'), 'false');
    await s.page.reload();
    await s.page.waitForFunction(() => document.readyState === 'complete');
    assert.equal(await s.page.evaluate(() => document.getElementById('rail').classList.contains('is-collapsed')), true);
    await s.page.click('#rail-collapse');
    assert.equal(await s.page.evaluate(() => localStorage.getItem('dvl_rail_collapsed')), '0');
  } finally {
    await s.close();
  }
});

test('view shortcuts switch views, and stand down in a field, with Alt, or over a modal', async () => {
  const s = await openPage();
  const shown = () => s.page.evaluate(() => [...document.querySelectorAll('.canvas > .view')].filter((v) => !v.hidden).map((v) => v.id));
  try {
    const table = [['Control+3', 'view-reorg'], ['Control+6', 'view-history'], ['Control+2', 'view-duplicates'],
      ['Control+4', 'view-xref'], ['Control+5', 'view-watch'], ['Control+1', 'view-audit']];
    for (const [keys, id] of table) {
      await s.page.keyboard.press(keys);
      assert.deepEqual(await shown(), [id], keys);
    }
    await s.page.keyboard.press('Control+Alt+3');
    assert.deepEqual(await shown(), ['view-audit'], 'Ctrl+Alt+3 does nothing');
    await s.page.keyboard.press('Control+7');
    assert.deepEqual(await shown(), ['view-audit'], 'Ctrl+7: no seventh view in the rail');
    // The rail and the shortcuts sheet name the same views in the same order as Ctrl+1 … 6.
    const rail = await s.page.$$eval('.rail .tab', (tabs) => tabs.map((t) => [t.dataset.view, t.textContent]));
    assert.deepEqual(rail.map(([view]) => view), ['audit', 'duplicates', 'reorg', 'xref', 'watch', 'history']);
    const sheet = await s.page.$$eval('#sc-views > dt', (dts) => dts.map((d) => d.textContent));
    assert.deepEqual(sheet, [...rail.map(([, label]) => label), 'Choose / change folder']);

    await s.page.click('#rc-standard-edit');
    await expectVisible(s.page, '#config-overlay', true);
    await s.page.click('#config-back');
    await s.page.focus('#path');
    await s.page.keyboard.press('Control+3');
    assert.deepEqual(await shown(), ['view-audit'], 'inside a field');
    await s.page.focus('#config-close');
    await s.page.keyboard.press('Control+3');
    assert.deepEqual(await shown(), ['view-audit'], 'over the setup modal');
    await s.page.keyboard.press('Escape');
    await expectVisible(s.page, '#config-overlay', false);
  } finally {
    await s.close();
  }
});

test('"?" opens and closes the sheet, and types a question mark in a field', async () => {
  const s = await openPage();
  try {
    await s.page.keyboard.press('?');
    await expectVisible(s.page, '#shortcuts-overlay', true);
    await s.page.keyboard.press('?');
    await expectVisible(s.page, '#shortcuts-overlay', false);
    await s.page.keyboard.press('Control+/');
    await expectVisible(s.page, '#shortcuts-overlay', true);
    await s.page.keyboard.press('Escape');
    await expectVisible(s.page, '#shortcuts-overlay', false);
    await s.page.click('#rc-standard-edit');
    await s.page.click('#config-back');
    await s.page.focus('#path');
    await s.page.keyboard.type('a?b');
    assert.equal(await s.page.inputValue('#path'), 'a?b');
    await expectVisible(s.page, '#shortcuts-overlay', false);
  } finally {
    await s.close();
  }
});

test('the shortcuts sheet opens from the help menu, closes three ways and gives the focus back', async () => {
  const s = await openPage();
  const focused = () => s.page.evaluate(() => document.activeElement.id);
  const ways = {
    escape: () => s.page.keyboard.press('Escape'),
    close: () => s.page.click('#shortcuts-close'),
    backdrop: () => s.page.mouse.click(5, 5),
  };
  try {
    for (const [way, dismiss] of Object.entries(ways)) {
      await s.page.click('#help-toggle');
      await s.page.click('#help-shortcuts');
      await expectVisible(s.page, '#shortcuts-overlay', true, `${way}: open`);
      await expectVisible(s.page, '#help-menu', false, `${way}: the menu closed`);
      assert.equal(await focused(), 'shortcuts-close');
      await s.page.keyboard.press('Tab');
      assert.equal(await focused(), 'shortcuts-close', `${way}: Tab stays inside`);
      await dismiss();
      await expectVisible(s.page, '#shortcuts-overlay', false, `${way}: closed`);
      assert.equal(await focused(), 'help-toggle', `${way}: focus back on the help button`);
    }
    await s.page.click('#settings-open');
    await s.page.keyboard.press('?');
    await expectVisible(s.page, '#shortcuts-overlay', false, 'over another overlay "?" does nothing');
    await expectVisible(s.page, '#settings-overlay', true);
  } finally {
    await s.close();
  }
});

test('arrow keys move focus in the tab list without switching; Enter switches', async () => {
  const s = await openPage();
  try {
    await s.page.focus('#tab-audit');
    await s.page.keyboard.press('ArrowDown');
    await s.page.keyboard.press('ArrowDown');
    assert.equal(await s.page.evaluate(() => document.activeElement.id), 'tab-reorg');
    await expectVisible(s.page, '#view-audit', true);
    await s.page.keyboard.press('Enter');
    await expectVisible(s.page, '#view-reorg', true);
    assert.equal(await s.page.getAttribute('#tab-reorg', 'aria-selected'), 'true');
    assert.equal(await s.page.getAttribute('#tab-reorg', 'tabindex'), '0');
    await s.page.keyboard.press('End');
    assert.equal(await s.page.evaluate(() => document.activeElement.id), 'tab-history');
    await s.page.keyboard.press('ArrowDown');
    assert.equal(await s.page.evaluate(() => document.activeElement.id), 'tab-audit', 'wraps around');
  } finally {
    await s.close();
  }
});

test('help links reach open_url with the exact address; the page never navigates', async () => {
  const s = await openPage();
  const Q = 'utm_source=app&utm_medium=in-app&utm_campaign=help';
  try {
    await s.page.click('#help-toggle');
    await expectVisible(s.page, '#help-menu', true);
    assert.equal(await s.page.evaluate(() => document.activeElement.textContent), 'Getting started');
    await s.page.click('#help-menu >> text=FAQ');
    await s.page.click('#foot >> text=Help');
    await s.page.click('#audit-empty >> text=Learn more →');
    await s.page.waitForFunction(() => true);
    const urls = s.calls.filter((c) => c.cmd === 'open_url').map((c) => c.args.url);
    assert.deepEqual(urls, [
      `https://dravolint.app/faq?${Q}`,
      `https://dravolint.app/docs/getting-started?${Q}`,
      `https://dravolint.app/docs/getting-started?${Q}#the-workflow`,
    ]);
    await expectVisible(s.page, '#help-menu', false, 'an item closes the menu');
    assert.equal(new URL(s.page.url()).pathname, '/index.html');
    await s.page.click('#help-toggle');
    await s.page.keyboard.press('Escape');
    await expectVisible(s.page, '#help-menu', false);
    assert.equal(await s.page.evaluate(() => document.activeElement.id), 'help-toggle');
  } finally {
    await s.close();
  }
});

test('Settings: the switches write, revert on a refused write, and the version line reads', async () => {
  const settings = { tray: false, crash: false };
  let failNext = null;
  const s = await openPage({
    handlers: {
      get_close_to_tray: () => settings.tray,
      get_crash_opt_in: () => settings.crash,
      set_close_to_tray: ({ enabled }) => {
        if (failNext) { const e = failNext; failNext = null; throw e; }
        settings.tray = enabled;
        return null;
      },
      set_crash_opt_in: ({ enabled }) => { settings.crash = enabled; return null; },
    },
  });
  try {
    await s.page.click('#settings-open');
    await s.page.waitForFunction(() => document.getElementById('app-version-line').textContent !== '');
    assert.equal(await s.page.textContent('#app-version-line'), 'Dravolint v1.0.4');
    await s.page.check('#tray-optin');
    await s.page.waitForFunction(() => document.getElementById('tray-msg').textContent !== '');
    assert.equal(await s.page.textContent('#tray-msg'), 'Closing the window now hides Dravolint to the system tray.');
    assert.equal(settings.tray, true);

    const msgLook = (id) => s.page.$eval(id, (n) => ({ error: n.classList.contains('is-error'), color: getComputedStyle(n).color }));
    const okLook = await msgLook('#tray-msg');
    assert.equal(okLook.error, false);
    failNext = 'Is a directory (os error 21)';
    await s.page.uncheck('#tray-optin').catch(() => {});
    await s.page.waitForFunction(() => document.getElementById('tray-msg').textContent.startsWith('The setting'));
    assert.equal(await s.page.isChecked('#tray-optin'), true, 'reverted');
    assert.equal(await s.page.textContent('#tray-msg'), 'The setting wasn’t saved: Is a directory (os error 21)');
    const failLook = await msgLook('#tray-msg');
    assert.equal(failLook.error, true, 'a refused write is told in the error style');
    assert.notEqual(failLook.color, okLook.color, 'not in the success colour');
    assert.equal(settings.tray, true);
    await s.page.uncheck('#tray-optin');
    await s.page.waitForFunction(() => document.getElementById('tray-msg').textContent === 'Closing the window now quits Dravolint.');
    assert.equal((await msgLook('#tray-msg')).error, false, 'a write that works is told in the success style again');
    await s.page.check('#tray-optin');
    await s.page.waitForFunction(() => document.getElementById('tray-msg').textContent.startsWith('Closing the window now hides'));

    await s.page.click('#stab-privacy');
    await expectVisible(s.page, '#pane-privacy', true);
    await expectVisible(s.page, '#pane-general', false);
    await s.page.check('#crash-optin');
    await s.page.waitForFunction(() => document.getElementById('crash-msg').textContent !== '');
    assert.equal(await s.page.textContent('#crash-msg'), 'Thanks — anonymous crash reports are on. No file names or paths are ever sent.');
    assert.equal(settings.crash, true);

    await s.page.keyboard.press('Escape');
    await expectVisible(s.page, '#settings-overlay', false);
    await s.page.click('#settings-open');
    await expectVisible(s.page, '#pane-general', true, 'opens on General');
    assert.equal(await s.page.textContent('#tray-msg'), '', 'messages emptied on reopening');
    assert.equal(await s.page.textContent('#crash-msg'), '');
    await s.page.waitForFunction(() => document.getElementById('crash-optin').checked);
    assert.equal(await s.page.isChecked('#tray-optin'), true);
  } finally {
    await s.close();
  }
});

test('Settings: a failed read at opening leaves each box and the version line as they were', async () => {
  let reads = 'fail';
  const answer = (value) => () => { if (reads === 'fail') throw 'read settings: Permission denied'; return value; };
  const s = await openPage({
    handlers: { get_close_to_tray: answer(true), get_crash_opt_in: answer(true), app_version: answer('1.0.4') },
  });
  const state = () => s.page.evaluate(() => ({
    tray: document.getElementById('tray-optin').checked,
    crash: document.getElementById('crash-optin').checked,
    version: document.getElementById('app-version-line').textContent,
  }));
  // Opening reads the three in one go: settled once each has had its reply taken in.
  const settle = () => Promise.all(['get_close_to_tray', 'get_crash_opt_in', 'app_version'].map((c) => s.replies(c)));
  try {
    await s.page.click('#settings-open');
    await settle();
    assert.deepEqual(await state(), { tray: false, crash: false, version: '' }, 'first opening: cleared and empty');
    await s.page.keyboard.press('Escape');

    reads = 'ok';
    await s.page.click('#settings-open');
    await s.page.waitForFunction(() => document.getElementById('app-version-line').textContent !== '');
    await settle();
    assert.deepEqual(await state(), { tray: true, crash: true, version: 'Dravolint v1.0.4' });
    await s.page.keyboard.press('Escape');

    reads = 'fail';
    await s.page.click('#settings-open');
    await settle();
    assert.deepEqual(await state(), { tray: true, crash: true, version: 'Dravolint v1.0.4' }, 'kept as they were');
    assert.deepEqual(s.errors, []);
  } finally {
    await s.close();
  }
});

test('motion: the jump highlight fades in 1.7s, and stays static under reduced motion', async () => {
  const s = await openPage();
  const probe = () => s.page.evaluate(() => {
    let row = document.getElementById('probe-row');
    if (!row) {
      row = document.createElement('div');
      row.id = 'probe-row';
      row.className = 'hist-row row-flash';
      const details = document.createElement('details');
      details.className = 'rs-details';
      details.id = 'probe-details';
      details.open = true;
      details.append(document.createElement('summary'));
      document.getElementById('canvas').append(row, details);
    }
    const style = getComputedStyle(row);
    const chevron = getComputedStyle(document.querySelector('#probe-details > summary'), '::before');
    return { name: style.animationName, duration: style.animationDuration, ring: style.boxShadow !== 'none',
      turn: chevron.transitionDuration };
  });
  try {
    const moving = await probe();
    assert.equal(moving.name, 'jump-flash');
    assert.equal(moving.duration, '1.7s');
    assert.notEqual(moving.turn, '0s', 'the chevron turns');
    await s.page.emulateMedia({ reducedMotion: 'reduce' });
    const still = await probe();
    assert.equal(still.name, 'none', 'no fade under reduced motion');
    assert.equal(still.ring, true, 'a static highlight instead');
    assert.equal(still.turn, '0s', 'the chevron does not turn');
  } finally {
    await s.close();
  }
});

test('a notice that comes while a confirmation is open waits for its answer, and never answers it', async () => {
  // The layouts the page reads at start come back naming a damaged store set aside, late:
  // the user is already answering a question of the page's own.
  const hold = holdReplies();
  const other = { ...SAMPLE_RULESET, name: 'Other' };
  const s = await openPage({
    handlers: {
      list_layouts: hold.wrap(() => ({ active: '', layouts: [], set_aside: 'layouts.json.corrupt' })),
      list_rulesets: () => ({ active: 'Sample', rulesets: [SAMPLE_RULESET, other] }),
      list_templates: () => [],
      delete_ruleset: () => ({ active: 'Other', rulesets: [other] }),
    },
  });
  const { page } = s;
  try {
    await hold.held();
    await page.click('#rc-standard-edit');
    await page.waitForFunction(() => document.getElementById('rs-name')?.value === 'Sample');
    await page.click('#rs-delete');
    await page.waitForSelector('#app-dialog-overlay:not([hidden])');
    hold.release();
    await s.reply('list_layouts', 1);
    assert.equal(await page.textContent('#app-dialog-title'), 'Delete standard', 'the question still stands');
    assert.equal(await page.isVisible('#app-dialog-cancel'), true);
    await page.click('#app-dialog-ok');
    // The question's answer is the user's: the standard is deleted. The notice comes next.
    await page.waitForFunction(() => !document.getElementById('app-dialog-overlay').hidden
      && document.getElementById('app-dialog-title').textContent === 'Saved layouts set aside');
    assert.equal(s.calls.filter((c) => c.cmd === 'delete_ruleset').length, 1);
    assert.match(await page.textContent('#app-dialog-msg'), /set aside as layouts\.json\.corrupt/);
    await page.click('#app-dialog-ok');
    await expectVisible(page, '#app-dialog-overlay', false);
  } finally {
    await s.close();
  }
});

test('layers: the themed dialog and the clean-up help float above the modals, the help menu between', async () => {
  const s = await openPage();
  try {
    const rows = [
      // class, z-index, width (null: not checked)
      ['onboard-overlay', '50', null],
      ['edit-overlay', '55', null],
      ['help-menu', '60', null],
      ['onboard-overlay app-dialog-overlay', '70', null],
      ['rs-popover', '70', '340px'],
    ];
    for (const [className, z, width] of rows) {
      const got = await s.page.evaluate((c) => {
        const node = document.createElement('div');
        node.className = c;
        document.body.append(node);
        const style = getComputedStyle(node);
        const out = { z: style.zIndex, width: style.width };
        node.remove();
        return out;
      }, className);
      assert.equal(got.z, z, `${className}: layer`);
      if (width) assert.equal(got.width, width, `${className}: width`);
    }
  } finally {
    await s.close();
  }
});

test('a screenshot of each theme is kept for review', async () => {
  const dir = path.join(repoRoot, 'tests/e2e/artifacts');
  mkdirSync(dir, { recursive: true });
  for (const theme of ['light', 'dark']) {
    const s = await openPage({ colorScheme: theme });
    try {
      await s.page.screenshot({ path: path.join(dir, `page-${theme}.png`) });
    } finally {
      await s.close();
    }
  }
});

test('a view whose build fails says so in its place; the page starts and every other view works', async () => {
  // Which view breaks: each build is made to fail in turn where it fills its section.
  for (const [key, body, tab] of [['xref', 'xref-body', '#tab-xref'], ['duplicates', 'dup-body', '#tab-duplicates'], ['watch', 'watch-body', '#tab-watch']]) {
    const s = await openPage({
      init: `(() => {
        const own = Element.prototype.replaceChildren;
        Element.prototype.replaceChildren = function (...nodes) {
          if (this.id === ${JSON.stringify(body)}) throw new Error('broken on purpose');
          return own.apply(this, nodes);
        };
      })()`,
    });
    try {
      await s.page.waitForFunction(() => document.querySelectorAll('.rail .tab').length === 6);
      // The standards loaded and the other views start and switch as usual.
      await s.page.waitForFunction(() => document.getElementById('rail-standard').options.length > 0);
      await s.page.click('#tab-history');
      await s.page.waitForFunction(() => !document.getElementById('view-history').hidden
        && document.querySelector('#history-body').children.length > 0);
      await s.page.click('#tab-reorg');
      await s.page.waitForFunction(() => document.querySelector('#reorg-body').children.length > 0 && !document.getElementById('view-reorg').hidden);
      // The broken view says so where it would be, and stays switchable.
      await s.page.click(tab);
      const note = await s.page.locator(`#view-${key} [role="alert"]`).textContent();
      assert.equal(note, 'This view couldn’t start: broken on purpose', key);
      assert.deepEqual(s.errors, [], `${key}: no uncaught error`);
    } finally {
      await s.close();
    }
  }
});

test('while the keyring takes a key (and may ask for its password), the AI pane says it is waiting for it', async () => {
  const held = [];
  const keyring = () => new Promise((resolve, reject) => held.push({ resolve, reject }));
  const s = await openPage({
    handlers: {
      ai_status: () => ({ provider: 'anthropic', model: '', ready: false, ollama_url: '' }),
      set_ai_config: () => null,
      set_ai_key: keyring,
    },
  });
  try {
    await s.page.click('#settings-open');
    await s.page.click('#stab-ai');
    const message = () => s.page.locator('#ai-msg').textContent();
    // Saving a typed key, then removing it: both wait on the keyring.
    const cases = [
      { act: async () => { await s.page.fill('#ai-key', 'sk-ant-test'); await s.page.click('#ai-save'); }, button: '#ai-save',
        done: 'Saved. Your key is stored securely on this device.' },
      { act: () => s.page.click('#ai-remove'), button: '#ai-remove', done: 'API key removed from this device.' },
    ];
    for (const [i, c] of cases.entries()) {
      await c.act();
      await s.page.waitForFunction((n) => (window.__asked.set_ai_key || 0) === n, i + 1);
      assert.equal(await message(), 'Waiting for the system keyring…', c.button);
      assert.equal(await s.page.locator(c.button).isDisabled(), true);
      held[i].resolve(null);
      await s.page.waitForFunction((t) => document.getElementById('ai-msg').textContent === t, c.done);
    }
    // A refusal replaces the waiting line with the keyring's own words.
    await s.page.fill('#ai-key', 'sk-ant-again');
    await s.page.click('#ai-save');
    await s.page.waitForFunction(() => (window.__asked.set_ai_key || 0) === 3);
    assert.equal(await message(), 'Waiting for the system keyring…');
    held[2].reject('The keyring refused the key.');
    await s.page.waitForFunction(() => document.getElementById('ai-msg').textContent === 'The keyring refused the key.');
  } finally {
    await s.close();
  }
});

test('a folder too long for the rail is cut before its own name, so two folders of one project look apart', async () => {
  const folders = ['/srv/projects/NBA-2201 North Bank Apartments/Drawings', '/srv/projects/NBA-2201 North Bank Apartments/Drawings/',
    '/srv/projects/2402 Mill Lane House Refurbishment and Extension, Phase Two'];
  const s = await openPage({ handlers: { __dialog_open: () => folders.shift() } });
  const { page } = s;
  // What the rail shows of the path: the parts cut short, and whether each is.
  const seen = () => page.evaluate(() => {
    const box = document.getElementById('rail-folder-text').getBoundingClientRect();
    const part = (cls) => {
      const e = document.querySelector(`#rail-folder-text .${cls}`);
      const r = e.getBoundingClientRect();
      // Cut when its text is wider than its box, by any fraction of a pixel (an ellipsis shows).
      const range = document.createRange();
      range.selectNodeContents(e);
      return { text: e.textContent, cut: range.getBoundingClientRect().width > r.width + 0.01, inside: r.left >= box.left - 0.5 && r.right <= box.right + 0.5 };
    };
    return { head: part('rail-folder-head'), name: part('rail-folder-name') };
  });
  try {
    await page.click('#rc-folder');
    await page.waitForFunction(() => document.getElementById('rail-folder-text').textContent.endsWith('Drawings'));
    assert.deepEqual(await seen(), {
      head: { text: '/srv/projects/NBA-2201 North Bank Apartments/', cut: true, inside: true },
      name: { text: 'Drawings', cut: false, inside: true },
    });
    // The end of the path above is what shows, after the ellipsis at its start.
    assert.equal(await page.$eval('#rail-folder-text .rail-folder-head', (e) => getComputedStyle(e).direction), 'rtl');
    await page.click('#rc-folder');
    await page.waitForFunction(() => document.getElementById('rail-folder-text').textContent.endsWith('Drawings/'));
    assert.equal((await seen()).name.text, 'Drawings/');
    // A folder's own name wider than the rail wraps, whole: its end is what tells it apart.
    await page.click('#rc-folder');
    await page.waitForFunction(() => document.getElementById('rail-folder-text').textContent.endsWith('Phase Two'));
    const long = await seen();
    assert.deepEqual(long.name, { text: '2402 Mill Lane House Refurbishment and Extension, Phase Two', cut: false, inside: true });
    assert.ok(await page.$eval('#rail-folder-text .rail-folder-name', (e) => e.getBoundingClientRect().height > 2 * parseFloat(getComputedStyle(e).fontSize)),
      'the name runs on a second line');
    assert.deepEqual(s.errors, []);
  } finally {
    await s.close();
  }
});
