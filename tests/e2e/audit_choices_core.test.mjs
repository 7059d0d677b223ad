// What the audit offers the user to apply and where the page puts its answers: guessed
// reorders start unticked, "Select all" and Apply under a type filter, errors of the setup
// shown in the setup, the drawer's reason for a typed name, and where the focus lands after
// each action. The real core answers (the e2e bridge) except where a stand-in shows more.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { openApp as open, launchBrowser, freshFolder, confirmSend } from './harness.mjs';
import { openPage as openStandin } from './page_fake_bridge.mjs';
import { fakeCore } from './page_fake_core.mjs';
import { expectPageText } from '../support/expect.mjs';

let shared;
before(async () => { shared = await launchBrowser(); });
after(async () => { await shared.close(); });
// The stand-in's pages open in the same browser.
const openPage = (options) => openStandin({ ...options, browser: shared.browser });

const openApp = async () => {
  const app = await open({ browser: shared });
  await app.page.waitForFunction(() => document.getElementById('rail-standard').options.length > 0);
  await app.page.click('#onboard-close');
  return app;
};

function fixture(files) {
  const root = freshFolder('dv-audit-choices-');
  for (const rel of files) {
    const full = path.join(root, rel);
    mkdirSync(path.dirname(full), { recursive: true });
    writeFileSync(full, rel);
  }
  return root;
}

async function scanFolder(app, root) {
  await app.bridge.queueDialogAnswers([root]);
  await app.page.click('#audit-choose');
  await app.page.waitForFunction(() => /^(Scanned |✓ All |No files found|Couldn’t scan)/.test(document.getElementById('app-status').textContent), null, { timeout: 60000 });
}

// Each drawn fix row: its current name, whether it is ticked, and its guess tag.
const fixRows = (page) => page.$$eval('#list .row-fix', (rows) => rows.map((r) => ({
  name: r.querySelector('.name-old').textContent,
  ticked: r.querySelector('.row-check').checked,
  tag: r.querySelector('.tag-guess')?.textContent ?? null,
})).sort((a, b) => a.name.localeCompare(b.name)));
const escapeRe = (text) => text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
// The drawn fix row whose current name is `name`.
const fixRow = (page, name) => page.locator('#list .row-fix').filter({ has: page.locator('.name-old', { hasText: new RegExp(`^${escapeRe(name)}$`) }) });

test('guessed reorders are shown but start unticked; Select all leaves them until asked', async () => {
  const root = fixture(['C-105-Sections.dwg', 'S-201 (1).dxf', 'p1-a-101.dwg', 'p1-s-102.dwg', 'P1-A-103.dwg']);
  const app = await openApp();
  const { page } = app;
  try {
    await page.selectOption('#rail-standard', 'Project-Discipline-Sheet-Rev (custom example)');
    await scanFolder(app, root);
    const guess = 'order guessed — check before applying';
    assert.deepEqual(await fixRows(page), [
      { name: 'C-105-Sections.dwg', ticked: false, tag: guess },
      { name: 'p1-a-101.dwg', ticked: true, tag: null },
      { name: 'p1-s-102.dwg', ticked: true, tag: null },
      { name: 'S-201 (1).dxf', ticked: false, tag: guess },
    ]);
    // The core's verdict is shown as it gave it.
    assert.match(await page.textContent('#list .row-fix:has(.tag-guess) .reason'), /reordered to match the standard/);
    await expectPageText(page, '#apply', 'Apply 2 of 4');
    assert.equal(await page.isChecked('#select-all'), true, 'every fix Select all would tick is ticked');
    // Off and on again: the guesses stay out.
    await page.click('#select-all');
    await expectPageText(page, '#apply', 'Apply 0 of 4');
    await page.click('#select-all');
    await expectPageText(page, '#apply', 'Apply 2 of 4');
    // One ticked by hand counts, and survives Select all.
    await fixRow(page, 'C-105-Sections.dwg').locator('.row-check').click();
    await expectPageText(page, '#apply', 'Apply 3 of 4');
    assert.equal(await page.isVisible('#include-guessed-wrap'), true);
    await page.click('#include-guessed');
    await expectPageText(page, '#apply', 'Apply 4 fixes');
    assert.ok((await fixRows(page)).every((r) => r.ticked));
    await page.click('#include-guessed');
    await expectPageText(page, '#apply', 'Apply 2 of 4');
  } finally {
    await app.close();
  }
});

