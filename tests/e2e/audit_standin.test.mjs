// The audit road in the page over real temporary folders: scan with progress, the capped
// list, selection, apply, skipped rows, the drawer, undo, CSV and hostile names.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, mkdirSync, writeFileSync, rmSync, unlinkSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { openPage, closeBrowser, SAMPLE_RULESET } from './page_fake_bridge.mjs';
import { fakeCore, listTree } from './page_fake_core.mjs';
import { contrastOf } from '../flows/layout.mjs';
import { expectPageState, expectPageText } from '../support/expect.mjs';

after(closeBrowser);

function fixture(files) {
  const root = mkdtempSync(path.join(tmpdir(), 'dv-audit-'));
  for (const rel of files) {
    const full = path.join(root, rel);
    mkdirSync(path.dirname(full), { recursive: true });
    writeFileSync(full, rel);
  }
  return root;
}

// Opens the page over `root` with the stand-in core; `extra` overrides single commands.
async function auditSession(root, extra = {}) {
  let session = null;
  const core = fakeCore({ emit: (name, payload) => session.emit(name, payload) });
  const handlers = {
    __dialog_open: () => root,
    scan_folder: (a) => core.scan_folder(a),
    evaluate_name: (a) => core.evaluate_name(a),
    apply_renames: (a) => core.apply_renames(a),
    rollback_batch: (a) => core.rollback_batch(a),
    list_batches: () => core.list_batches(),
    preview_undo: (a) => core.preview_undo(a),
    ...extra,
  };
  session = await openPage({ handlers });
  session.core = core;
  return session;
}

async function chooseAndScan(page) {
  await page.click('#audit-choose');
  await page.waitForSelector('#results-head:not([hidden])');
}

// Waits for the counts over the list to be `want`.
const expectCounts = (page, want, what = 'the counts') =>
  expectPageState(page, () => [...document.querySelectorAll('#counts .count')].map((e) => e.textContent), want, { what });
const calls = (s, cmd) => s.calls.filter((c) => c.cmd === cmd);

// The Audit's Undo: History opens at the batch with its undo preview, where the undo is
// confirmed; the Audit is shown again.
async function undoFromAudit(page) {
  await page.click('#applied-undo');
  await page.waitForSelector('#view-history .hist-undo-commit:not([disabled])');
  await page.click('#view-history .hist-undo-commit');
  await page.waitForFunction(() => document.getElementById('hist-undo-text').textContent.startsWith('↩'));
  await page.click('#tab-audit');
}

async function applyAll(page) {
  await page.click('#apply');
  await page.waitForSelector('#confirm-yes:not([disabled])');
  await page.click('#confirm-yes');
  await page.waitForFunction(() => document.getElementById('app-status').textContent === 'Done.');
}

test('a 2,500-file folder: progress, counts, cap note, apply everything, undo restores it exactly', async () => {
  const files = [];
  for (let i = 0; i < 2000; i += 1) files.push(`job${i % 4}/plan-${i}.dwg`);
  for (let i = 0; i < 300; i += 1) files.push(`job${i % 4}/OK-${i}.dwg`);
  for (let i = 0; i < 200; i += 1) files.push(`job${i % 4}/review-${i}.dxf`);
  const root = fixture(files);
  const before = listTree(root);
  const seen = [];
  let s = null;
  s = await auditSession(root, {
    scan_folder: async (a) => {
      const result = await s.core.scan_folder(a);
      seen.push(await s.page.textContent('#app-status'));
      return result;
    },
  });
  const { page } = s;
  try {
    await chooseAndScan(page);
    assert.equal(seen[0], `Checking names… ${(1250).toLocaleString()} of ${(2500).toLocaleString()}`);
    await expectCounts(page,
      [`${(2000).toLocaleString()} to fix`, `${(200).toLocaleString()} need review`, `${(300).toLocaleString()} compliant`]);
    await expectPageText(page, '#app-status', `Scanned ${(2500).toLocaleString()} files · 300 already compliant.`);
    await expectPageText(page, '.cap-note', new RegExp(`^Showing the first ${(2000).toLocaleString()} of ${(2200).toLocaleString()} items\\.`));
    assert.equal(await page.locator('#list .row[aria-setsize="2000"]').count() > 0, true, 'the list holds 2,000 rows');
    assert.ok(await page.locator('#list .row').count() < 200, 'of which only those near the view are drawn');
    await page.focus('#list .row >> nth=0');
    await page.keyboard.press('End');
    assert.equal(await page.evaluate(() => document.activeElement.getAttribute('aria-posinset')), '2000', 'End reaches the last of them');
    assert.equal(await page.isChecked('#select-all'), true);
    await expectPageText(page, '#apply', `Apply ${(2000).toLocaleString()} fixes`);

    await page.click('#apply');
    await page.waitForSelector('#confirm-yes:not([disabled])');
    await expectPageText(page, '#confirm-msg', `Rename ${(2000).toLocaleString()} selected files to match the standard? This can affect XREF links in drawings that reference these files. Every change is logged and reversible — Undo restores the original names.`);
    await page.click('#confirm-yes');
    await page.waitForSelector('#applied-bar:not([hidden])');
    await expectPageText(page, '#applied-msg', `${(2000).toLocaleString()} files renamed to match the standard.`);
    const renamed = listTree(root);
    assert.equal(renamed.filter((f) => /PLAN-\d+\.dwg$/.test(f)).length, 2000);
    assert.equal(renamed.filter((f) => /plan-/.test(f)).length, 0);
    assert.equal(calls(s, 'apply_renames')[0].args.items.length, 2000);
    await expectCounts(page, [`${(200).toLocaleString()} need review`, `${(2300).toLocaleString()} compliant`], 'the renamed files counted as compliant');

    // Ctrl+Z opens History's preview of the undo; it undoes once confirmed there.
    await page.keyboard.press('Control+z');
    await page.waitForSelector('#view-history .hist-undo-commit:not([disabled])');
    assert.equal(calls(s, 'rollback_batch').length, 0, 'nothing undone before the preview is confirmed');
    await page.click('#view-history .hist-undo-commit');
    await page.waitForFunction(() => document.getElementById('hist-undo-text').textContent.startsWith('↩'));
    await page.click('#tab-audit');
    assert.deepEqual(listTree(root), before);
    await expectPageText(page, '#result', `↩ Undid ${(2000).toLocaleString()} renames.`);
    // Every file came back: the rows are back as the scan judged them, ticked, and the list is current.
    await expectCounts(page,
      [`${(2000).toLocaleString()} to fix`, `${(200).toLocaleString()} need review`, `${(300).toLocaleString()} compliant`], 'the rows back');
    await expectPageText(page, '#apply', `Apply ${(2000).toLocaleString()} fixes`);
    assert.equal(await page.isVisible('#audit-stale'), false);
    assert.equal(calls(s, 'rollback_batch')[0].args.id, 1);
  } finally {
    await s.close();
    rmSync(root, { recursive: true, force: true });
  }
});