test('under a type filter Select all reaches only the rows shown, and Apply and the confirmation name the hidden ticks', async () => {
  const root = fixture(['Plan 1.dwg', 'Plan 2.dwg', 'Spec A.pdf', 'Spec B.pdf', 'Photo 1.jpg']);
  const app = await openApp();
  const { page } = app;
  try {
    await scanFolder(app, root);
    await expectPageText(page, '#apply', 'Apply 5 fixes');
    await page.selectOption('#type-filter', '.dwg');
    await expectPageText(page, '#apply', 'Apply 5 fixes — 3 hidden by the filter');
    await page.click('#select-all');
    assert.equal(await page.isChecked('#select-all'), false);
    await expectPageText(page, '#apply', 'Apply 3 of 5 — 3 hidden by the filter');
    await page.click('#select-all');
    await expectPageText(page, '#apply', 'Apply 5 fixes — 3 hidden by the filter');
    await page.selectOption('#type-filter', '.pdf');
    await page.click('#select-all');
    await page.selectOption('#type-filter', '.dwg');
    await expectPageText(page, '#apply', 'Apply 3 of 5 — 1 hidden by the filter');
    await page.click('#apply');
    await page.waitForSelector('#confirm-yes:not([disabled])', { timeout: 60000 });
    assert.match(await page.textContent('#confirm-msg'),
      /^Rename 3 selected files to match the standard\? 1 of them is hidden by the filter: 1 \.jpg\. /);
    await page.click('#confirm-no');
    // Everything in view: no note.
    await page.selectOption('#type-filter', 'all');
    await expectPageText(page, '#apply', 'Apply 3 of 5');
  } finally {
    await app.close();
  }
});

test('the setup trims the typed folder, and a folder it cannot scan says so inside the setup', async () => {
  const root = fixture(['Plan 1.dwg']);
  const app = await openApp();
  const { page } = app;
  try {
    await page.click('#rc-standard-edit');
    await page.click('#config-back');
    await page.fill('#path', `${root}/does-not-exist`);
    await page.click('#config-next');
    await page.click('#scan');
    await page.waitForSelector('#config-error:not([hidden])');
    assert.match(await page.textContent('#config-error'), /^Couldn’t scan that folder: ./);
    assert.equal(await page.isVisible('#config-overlay'), true, 'the setup stays open');
    assert.equal(await page.isVisible('#config-note'), false);
    // Blanks typed or pasted around the path are not part of it.
    await page.click('#config-back');
    assert.equal(await page.isVisible('#config-error'), false, 'a new step starts clear');
    await page.fill('#path', `  ${root}/  `);
    await page.click('#config-next');
    await page.click('#scan');
    await page.waitForSelector('#results-head:not([hidden])', { timeout: 60000 });
    assert.equal(await page.textContent('#rail-folder-text'), `${root}/`);
  } finally {
    await app.close();
  }
});

test('the drawer says why a typed name fails, and gives the row back the focus on Escape and after saving', async () => {
  const root = fixture(['Plan 1.dwg', 'Plan 2.dwg']);
  const app = await openApp();
  const { page } = app;
  const focusedPath = () => page.evaluate(() => document.activeElement.closest('.row')?.dataset.path ?? document.activeElement.tagName);
  try {
    await scanFolder(app, root);
    const [first, second] = await page.$$eval('#list .row-fix .name-old', (names) => names.map((n) => n.textContent));
    const edit = async (name) => {
      await fixRow(page, name).hover();
      await fixRow(page, name).locator('[data-action="edit"]').click();
    };
    await edit(first);
    await page.waitForSelector('#edit-overlay:not([hidden])');
    const rowReason = await fixRow(page, first).locator('.reason').textContent();
    assert.equal(await page.textContent('#edit-reason'), rowReason);
    await page.fill('#edit-input', 'Plan One!.dwg');
    await page.waitForFunction(() => document.getElementById('edit-status').textContent.startsWith('Doesn’t match'));
    const reason = await page.textContent('#edit-reason');
    assert.notEqual(reason, rowReason, 'not the old name’s reason');
    assert.match(reason, /— the standard would make it “plan-one\.dwg”\.$/);
    await page.fill('#edit-input', 'plan-one.dwg');
    await page.waitForFunction(() => document.getElementById('edit-status').textContent === '✓ Matches the standard.');
    assert.equal(await page.isVisible('#edit-reason-box'), false, 'a name that matches has nothing flagged');
    await page.click('#edit-save');
    await page.waitForFunction((name) => document.getElementById('edit-current').textContent === name, second);
    await page.keyboard.press('Escape');
    await page.waitForSelector('#edit-overlay', { state: 'hidden' });
    assert.equal(await focusedPath(), path.join(root, second), 'the row last shown in the drawer');
    // The saved row was redrawn since the drawer opened from it: Escape still lands on it.
    await edit(first);
    await page.waitForSelector('#edit-overlay:not([hidden])');
    await page.keyboard.press('Escape');
    await page.waitForSelector('#edit-overlay', { state: 'hidden' });
    assert.equal(await focusedPath(), path.join(root, first));
  } finally {
    await app.close();
  }
});

test('focus after Rename now, Undo and Ctrl+2…6 lands on the outcome or a heading, never on the page', async () => {
  const root = fixture(['Plan 1.dwg', 'Plan 2.dwg']);
  const app = await openApp();
  const { page } = app;
  const focused = () => page.evaluate(() => {
    const a = document.activeElement;
    return a === document.body ? 'BODY' : (a.id || `${a.tagName}:${a.textContent.trim()}`);
  });
  try {
    await scanFolder(app, root);
    await page.click('#apply');
    await page.waitForSelector('#confirm-yes:not([disabled])', { timeout: 60000 });
    await page.click('#confirm-yes');
    await page.waitForSelector('#applied-bar:not([hidden])', { timeout: 60000 });
    // The outcome's headline, where Enter presses nothing; Undo is the next Tab stop.
    assert.equal(await focused(), 'applied-msg');
    await page.keyboard.press('Tab');
    assert.equal(await focused(), 'applied-undo');
    // Undo opens History's preview of what it would move back; once it is confirmed there,
    // the focus is on History's outcome.
    await page.keyboard.press('Enter');
    await page.waitForSelector('#view-history .hist-undo-commit:not([disabled])', { timeout: 60000 });
    await page.click('#view-history .hist-undo-commit');
    await page.waitForFunction(() => document.activeElement?.id === 'hist-undo-text' && document.activeElement.textContent.startsWith('↩'), null, { timeout: 60000 });
    // Each view's own heading, whichever face (empty or filled) the view shows.
    const views = { 2: 'view-duplicates', 3: 'view-reorg', 4: 'view-xref', 5: 'view-watch', 6: 'view-history' };
    for (const [key, view] of Object.entries(views)) {
      await page.keyboard.press(`Control+${key}`);
      assert.equal(await page.evaluate((id) => {
        const a = document.activeElement;
        return /^H[1-3]$/.test(a.tagName) && document.getElementById(id).contains(a) && a.getClientRects().length > 0;
      }, view), true, `Ctrl+${key}: ${await focused()}`);
    }
    await page.keyboard.press('Control+1');
    assert.equal(await focused(), 'audit-empty-title');
  } finally {
    await app.close();
  }
});

// Shift+Tab as WebKitGTK reports it from the X server: key "Unidentified", code "Tab".
async function webkitShiftTab(page) {
  await page.evaluate(() => {
    const event = new KeyboardEvent('keydown', { key: 'Unidentified', code: 'Tab', keyCode: 9, shiftKey: true, bubbles: true, cancelable: true });
    const target = document.activeElement || document.body;
    if (target.dispatchEvent(event)) {
      // Not prevented: the browser would move the focus back out of the dialog.
      const all = [...document.querySelectorAll('a[href], button:not([disabled])')].filter((n) => n.getClientRects().length > 0);
      const at = all.indexOf(target);
      (all[at - 1] || all[all.length - 1]).focus();
    }
  });
}

test('Shift+Tab reported with the key "Unidentified" still cycles inside Settings, the setup and the shortcuts sheet', async () => {
  const s = await openPage({ handlers: { ai_status: () => ({ provider: 'anthropic', ready: false, model: '', ollama_url: '' }) } });
  const { page } = s;
  const inside = (sel) => page.evaluate((q) => document.querySelector(q).contains(document.activeElement), sel);
  try {
    const dialogs = [
      ['#settings-open', '#settings-overlay', '#settings-close'],
      ['#rc-standard-edit', '#config-overlay', '#config-close'],
    ];
    for (const [opener, overlay, first] of dialogs) {
      await page.click(opener);
      await page.waitForSelector(`${overlay}:not([hidden])`);
      await page.focus(first);
      await webkitShiftTab(page);
      assert.equal(await inside(overlay), true, `${overlay} keeps the focus`);
      await page.keyboard.press('Escape');
      await page.waitForSelector(overlay, { state: 'hidden' });
    }
    await page.keyboard.press('Shift+?');
    await page.waitForSelector('#shortcuts-overlay:not([hidden])');
    await webkitShiftTab(page);
    assert.equal(await inside('#shortcuts-overlay'), true);
  } finally {
    await s.close();
  }
});