test('the drawings the reference check could not read are named under the caution, closed until asked for', async () => {
  const root = fixture(['a.dwg', 'b.dwg']);
  const s = await auditSession(root, {
    xref_impact: ({ path: folder }) => ({
      warnings: [], hosts_scanned: 2, hosts_unreadable: 3, dwg_hosts_skipped: 0, dwgread_available: true, edges: 0, note: '',
      unreadable: [
        { host_path: `${folder}/01_WIP/site <b>.dxf`, reason: 'not a readable DXF drawing: cut short' },
        { host_path: `${folder}/road.dwg`, reason: 'dwgread failed' },
      ],
    }),
  });
  const { page } = s;
  try {
    await chooseAndScan(page);
    await page.click('#apply');
    await page.waitForSelector('#confirm-yes:not([disabled])');
    await expectPageText(page, '#confirm-msg', /\(3 drawings couldn’t be read and weren’t checked\.\)/);
    const unread = '#confirm .confirm-unread';
    assert.equal(await page.isVisible(unread), true);
    assert.equal(await page.$eval(unread, (d) => d.open), false);
    await expectPageText(page, `${unread} summary`, 'Show the 3 drawings that couldn’t be read');
    await page.click(`${unread} summary`);
    assert.deepEqual(await page.$$eval(`${unread} li`, (items) => items.map((i) => i.textContent)),
      ['01_WIP/site <b>.dxf — not a readable DXF drawing: cut short', 'road.dwg — dwgread failed', '…and 1 more']);
    assert.equal(await page.$$eval(`${unread} b`, (b) => b.length), 0);
    // Cancelled and asked again with a check that read everything: nothing is listed.
    await page.click('#confirm-no');
    s.setHandler('xref_impact', () => ({ warnings: [], hosts_scanned: 2, hosts_unreadable: 0, unreadable: [] }));
    await page.click('#apply');
    await page.waitForSelector('#confirm-yes:not([disabled])');
    assert.equal(await page.isVisible(unread), false);
  } finally {
    await s.close();
    rmSync(root, { recursive: true, force: true });
  }
});

test('a selection changed after the check forces a new check instead of renaming', async () => {
  const root = fixture(['a.dwg', 'b.dwg', 'c.dwg']);
  const s = await auditSession(root);
  const { page } = s;
  try {
    await chooseAndScan(page);
    await page.click('#list .row-check >> nth=0');
    await expectPageText(page, '#apply', 'Apply 2 of 3');
    await page.click('#apply');
    await page.waitForSelector('#confirm-yes:not([disabled])');
    await page.click('#list .row-check >> nth=0');
    await page.click('#confirm-yes');
    await page.waitForFunction(() => document.getElementById('confirm-msg').textContent.startsWith('Rename 3 selected files'));
    await page.waitForSelector('#confirm-yes:not([disabled])');
    assert.equal(calls(s, 'apply_renames').length, 0, 'nothing renamed on a stale approval');
    assert.equal(calls(s, 'xref_impact').length, 2, 'a second check ran');
    assert.deepEqual(listTree(root), ['a.dwg', 'b.dwg', 'c.dwg']);
    await page.click('#confirm-yes');
    await page.waitForSelector('#applied-bar:not([hidden])');
    assert.deepEqual(listTree(root), ['A.dwg', 'B.dwg', 'C.dwg']);
  } finally {
    await s.close();
    rmSync(root, { recursive: true, force: true });
  }
});

test('skipped renames are flagged by kind and kept; renamed rows leave the list', async () => {
  const root = fixture(['x/taken.dwg', 'x/gone.dwg', 'x/fine.dwg', 'y/fine.dwg']);
  const s = await auditSession(root);
  const { page } = s;
  try {
    await chooseAndScan(page);
    writeFileSync(path.join(root, 'x/TAKEN.dwg'), 'someone else');
    unlinkSync(path.join(root, 'x/gone.dwg'));
    await applyAll(page);
    const rows = await page.$$eval('#list .row', (els) => els.map((r) => ({
      path: r.dataset.path, badge: r.querySelector('.badge')?.textContent, note: r.querySelector('.reason')?.textContent,
      disabled: r.querySelector('.row-check').disabled,
    })));
    assert.deepEqual(rows.map((r) => [path.relative(root, r.path), r.badge, r.disabled]).sort(), [
      ['x/gone.dwg', 'missing', true],
      ['x/taken.dwg', 'name taken', true],
    ]);
    assert.equal(rows.find((r) => r.path.endsWith('taken.dwg')).note,
      'Skipped — name taken: “TAKEN.dwg” already exists here. Edit the name to choose another.');
    assert.equal(rows.find((r) => r.path.endsWith('gone.dwg')).note, 'Skipped — missing: the original file is no longer there.');
    await expectPageText(page, '#counts', /2\s*skipped/);
    await expectPageText(page, '#applied-msg', '2 files renamed to match the standard.');
    await expectPageText(page, '#applied-sub', /2 skipped — see the flagged rows below\./);
    assert.equal(await page.isVisible('#actions'), false, 'no selectable fix left');
    assert.deepEqual(listTree(root), ['x/FINE.dwg', 'x/TAKEN.dwg', 'x/taken.dwg', 'y/FINE.dwg']);
  } finally {
    await s.close();
    rmSync(root, { recursive: true, force: true });
  }
});

test('the drawer refuses a clash and an unusable name, saves a manual name that Apply uses', async () => {
  const root = fixture(['d/one.dwg', 'd/two.dwg', 'd/review-me.dwg', 'e/three.dwg']);
  const s = await auditSession(root);
  const { page } = s;
  try {
    await chooseAndScan(page);
    await page.click('#list .row-review .row-action[data-action="edit"]', { force: true });
    await page.waitForSelector('#edit-overlay:not([hidden])');
    await expectPageText(page, '#edit-title', 'Rename file');
    assert.equal(await page.evaluate(() => {
      const i = document.getElementById('edit-input');
      return i.value.slice(i.selectionStart, i.selectionEnd);
    }), 'review-me');

    // Each name is judged by the core: waits for its verdict and Save's state with it.
    const check = (name, status, save) => page.fill('#edit-input', name).then(() => expectPageState(page,
      () => ({ status: document.getElementById('edit-status').textContent, save: document.getElementById('edit-save').disabled }),
      { status, save }, { what: `the verdict on ${name}` }));
    const CLASH = '⚠ Another file in this folder is already being renamed to that — pick a different name.';
    const INVALID = (why) => `⚠ Can’t use that name — nothing was renamed: ${why}.`;
    const MATCHES = '✓ Matches the standard.';
    await check('ONE.dwg', CLASH, true);
    await check('THREE.dwg', MATCHES, false);  // another folder is no clash
    await check('a/b.dwg', INVALID('a name can’t hold “/”, which separates folders'), true);
    await check('TWO-2.dwg', MATCHES, false);
    await check('..', INVALID('“..” names a folder, not a file'), true);
    const SAME = 'That’s the current name — change it, or close.';
    await check('review-me.dwg', SAME, true);
    const OFF = 'Doesn’t match the standard yet — you can still apply it (your call).';
    await check('lower.dwg', OFF, false);
    assert.equal(await page.isVisible('#edit-off'), true);

    // Enter right after typing a clashing name, before the delayed check: nothing is saved,
    // neither at once nor once the delayed check has judged the name and every name check
    // sent has been answered.
    await page.fill('#edit-input', 'one.DWG');
    await page.keyboard.press('Enter');
    await page.waitForFunction((t) => document.getElementById('edit-status').textContent === t, CLASH);
    await s.replies('evaluate_name');
    assert.equal(await page.isVisible('#edit-overlay'), true);
    assert.equal(await page.locator('#list .tag-manual').count(), 0);

    await check('MANUAL-1.dwg', MATCHES, false);
    await page.click('#edit-save');
    await page.waitForFunction(() => document.getElementById('edit-overlay').hidden);
    const row = page.locator('#list .row', { has: page.locator('.tag-manual') });
    assert.equal(await row.locator('.name-new').textContent(), 'MANUAL-1.dwg');
    assert.equal(await row.locator('.reason').textContent(), 'Manual rename');
    assert.equal(await row.locator('.row-check').isChecked(), true);

    await applyAll(page);
    assert.deepEqual(listTree(root), ['d/MANUAL-1.dwg', 'd/ONE.dwg', 'd/TWO.dwg', 'e/THREE.dwg']);
  } finally {
    await s.close();
    rmSync(root, { recursive: true, force: true });
  }
});

test('CSV export sends every proposal, filtered or capped, with manual names as typed', async () => {
  const root = fixture(['a.dwg', 'b.dxf', 'c.pdf', 'review-1.dwg']);
  const csvPath = path.join(root, 'out.csv');
  const s = await auditSession(root, { __dialog_save: () => csvPath, export_csv: ({ rows }) => rows.length });
  const { page } = s;
  try {
    await chooseAndScan(page);
    await page.selectOption('#type-filter', '.dxf');
    assert.equal(await page.locator('#list .row').count(), 1);
    await page.keyboard.press('Control+e');
    await page.waitForFunction(() => document.getElementById('app-status').textContent.startsWith('✓'));
    const [call] = calls(s, 'export_csv');
    assert.equal(call.args.path, csvPath);
    assert.equal(call.args.root, root);
    assert.deepEqual(call.args.rows.map((r) => [r.status, r.old_name, r.new_name]).sort(), [
      ['fix', 'a.dwg', 'A.dwg'], ['fix', 'b.dxf', 'B.dxf'], ['fix', 'c.pdf', 'C.pdf'], ['review', 'review-1.dwg', ''],
    ]);
    assert.deepEqual(Object.keys(call.args.rows[0]), ['status', 'old_name', 'new_name', 'path', 'reason']);
    await expectPageText(page, '#app-status', `✓ Exported 4 rows to ${csvPath}`);
  } finally {
    await s.close();
    rmSync(root, { recursive: true, force: true });
  }
});

test('hostile file names show literally and run nothing', async () => {
  const names = ['<img src=x onerror=window.__p=1>.dwg', 'quo"te\nline.dwg', '<b>bold<b>.dwg'];
  const root = fixture(names);
  const s = await auditSession(root);
  const { page } = s;
  try {
    await chooseAndScan(page);
    await page.check('#group-folder');
    const shown = await page.$$eval('#list .name-old', (els) => els.map((e) => e.textContent).sort());
    assert.deepEqual(shown, [...names].sort());
    assert.equal(await page.evaluate(() => window.__p), undefined);
    assert.equal(await page.locator('#list img, #list b:not(.cap-note b)').count(), 0);
    await page.click('#list .row-action[data-action="edit"] >> nth=0', { force: true });
    assert.equal(await page.locator('#edit-current img').count(), 0);
    await page.keyboard.press('Escape');
    await page.waitForFunction(() => document.getElementById('edit-overlay').hidden);
  } finally {
    await s.close();
    rmSync(root, { recursive: true, force: true });
  }
});

test('a superseded scan reply is dropped and Rescan waits for the running scan', async () => {
  const root = fixture(['a.dwg']);
  let release = null;
  let n = 0;
  const s = await auditSession(root, {
    scan_folder: async () => {
      n += 1;
      const mine = n;
      if (mine === 1) await new Promise((r) => { release = r; });
      return { root, total: 1, compliant: 0, unreadable: 0,
        proposals: [{ old_name: `scan${mine}.dwg`, new_name: `SCAN${mine}.dwg`, path: `${root}/scan${mine}.dwg`, status: 'fix', reason: '' }] };
    },
  });
  const { page } = s;
  try {
    await page.click('#audit-choose');
    await page.waitForFunction(() => document.getElementById('app-status').textContent === 'Scanning…');
    assert.equal(await page.isDisabled('#rescan'), true);
    await page.click('#rc-standard-edit');
    await page.click('#scan');
    await page.waitForSelector('#results-head:not([hidden])');
    release();
    await s.reply('scan_folder', 2);
    assert.deepEqual(await page.$$eval('#list .name-old', (els) => els.map((e) => e.textContent)), ['scan2.dwg']);
    assert.equal(await page.isDisabled('#rescan'), false);
  } finally {
    await s.close();
    rmSync(root, { recursive: true, force: true });
  }
});

test('a refused apply shows the failure bar; Try again checks afresh', async () => {
  const root = fixture(['a.dwg']);
  const s = await auditSession(root, { apply_renames: () => { throw 'journal: database is locked'; } });
  const { page } = s;
  try {
    await chooseAndScan(page);
    await page.keyboard.press('Control+Enter');
    await page.waitForSelector('#confirm-yes:not([disabled])');
    await page.click('#confirm-yes');
    await page.waitForSelector('#apply-error:not([hidden])');
    await expectPageText(page, '#apply-error-msg', 'Couldn’t apply the renames — nothing was changed. Your files are exactly as they were.');
    await expectPageText(page, '#apply-error-detail', 'journal: database is locked');
    await expectPageText(page, '#app-status', 'Couldn’t apply — your files are unchanged.');
    assert.equal(await page.isVisible('#actions'), true);
    // Its buttons read in the dark theme too: white on the theme's bright warn would not.
    await page.click('#theme-toggle');
    await page.waitForFunction(() => document.documentElement.dataset.theme === 'dark'
      && document.getElementById('apply-error-retry').getAnimations().length === 0);
    for (const button of ['#apply-error-retry', '#apply-error-dismiss']) {
      const ratio = await page.evaluate(contrastOf, button);
      assert.ok(ratio >= 4.5, `${button}: text to background ${ratio.toFixed(2)}:1, under 4.5:1`);
    }
    await page.click('#apply-error-retry');
    await page.waitForSelector('#confirm-yes:not([disabled])');
    assert.equal(calls(s, 'apply_renames').length, 1, 'Try again opened the check, it did not rename');
    assert.equal(calls(s, 'xref_impact').length, 2);
  } finally {
    await s.close();
    rmSync(root, { recursive: true, force: true });
  }
});

test('100,000 proposals: first paint and Select all stay quick (figures printed)', async () => {
  const s = await auditSession('/nowhere/big');
  const { page } = s;
  try {
    await s.setPageHandler('scan_folder', () => {
      const root = '/nowhere/big';
      const proposals = [];
      for (let i = 0; i < 100000; i += 1) {
        proposals.push({ old_name: `drawing-${i}.dwg`, new_name: `DRAWING-${i}.dwg`, path: `${root}/f${i % 50}/drawing-${i}.dwg`,
          status: i % 10 === 0 ? 'review' : 'fix', reason: 'letter case' });
      }
      window.__replyAt = performance.now();
      return { root, total: 120000, compliant: 20000, unreadable: 0, proposals };
    });
    await page.click('#audit-choose');
    await page.waitForSelector('#list .row');
    const firstPaint = await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => r(performance.now() - window.__replyAt))));
    const selectAll = await page.evaluate(() => {
      const box = document.getElementById('select-all');
      const t = performance.now();
      box.click();
      box.click();
      return performance.now() - t;
    });
    assert.equal(await page.textContent('#apply'), `Apply ${(90000).toLocaleString()} fixes`);
    assert.equal(await page.locator('#list .row[aria-setsize="2000"]').count() > 0, true);
    const grouped = await page.evaluate(() => {
      const t = performance.now();
      document.getElementById('group-folder').click();
      return performance.now() - t;
    });
    assert.equal(await page.locator('#list .group-head').count() > 0, true);
    assert.equal(await page.locator('#list .row[aria-setsize="1999"]').count() > 0, true, '2,000 entries: the first folder\'s head and 1,999 of its rows');
    console.log(`# 100,000 proposals: reply to first paint ${firstPaint.toFixed(0)} ms; Select all off and on ${selectAll.toFixed(0)} ms; group by folder ${grouped.toFixed(0)} ms`);
  } finally {
    await s.close();
  }
});