test('a key typed for one provider is never saved as another’s', async () => {
  let saved = 'anthropic';
  const s = await openPage({
    handlers: {
      ai_status: () => ({ provider: saved, ready: false, model: '', ollama_url: '' }),
      set_ai_config: ({ provider }) => { saved = provider; return null; },
      set_ai_key: () => null,
    },
  });
  const { page } = s;
  const keysSent = () => s.calls.filter((c) => c.cmd === 'set_ai_key').map((c) => c.args);
  try {
    await page.click('#settings-open');
    await page.click('.settings-tab[data-pane="ai"]');
    await page.fill('#ai-key', 'sk-ant-typed-for-anthropic');
    await page.selectOption('#ai-provider', 'openai');
    assert.equal(await page.inputValue('#ai-key'), '', 'the field empties with another provider');
    await page.click('#ai-save');
    await page.waitForFunction(() => document.getElementById('ai-msg').textContent === 'Saved.');
    assert.deepEqual(keysSent(), []);
    // Typed, then the provider switched away and back: still not sent.
    await page.fill('#ai-key', 'sk-typed-for-openai');
    await page.selectOption('#ai-provider', 'anthropic');
    await page.selectOption('#ai-provider', 'openai');
    await page.click('#ai-save');
    await page.waitForFunction(() => document.getElementById('ai-msg').textContent === 'Saved.');
    assert.deepEqual(keysSent(), []);
    await page.fill('#ai-key', 'sk-typed-for-openai');
    await page.click('#ai-save');
    await page.waitForFunction(() => document.getElementById('ai-msg').textContent.startsWith('Saved. Your key'));
    assert.deepEqual(keysSent(), [{ provider: 'openai', key: 'sk-typed-for-openai' }]);
    assert.equal(await page.inputValue('#ai-key'), '');
  } finally {
    await s.close();
  }
});

test('the AI name fill: names are tagged AI, not manual; Cancel says Stopping… until the request in flight answers', async () => {
  const core = fakeCore();
  const root = fixture(['review a.dwg', 'review b.dwg', 'review c.dwg']);
  let release = null;
  const s = await openPage({
    handlers: {
      __dialog_open: () => root,
      scan_folder: (a) => core.scan_folder(a),
      evaluate_name: () => ({ status: 'compliant', new_name: 'x', reason: '' }),
      ai_suggest_name: ({ filename }) => new Promise((resolve) => {
        const answer = { name: `AI-${filename.replace(/\s/g, '-').toUpperCase()}`, compliant: true };
        if (filename === 'review b.dwg') release = () => resolve(answer); else resolve(answer);
      }),
    },
  });
  const { page } = s;
  try {
    await page.click('#audit-choose');
    await page.waitForSelector('#results-head:not([hidden])');
    assert.equal(await confirmSend(page), 'Send 3 to AI? Click to confirm');
    await page.waitForFunction(() => document.getElementById('ai-fill').textContent.includes('asking AI 2/3'));
    await page.click('#ai-fill');
    assert.equal(await page.textContent('#ai-fill'), 'Stopping…');
    assert.equal(await page.isDisabled('#ai-fill'), true);
    release();
    await page.waitForFunction(() => /^AI name-fill:/.test(document.getElementById('app-status').textContent));
    assert.equal(await page.textContent('#app-status'), 'AI name-fill: 2 named by AI. Nothing applied yet — review the proposals, then Apply.');
    assert.deepEqual(await page.$$eval('#list .row-fix .tag-manual', (tags) => tags.map((t) => t.textContent)), ['AI', 'AI']);
    assert.equal(await page.isDisabled('#ai-fill'), false);
  } finally {
    await s.close();
  }
});

test('Find duplicates hands the focus to the Duplicates heading when its button goes', async () => {
  const s = await openPage({
    handlers: {
      __dialog_open: () => '/jobs/A',
      find_duplicates: ({ path: root }) => ({ root, total: 3, groups: 0, duplicates: [], dismissed: 0 }),
    },
  });
  const { page } = s;
  try {
    await page.click('#tab-duplicates');
    // The empty face's button picks the folder and starts the search; the face goes with it.
    await page.click('#dup-empty-action');
    await page.waitForFunction(() => document.getElementById('dup-sub').textContent === '/jobs/A · examined 3 files');
    assert.equal(await page.evaluate(() => `${document.activeElement.tagName}:${document.activeElement.textContent}`), 'H2:Duplicates');
  } finally {
    await s.close();
  }
});