test('skips the page cannot place keep every unplaced row; an apply that renames nothing says so', async () => {
  const root = fixture(['p.dwg', 'q.dwg', 'r.dwg']);
  const replies = [
    { batch_id: 7, applied: 2, skipped: 1, messages: ['skipped (something new): no path here'], not_done: [{ old_path: '/no/such/row.dwg', reason: 'failed' }] },
    { batch_id: 8, applied: 0, skipped: 3, messages: [] },
  ];
  const s = await auditSession(root, { apply_renames: () => replies.shift() });
  const { page } = s;
  try {
    await chooseAndScan(page);
    await applyAll(page);
    assert.equal(await page.locator('#list .row').count(), 3, 'no row dropped on a guess');
    await expectPageText(page, '#applied-sub', 'Recorded in the change log — individually reversible. Not every file could be matched to its row — scan again to see where each file stands.');
    // An apply that renamed nothing: the status line says so too, never "Done." over it.
    await page.click('#apply');
    await page.waitForSelector('#confirm-yes:not([disabled])');
    await page.click('#confirm-yes');
    await page.waitForFunction(() => document.getElementById('app-status').textContent === 'No files renamed.');
    assert.equal(await page.isVisible('#applied-bar'), false);
    await expectPageText(page, '#result-msg', 'No files renamed.');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'result-msg', 'the focus on the outcome');
    await expectPageText(page, '#result-sub', 'Not every file could be matched to its row — scan again to see where each file stands.');
  } finally {
    await s.close();
    rmSync(root, { recursive: true, force: true });
  }
});

test('scan faces: an unreadable-only folder, one compliant file, and a failed scan that keeps the setup open and the answer before it', async () => {
  const root = fixture(['ONE.dwg']);
  const replies = [
    'Access is denied.',
    { root, total: 0, compliant: 0, proposals: [], unreadable: 2 },
    null,  // the stand-in core's own answer
    'Access is denied.',
  ];
  let session = null;
  const core = fakeCore({ emit: (name, payload) => session.emit(name, payload) });
  session = await openPage({
    handlers: {
      __dialog_open: () => root,
      scan_folder: (a) => {
        const next = replies.shift();
        if (next === null) return core.scan_folder(a);
        if (typeof next === 'string') throw next;
        return next;
      },
    },
  });
  const { page } = session;
  // Waits for the empty face to read `want` ({ title, sub }).
  const expectFace = (want, what = 'the empty face') => expectPageState(page,
    () => ({ title: document.getElementById('audit-empty-title').textContent, sub: document.getElementById('audit-empty-sub').textContent }), want, { what });
  try {
    // With no answer on screen before it, a failed scan has the card to itself.
    await page.click('#audit-choose');
    await expectFace({ title: 'Couldn’t scan that folder', sub: 'Access is denied.' });
    await page.click('#audit-choose');
    await page.waitForFunction(() => document.getElementById('audit-empty-title').textContent === 'No files found');
    await expectFace({
      title: 'No files found',
      sub: 'No readable files here, but 2 subfolders were unreadable (e.g. access-denied) and skipped — the folder may not be empty.',
    });
    await expectPageText(page, '#status', 'No files found in that folder. · ⚠ 2 folders unreadable (skipped)');

    await page.click('#audit-choose');
    await page.waitForFunction(() => document.getElementById('audit-empty-title').textContent.startsWith('All '));
    await expectPageText(page, '#audit-empty-title', 'All 1 file match the standard', { what: 'the card counting in the singular' });
    await expectPageText(page, '#status', /^✓ All 1 files already match “.+”\.$/, { what: 'the status line has no singular' });
    assert.equal(await page.isVisible('#audit-results'), false);

    // From the setup modal: a failed scan leaves the modal open, and the card it found on
    // screen with the reason over it.
    await page.click('#rc-standard-edit');
    await page.waitForSelector('#config-overlay:not([hidden])');
    await page.click('#scan');
    await page.waitForFunction(() => document.getElementById('status').textContent === 'Couldn’t scan that folder.');
    assert.equal(await page.isVisible('#config-overlay'), true);
    await expectPageText(page, '#config-error', 'Couldn’t scan that folder: Access is denied.');
    await expectPageText(page, '#audit-empty-title', 'All 1 file match the standard');
    await expectPageText(page, '#audit-scan-failed', `Couldn’t scan “${path.basename(root)}”: Access is denied.`);
    assert.deepEqual(session.errors, []);
  } finally {
    await session.close();
    rmSync(root, { recursive: true, force: true });
  }
});

test('the drawer steps after a save, closes after the last, and Revert to auto restores what the engine proposed', async () => {
  const root = fixture(['d/one.dwg', 'd/review-x.dwg']);
  const s = await auditSession(root);
  const { page } = s;
  const settled = (t) => page.waitForFunction((want) => document.getElementById('edit-status').textContent === want, t);
  const rowOf = (name) => page.locator('#list .row', { has: page.locator('.name-old', { hasText: name }) });
  try {
    await chooseAndScan(page);
    // The fix first: saving it steps to the review, the next of the drawer's list.
    await rowOf('one.dwg').locator('.row-action[data-action="edit"]').click({ force: true });
    await page.waitForSelector('#edit-overlay:not([hidden])');
    await expectPageText(page, '#edit-title', 'Edit name');
    assert.equal(await page.isVisible('#edit-revert'), false);
    await page.fill('#edit-input', 'ONE-A.dwg');
    await settled('✓ Matches the standard.');
    await page.click('#edit-save');
    await page.waitForFunction(() => document.getElementById('edit-current').textContent === 'review-x.dwg');
    await expectPageText(page, '#edit-title', 'Rename file');
    assert.equal(await page.isVisible('#edit-overlay'), true);
    // The review is the last: saving it closes the drawer.
    await page.fill('#edit-input', 'lower-x.dwg');
    await settled('Doesn’t match the standard yet — you can still apply it (your call).');
    await page.click('#edit-save');
    await page.waitForFunction(() => document.getElementById('edit-overlay').hidden);
    assert.equal(await rowOf('review-x.dwg').locator('.reason').textContent(), 'Manual rename — still doesn’t match the standard');
    assert.equal(await rowOf('review-x.dwg').locator('.badge', { hasText: 'off-standard' }).count(), 1);

    // Revert on the former review: a review again, with its reason.
    await rowOf('review-x.dwg').locator('.row-action[data-action="edit"]').click({ force: true });
    await page.waitForSelector('#edit-revert:not([hidden])');
    await page.click('#edit-revert');
    await page.waitForFunction(() => document.getElementById('edit-title').textContent === 'Rename file');
    assert.equal(await page.isVisible('#edit-revert'), false);
    assert.equal(await rowOf('review-x.dwg').getAttribute('class'), 'row row-review');
    assert.equal(await rowOf('review-x.dwg').locator('.reason').textContent(), 'no project code could be found');
    await page.click('#edit-cancel');

    // Revert on the former fix: the engine's name and reason come back.
    await rowOf('one.dwg').locator('.row-action[data-action="edit"]').click({ force: true });
    await page.waitForSelector('#edit-revert:not([hidden])');
    assert.equal(await page.inputValue('#edit-input'), 'ONE-A.dwg');
    await page.click('#edit-revert');
    await page.waitForFunction(() => document.getElementById('edit-input').value === 'ONE.dwg');
    await page.click('#edit-cancel');
    assert.equal(await rowOf('one.dwg').locator('.name-new').textContent(), 'ONE.dwg');
    assert.equal(await rowOf('one.dwg').locator('.reason').textContent(), 'letter case: the standard asks for upper case');
    assert.equal(await rowOf('one.dwg').locator('.tag-manual').count(), 0);
    assert.deepEqual(s.errors, []);
  } finally {
    await s.close();
    rmSync(root, { recursive: true, force: true });
  }
});

test('undo after every fix was applied shows the Undo complete card and restores the folder', async () => {
  const root = fixture(['a.dwg', 'sub/b.dwg', 'sub/c.dwg']);
  const before = listTree(root);
  const s = await auditSession(root);
  const { page } = s;
  try {
    await chooseAndScan(page);
    await applyAll(page);
    assert.deepEqual(listTree(root), ['A.dwg', 'sub/B.dwg', 'sub/C.dwg']);
    assert.equal(await page.isVisible('#results-head'), false, 'nothing remains in the list');
    // Nothing is undone before the preview is confirmed.
    await page.click('#applied-undo');
    await page.waitForSelector('#view-history .hist-undo-commit:not([disabled])');
    assert.equal(await page.textContent('#view-history .hist-preview-head'), 'Undo this batch? 3 files will be restored to their original names.');
    // Each file of the batch, from its new name back to its old one.
    const rows = await page.$$eval('#view-history .hist-preview-row', (list) => list.map((r) => r.textContent));
    assert.equal(rows.length, 3);
    for (const [i, [now, was]] of [['A.dwg', 'a.dwg'], ['B.dwg', 'b.dwg'], ['C.dwg', 'c.dwg']].entries()) {
      assert.match(rows[i], new RegExp(`${now} → .*${was}$`), rows[i]);
    }
    assert.deepEqual(listTree(root), ['A.dwg', 'sub/B.dwg', 'sub/C.dwg']);
    assert.equal(calls(s, 'rollback_batch').length, 0);
    await page.click('#view-history .hist-undo-commit');
    await page.waitForFunction(() => document.getElementById('hist-undo-text').textContent.startsWith('↩'));
    await page.click('#tab-audit');
    await expectPageText(page, '#audit-empty-title', 'Undo complete');
    await expectPageText(page, '#audit-empty-sub', '3 files were restored to their original names. Scan again to re-check the folder.');
    assert.equal(await page.evaluate(() => document.getElementById('audit-empty').classList.contains('is-done')), true, 'the done look');
    assert.equal(await page.isVisible('#applied-bar'), false);
    assert.deepEqual(listTree(root), before);
    // The card offers the rescan it asks for, of the same folder.
    assert.equal(await page.isVisible('#audit-rescan'), true);
    await page.click('#audit-rescan');
    await page.waitForSelector('#results-head:not([hidden])');
    const scans = calls(s, 'scan_folder');
    assert.equal(scans.length, 2);
    assert.equal(scans[1].args.path, root);
    assert.equal(await page.isVisible('#audit-rescan'), false, 'offered on the Undo complete card only');
  } finally {
    await s.close();
    rmSync(root, { recursive: true, force: true });
  }
});

test('an undo that skips a file says how many were not restored and why; the next view starts with a clear status', async () => {
  const root = fixture(['a.dwg', 'b.dwg', 'keep.dwg', 'KEEP-OK.dwg']);
  const s = await auditSession(root);
  const { page } = s;
  try {
    await chooseAndScan(page);
    await page.locator('#list .row', { has: page.locator('.name-old', { hasText: 'keep.dwg' }) }).locator('.row-check').click();
    await applyAll(page);
    assert.deepEqual(listTree(root), ['A.dwg', 'B.dwg', 'KEEP-OK.dwg', 'keep.dwg']);
    // Someone puts a new b.dwg back before the undo: that file cannot be restored over it.
    writeFileSync(path.join(root, 'b.dwg'), 'new');
    await undoFromAudit(page);
    // The warning look, and the file left named under the folder where it is now (B.dwg,
    // the name the batch gave it) with its reason in plain words: never the core's message
    // or a full path.
    assert.deepEqual(await page.$eval('#result', (b) => ({
      head: b.querySelector('#result-msg').textContent,
      sub: b.querySelector('#result-sub').textContent,
      files: [...b.querySelectorAll('#result-files li')].map((li) => li.textContent),
      look: ['is-partial', 'is-error'].filter((c) => b.classList.contains(c)),
    })), {
      head: '↩ Undid 1 of 2 renames. Scan again to re-check the folder.', sub: '1 file skipped:',
      files: ['B.dwg — name taken: “b.dwg” is taken by another file now'], look: ['is-partial'],
    });
    assert.deepEqual(listTree(root), ['B.dwg', 'KEEP-OK.dwg', 'a.dwg', 'b.dwg', 'keep.dwg']);
    // The page cannot tell where the rows stand now: the list says it is out of date.
    assert.equal(await page.isVisible('#audit-stale'), true);

    await page.keyboard.press('Control+6');
    assert.equal(await page.isVisible('#view-history'), true);
    assert.equal(await page.isVisible('#app-status'), false, 'the audit’s message does not follow to History');
    await expectPageText(page, '#app-status', '');
  } finally {
    await s.close();
    rmSync(root, { recursive: true, force: true });
  }
});

test('Select all shows the mixed state for a partial selection; a failed Reveal says why', async () => {
  const root = fixture(['a.dwg', 'b.dwg', 'c.dwg']);
  const s = await auditSession(root, { reveal_path: () => { throw 'The file is no longer there.'; } });
  const { page } = s;
  const state = () => page.$eval('#select-all', (b) => ({ checked: b.checked, mixed: b.indeterminate }));
  try {
    await chooseAndScan(page);
    assert.deepEqual(await state(), { checked: true, mixed: false });
    await expectPageText(page, '#apply', 'Apply 3 fixes');
    await page.locator('#list .row-check').first().click();
    assert.deepEqual(await state(), { checked: false, mixed: true });
    await expectPageText(page, '#apply', 'Apply 2 of 3');
    await page.click('#select-all');
    assert.deepEqual(await state(), { checked: true, mixed: false });
    await page.click('#select-all');
    assert.deepEqual(await state(), { checked: false, mixed: false });
    assert.equal(await page.isDisabled('#apply'), true);

    await page.locator('#list .row-action[data-action="reveal"]').first().click({ force: true });
    await page.waitForFunction(() => document.getElementById('status').textContent.startsWith('Couldn’t reveal'));
    await expectPageText(page, '#status', 'Couldn’t reveal that file: The file is no longer there.');
  } finally {
    await s.close();
    rmSync(root, { recursive: true, force: true });
  }
});

test('Ctrl+Enter opens the confirm bar only when nothing modal is open and a fix is selected', async () => {
  const root = fixture(['a.dwg', 'b.dwg']);
  const s = await auditSession(root);
  const { page } = s;
  const confirmShown = () => page.isVisible('#confirm');
  try {
    await chooseAndScan(page);
    await page.locator('#list .row-fix .row-action[data-action="edit"]').first().click({ force: true });
    await page.waitForSelector('#edit-overlay:not([hidden])');
    await page.locator('#edit-close').focus();
    // The shortcut acts within the key event itself (the bar is shown before the key's
    // dispatch returns), so the bar is checked as soon as the press has been delivered.
    await page.keyboard.press('Control+Enter');
    assert.equal(await confirmShown(), false, 'not while the drawer is open');
    await page.click('#edit-cancel');

    await page.click('#rc-standard-edit');
    await page.waitForSelector('#config-overlay:not([hidden])');
    await page.keyboard.press('Control+Enter');
    assert.equal(await confirmShown(), false, 'not while the setup is open');
    await page.keyboard.press('Escape');
    await page.waitForSelector('#config-overlay', { state: 'hidden' });

    await page.click('#select-all');  // clears the selection
    await page.keyboard.press('Control+Enter');
    assert.equal(await confirmShown(), false, 'not with nothing selected');

    await page.click('#select-all');
    // With a row focused, Ctrl+Enter still asks to apply: Enter alone edits the row.
    await page.focus('#list .row >> nth=0');
    await page.keyboard.press('Control+Enter');
    assert.equal(await confirmShown(), true, 'the bar is showing as soon as the press is delivered');
    await page.waitForSelector('#confirm-yes:not([disabled])');
    assert.equal(await page.isVisible('#edit-overlay'), false, 'the drawer stays closed');
    await expectPageText(page, '#confirm-msg', /^Rename 2 selected files to match the standard\?/);
    assert.equal(calls(s, 'apply_renames').length, 0, 'the bar asks; nothing is renamed yet');
  } finally {
    await s.close();
    rmSync(root, { recursive: true, force: true });
  }
});

test('the type filter narrows to a file type even when that type is literally called “all”', async () => {
  const root = fixture(['a.all', 'b.dwg', 'c.DWG', 'noext']);
  const s = await auditSession(root);
  const { page } = s;
  const drawnNames = () => page.$$eval('#list .row .name-old', (els) => els.map((e) => e.textContent).sort());
  try {
    await chooseAndScan(page);
    // The filter is drawn once the list has been painted.
    await expectPageState(page, () => [...document.querySelectorAll('#type-filter option')].map((o) => [o.value, o.textContent]), [
      ['all', 'All types (4)'], ['.all', '.all (1)'], ['.dwg', '.dwg (2)'], ['', '(no extension) (1)']]);
    await page.selectOption('#type-filter', '.all');
    assert.deepEqual(await drawnNames(), ['a.all']);
    await page.selectOption('#type-filter', '.dwg');
    assert.deepEqual(await drawnNames(), ['b.dwg', 'c.DWG']);
    await page.selectOption('#type-filter', '');
    assert.deepEqual(await drawnNames(), ['noext']);
    await page.selectOption('#type-filter', 'all');
    assert.equal((await drawnNames()).length, 4);
    await expectPageText(page, '#apply', 'Apply 4 fixes', { what: 'filtering never changes the selection' });
  } finally {
    await s.close();
    rmSync(root, { recursive: true, force: true });
  }
});

test('the type filter drawn after the list: until then the list, counts, Select all and grouping are the new scan’s, and no earlier filter is offered', async () => {
  const first = fixture(['a.dwg', 'b.dwg', 'c.pdf']);
  const second = fixture(['d.dxf', 'e.dxf', 'f.dwg', 'g/h.dxf']);
  let root = first;
  // Each rescan reads the folder `root` names now.
  const s = await auditSession(first, { scan_folder: (a) => s.core.scan_folder({ ...a, path: root }) });
  const { page } = s;
  const options = () => [...document.querySelectorAll('#type-filter option')].map((o) => o.textContent);
  try {
    await chooseAndScan(page);
    await expectPageState(page, options, ['All types (3)', '.dwg (2)', '.pdf (1)']);
    // The tasks the page queues for once a frame is done (a timer of no delay) are held, so
    // what waits for the list's first paint has not run while the next scans' answers are
    // read; three scans answer before they are let go.
    await page.evaluate(() => {
      window.__later = [];
      window.__ownTimer = window.setTimeout;
      window.setTimeout = (fn, ms, ...args) => (ms ? window.__ownTimer(fn, ms, ...args) : window.__later.push(() => fn(...args)));
    });
    root = second;
    await page.click('#rescan');
    await expectPageState(page, () => [...document.querySelectorAll('#list .row .name-old')].map((e) => e.textContent).sort(), ['d.dxf', 'e.dxf', 'f.dwg', 'h.dxf']);
    root = first;
    await page.click('#rescan');
    await expectPageState(page, () => [...document.querySelectorAll('#list .row .name-old')].map((e) => e.textContent).sort(), ['a.dwg', 'b.dwg', 'c.pdf']);
    root = second;
    await page.click('#rescan');
    await expectPageState(page, () => [...document.querySelectorAll('#list .row .name-old')].map((e) => e.textContent).sort(), ['d.dxf', 'e.dxf', 'f.dwg', 'h.dxf']);
    assert.equal(await page.evaluate(() => document.getElementById('type-filter-wrap').hidden), true, 'no filter of an earlier scan is offered');
    await expectCounts(page, ['4 to fix']);
    await expectPageText(page, '#apply', 'Apply 4 fixes');
    await page.click('#select-all');
    await expectPageText(page, '#apply', 'Apply 0 of 4');
    await page.click('#group-folder');
    await expectPageState(page, () => [...document.querySelectorAll('#list .group-label')].map((e) => e.textContent), ['(root)', 'g']);
    assert.equal(await page.evaluate(() => document.getElementById('type-filter-wrap').hidden), true, 'the filter waits for its turn');
    await page.evaluate(() => {
      window.setTimeout = window.__ownTimer;
      for (const fn of window.__later.splice(0)) fn();
    });
    await expectPageState(page, options, ['All types (4)', '.dwg (1)', '.dxf (3)']);
    await page.selectOption('#type-filter', '.dxf');
    await expectPageState(page, () => [...document.querySelectorAll('#list .row .name-old')].map((e) => e.textContent).sort(), ['d.dxf', 'e.dxf', 'h.dxf']);
  } finally {
    await s.close();
    rmSync(first, { recursive: true, force: true });
    rmSync(second, { recursive: true, force: true });
  }
});

test('a scan with unsaved work in the editor says so in the rail and the results head, and stops once it is saved', async () => {
  const root = fixture(['Site Plan.DWG', 'a-b.dwg']);
  const template = { name: 'Office template', source: 'custom', separator: '-',
    fields: [{ name: 'Name', kind: { type: 'text' }, case: 'lower', optional: false }],
    lowercase_ext: true, allowed_ext: [], apply_ext: [], ignore: [], transforms: [], title: null };
  // Two ways to unsaved work: edits to the saved standard, and a template painted in.
  const ways = {
    edits: {
      draft: 'Sample, renamed',
      make: async (page) => {
        if (!(await page.evaluate(() => document.getElementById('rs-details').open))) await page.click('#rs-details summary');
        await page.fill('#rs-name', 'Sample, renamed');
      },
    },
    template: {
      draft: 'Office template',
      make: async (page) => {
        await page.click('#rs-new');
        await page.click('#sf-tab-template');
        await page.selectOption('#sf-template', 'Office template');
        await page.click('#sf-template-use');
      },
    },
  };
  for (const [way, { draft, make }] of Object.entries(ways)) {
    let stored = { active: 'Sample', rulesets: [SAMPLE_RULESET] };
    const s = await auditSession(root, {
      list_templates: () => [template],
      list_rulesets: () => stored,
      save_ruleset: ({ ruleset }) => { stored = { active: ruleset.name, rulesets: [...stored.rulesets, ruleset] }; return stored; },
    });
    const { page } = s;
    try {
      await chooseAndScan(page);
      await expectPageText(page, '#rail-standard-name', 'Sample', { what: `${way}: the saved standard` });
      await expectPageText(page, '#audit-subtitle', / · Sample$/);
      await page.click('#rc-standard-edit');
      await make(page);
      await page.waitForFunction((d) => document.getElementById('rail-standard-name').textContent === `Unsaved draft of “${d}”`, draft);
      await page.click('#scan');
      await page.waitForFunction(() => document.getElementById('config-overlay').hidden);
      assert.equal(calls(s, 'scan_folder').at(-1).args.ruleset.name, draft, `${way}: the scan used the draft`);
      await page.waitForFunction((d) => document.getElementById('audit-subtitle').textContent.endsWith(` · unsaved draft of “${d}”`), draft);
      await expectPageText(page, '#rail-standard-name', `Unsaved draft of “${draft}”`);
      // Saved, it is a standard like any other.
      await page.click('#rc-standard-edit');
      await page.keyboard.press('Control+s');
      await page.waitForFunction((d) => document.getElementById('rail-standard-name').textContent === d, draft);
    } finally {
      await s.close();
    }
  }
  rmSync(root, { recursive: true, force: true });
});

test('a batch undone in History marks the audit list out of date when it touched the audited folder; Rescan brings it up to date', async () => {
  const root = fixture(['a/x.dwg', 'b/y.dwg']);
  const now = Math.floor(Date.now() / 1000);
  const batches = [
    { id: 5, root: '/somewhere/else', created_at: now, status: 'applied', count: 1, kind: 'rename' },
    { id: 6, root: path.join(root, 'a'), created_at: now, status: 'applied', count: 1, kind: 'reorg' },
  ];
  const s = await auditSession(root, {
    list_batches: () => batches,
    preview_undo: () => ({ rows: [], total: 1, truncated: false, cap: 500, restorable: 1 }),
    rollback_batch: ({ id }) => ({ batch_id: id, applied: 1, skipped: 0, messages: [] }),
  });
  const { page } = s;
  const undoInHistory = async (id) => {
    await page.click('#tab-history');
    await page.click(`#hist-list > .hist-row[data-batch-id="${id}"] .hist-undo`);
    await page.click('.hist-undo-commit');
    await s.reply('rollback_batch', id - 4);
    await page.click('#tab-audit');
  };
  try {
    await chooseAndScan(page);
    const cases = [
      // [batch undone, the strip shown after it]
      [5, false],
      [6, true],
    ];
    for (const [id, stale] of cases) {
      await undoInHistory(id);
      assert.equal(await page.isVisible('#audit-stale'), stale, `after batch ${id}`);
    }
    await expectPageText(page, '#audit-stale .stale-text', 'These results are out of date — files in this folder were renamed or moved since the scan.');
    await page.click('#audit-stale-rescan');
    await s.reply('scan_folder', 2);
    assert.equal(await page.isVisible('#audit-stale'), false);
    assert.deepEqual(s.errors, []);
  } finally {
    await s.close();
    rmSync(root, { recursive: true, force: true });
  }
});

test('a failed scan shows the answer before it again (the all-match card, its linked folders) under the core’s words; the next scan that answers clears them', async () => {
  const root = '/srv/P-101';
  const hostile = `${root}/<img src=x onerror=window.__p=1>`;
  const linked = [`${root}/2401 Riverside`, hostile, `${root}/sub/Mill Lane`];
  const replies = [
    () => ({ root, total: 3, compliant: 3, proposals: [], unreadable: 0, linked_folders: linked }),
    () => { throw 'Folder not found: /srv/P-102'; },
    () => ({ root: '/srv/P-101/2401 Riverside', total: 1, compliant: 0, unreadable: 0,
      proposals: [{ old_name: 'Plan One.dwg', new_name: 'plan-one.dwg', path: '/srv/P-101/2401 Riverside/Plan One.dwg', status: 'fix', reason: 'r' }] }),
  ];
  const picks = [root, '/srv/P-102'];
  const s = await openPage({ handlers: {
    __dialog_open: () => picks.shift(),
    scan_folder: () => replies.shift()(),
  } });
  const { page } = s;
  const linksShown = () => page.evaluate(() => [...document.querySelectorAll('#audit-links-list button')].map((b) => [b.textContent, b.title]));
  try {
    await page.click('#audit-choose');
    await expectPageText(page, '#audit-empty-title', 'All 3 files match the standard');
    await expectPageText(page, '#app-status', /^✓ All 3 files already match “[^”]+”\. · 3 linked folders not entered$/);
    await expectPageText(page, '#audit-links-text', '3 links to folders were not entered — links are never followed, so the drawings behind them were not audited. Choose one to audit it:');
    assert.deepEqual(await linksShown(), [['2401 Riverside', linked[0]], ['<img src=x onerror=window.__p=1>', hostile], ['sub/Mill Lane', linked[2]]]);
    // Another folder, gone: the card and its notes are shown again, with the failure over them.
    await page.click('#rc-folder');
    await expectPageText(page, '#audit-scan-failed', 'Couldn’t scan “P-102”: Folder not found: /srv/P-102');
    await expectPageText(page, '#audit-empty-title', 'All 3 files match the standard');
    await expectPageState(page, () => [document.getElementById('audit-empty').classList.contains('is-done'), !document.getElementById('audit-stale').hidden],
      [true, true], { what: 'the done card, marked as another folder’s' });
    await expectPageText(page, '#audit-stale .stale-text', 'These results are for “P-101”, not the folder now chosen, “P-102”.');
    assert.equal((await linksShown()).length, 3);
    // A linked folder chosen from the card: the rail names it and its scan is the answer now.
    await page.click(`#audit-links-list button[data-path="${linked[0]}"]`);
    await page.waitForSelector('#results-head:not([hidden])');
    assert.equal(await page.textContent('#rail-folder-text'), linked[0]);
    assert.deepEqual(s.calls.filter((c) => c.cmd === 'scan_folder').map((c) => c.args.path), [root, '/srv/P-102', linked[0]]);
    await expectPageState(page, () => ['audit-scan-failed', 'audit-stale', 'audit-links'].map((id) => document.getElementById(id).hidden),
      [true, true, true], { what: 'nothing left of the earlier answer’s notes' });
    assert.deepEqual(await page.evaluate(() => [typeof window.__p, document.querySelectorAll('#audit-notes img').length]), ['undefined', 0]);
    assert.deepEqual(s.errors, []);
  } finally {
    await s.close();
  }
});

// The core renamed the first file, then stopped (a full disk, the change log taken by another
// program) and said so in its error: the Audit tells what happened, not "nothing was changed";
// it offers no second run of the whole set, marks the list out of date, and its Undo opens the
// batch's undo preview in History.
test('an apply that stopped part-way says how far it got, marks the list out of date and offers the batch’s Undo', async () => {
  const root = fixture(['a.dwg', 'b.dwg', 'c.dwg']);
  let s = null;
  s = await auditSession(root, {
    apply_renames: ({ items }) => {
      const first = s.core.apply_renames({ items: items.slice(0, 1) });
      throw `Renamed 1 of 3 files, then stopped. The disk is full. The 1 renamed files can be put back: undo batch #${first.batch_id} in History.`;
    },
  });
  const { page } = s;
  try {
    await chooseAndScan(page);
    await page.keyboard.press('Control+Enter');
    await page.waitForSelector('#confirm-yes:not([disabled])');
    await page.click('#confirm-yes');
    await expectPageText(page, '#applied-msg', 'Renamed 1 of 3 files, then stopped.');
    await expectPageState(page, () => ({
      sub: document.getElementById('applied-sub').textContent,
      partial: document.getElementById('applied-bar').classList.contains('is-partial'),
      undo: !document.getElementById('applied-undo').hidden,
      error: !document.getElementById('apply-error').hidden,
      stale: !document.getElementById('audit-stale').hidden,
      ticked: [...document.querySelectorAll('#list .row-check')].filter((c) => c.checked).length,
      rename: document.getElementById('apply').disabled,
      status: document.getElementById('app-status').textContent,
      focus: document.activeElement?.id,
    }), {
      sub: 'The disk is full. The 1 renamed files can be put back: undo batch #1 in History.',
      partial: true, undo: true, error: false, stale: true, ticked: 0, rename: true,
      status: 'Stopped part-way — 1 of 3 renamed.', focus: 'applied-msg',
    }, { what: 'the stopped apply told' });
    assert.doesNotMatch(await page.textContent('#view-audit'), /nothing was changed|unchanged/);

    // Its Undo opens the batch's preview in History, where the one renamed file is put back.
    await undoFromAudit(page);
    await expectPageText(page, '#result-msg', /^↩ Undid 1 rename\./);
    assert.deepEqual(listTree(root), ['a.dwg', 'b.dwg', 'c.dwg']);
    assert.equal(calls(s, 'apply_renames').length, 1);
    assert.deepEqual(s.errors, []);
  } finally {
    await s.close();
    rmSync(root, { recursive: true, force: true });
  }
});

// The head over the list after a stopped apply: its counts and Apply told of the set before
// the batch ("3 to fix … Nothing changes until you confirm", "Apply 0 of 3"), a confirm of
// files some of which are renamed now. It says how far the batch got instead, and offers
// nothing to apply, by click, by Ctrl+Enter or by ticking a row, until a rescan; after the
// batch's undo the undo's line speaks and still nothing of the old set is offered.
test('after an apply that stopped part-way the head says how far it got and offers no confirm of the old set', async () => {
  const root = fixture(['a.dwg', 'b.dwg', 'c.dwg', 'd.dwg']);
  let s = null;
  s = await auditSession(root, {
    apply_renames: ({ items }) => {
      const first = s.core.apply_renames({ items: items.slice(0, 2) });
      throw `Renamed 2 of 4 files, then stopped. The disk is full. The 2 renamed files can be put back: undo batch #${first.batch_id} in History.`;
    },
  });
  const { page } = s;
  const head = () => ({
    counts: [...document.querySelectorAll('#counts .count')].map((e) => e.textContent),
    offered: !document.getElementById('actions').hidden,
    note: document.getElementById('actions').hidden ? '' : document.getElementById('apply-note').textContent,
    selectAll: !document.getElementById('select-all-wrap').hidden,
    confirm: !document.getElementById('confirm').hidden,
  });
  const stoppedHead = { counts: ['Stopped part-way — 2 of 4 renamed'], offered: false, note: '', selectAll: false, confirm: false };
  try {
    await chooseAndScan(page);
    await expectCounts(page, ['4 to fix']);
    await page.keyboard.press('Control+Enter');
    await page.waitForSelector('#confirm-yes:not([disabled])');
    await page.click('#confirm-yes');
    await expectPageText(page, '#applied-msg', 'Renamed 2 of 4 files, then stopped.');
    await expectPageState(page, head, stoppedHead, { what: 'the head after the stop' });
    // A row ticked by hand, then Ctrl+Enter: still no confirm of the old set.
    await page.click('#list .row-check');
    await expectPageState(page, () => [...document.querySelectorAll('#list .row-check')].filter((c) => c.checked).length, 1, { what: 'one row ticked' });
    await page.keyboard.press('Control+Enter');
    await expectPageState(page, head, stoppedHead, { what: 'the head after a tick and Ctrl+Enter' });
    assert.equal(calls(s, 'apply_renames').length, 1);

    await undoFromAudit(page);
    await expectPageText(page, '#result-msg', /^↩ Undid 2 renames\./);
    await expectPageState(page, head, { ...stoppedHead, counts: [] }, { what: 'the head after the batch’s undo' });
    await expectPageState(page, () => !document.getElementById('audit-stale').hidden, true, { what: 'the Rescan strip' });
    // A rescan is a new answer: its counts and Apply are offered again.
    await page.click('#audit-stale-rescan');
    await expectPageState(page, head, { counts: ['4 to fix'], offered: true, note: 'Nothing changes until you confirm.', selectAll: true, confirm: false },
      { what: 'the head after a rescan' });
    assert.deepEqual(s.errors, []);
  } finally {
    await s.close();
    rmSync(root, { recursive: true, force: true });
  }
});

// A drawing the system holds (immutable or append-only), in a folder that takes the other
// renames: the scan marks it held, with the reason the apply would give. It is held back
// before the confirm, never ticked or sent, and its words say the system holds it, not that
// its folder can't be written.
test('a drawing the system holds is held back before the confirm, in words that say the system holds it', async () => {
  const root = '/jobs/held';
  const proposal = (name, fields = {}) => ({ old_name: `${name}.dwg`, new_name: `${name.toUpperCase()}.dwg`, path: `${root}/${name}.dwg`, status: 'fix', reason: '', ...fields });
  const s = await auditSession(root, {
    scan_folder: () => ({ root, total: 3, compliant: 0, unreadable: 0, proposals: [proposal('a'), proposal('held', { held: 'held by system' }), proposal('c')] }),
    apply_renames: ({ items }) => ({ batch_id: 3, applied: items.length, skipped: 0, messages: [], not_done: [] }),
  });
  const { page } = s;
  try {
    await chooseAndScan(page);
    await expectCounts(page, ['2 to fix', '1 held back']);
    await expectPageState(page, (p) => {
      const row = document.querySelector(`#list .row[data-path="${p}"]`);
      return [row.querySelector('.row-check').checked, row.querySelector('.badge').textContent, [...row.querySelectorAll('.reason')].map((r) => r.textContent).pop()];
    }, [false, 'held by the system', 'Will skip — held by the system: the system holds this file (immutable or append-only), so no program can rename it.'], { args: [`${root}/held.dwg`], what: 'the held row' });
    await page.keyboard.press('Control+Enter');
    await page.waitForSelector('#confirm-yes:not([disabled])');
    await expectPageText(page, '#confirm-msg .confirm-head', 'Rename 2 selected files to match the standard?');
    await page.click('#confirm-yes');
    await expectPageText(page, '#applied-msg', '2 files renamed to match the standard.');
    assert.deepEqual(calls(s, 'apply_renames')[0].args.items.map((i) => i.old_path), [`${root}/a.dwg`, `${root}/c.dwg`]);
    assert.deepEqual(s.errors, []);
  } finally {
    await s.close();
  }
});
