// The History view against the real core over real folders and a real journal: batches
// applied from the core and from the audit, the search, undo from History with its preview,
// the compliance report written and opened, the 50-row bound and hostile names.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync, readFileSync, readdirSync, rmSync, existsSync } from 'node:fs';
import path from 'node:path';
import { openApp as open, launchBrowser, freshFolder } from './harness.mjs';

let shared;
before(async () => { shared = await launchBrowser(); });
after(async () => { await shared.close(); });
const openApp = (options = {}) => open({ ...options, browser: shared });

function folderWith(names) {
  const root = freshFolder('dv-e2e-hist-');
  for (const name of names) writeFileSync(path.join(root, name), name);
  return root;
}

// A first run opens the welcome over the page.
async function ready(page) {
  await page.waitForSelector('#topbar');
  if (await page.isVisible('#onboard-overlay')) await page.click('#onboard-close');
}

const listing = (root) => readdirSync(root).sort();
const status = (page) => page.textContent('#app-status');

async function showHistory(page, rows) {
  await page.click('#tab-history');
  await page.waitForFunction((n) => document.querySelectorAll('#hist-list > .hist-row').length === n, rows);
}

test('two batches: search finds a row, undo from History hides the audit bar, the report is written and opened', async () => {
  const root = folderWith(['Site Plan.dwg', 'Level 1 Plan.dwg', 'Level 2 Plan.dwg', 'keep-me.dwg']);
  const reportDir = freshFolder('dv-e2e-report-');
  const app = await openApp();
  try {
    const { page, bridge } = app;
    // The first batch straight through the core.
    const first = await bridge.invoke('apply_renames', { items: [{ old_path: path.join(root, 'Site Plan.dwg'), new_name: 'site-plan.dwg' }] });
    assert.equal(first.applied, 1);

    // The second from the audit view, so that its applied bar is showing.
    await ready(page);
    await bridge.queueDialogAnswers([root]);
    await page.click('#audit-choose');
    await page.waitForSelector('#results-head:not([hidden])');
    await page.click('#apply');
    await page.waitForSelector('#confirm-yes:not([disabled])');
    await page.click('#confirm-yes');
    await page.waitForSelector('#applied-bar:not([hidden])');
    assert.deepEqual(listing(root), ['keep-me.dwg', 'level-1-plan.dwg', 'level-2-plan.dwg', 'site-plan.dwg']);

    await showHistory(page, 2);
    assert.equal(await page.textContent('#hist-list-label'), 'Recent batches · 2 total');
    const rows = await page.$$eval('#hist-list > .hist-row', (els) => els.map((r) => ({
      id: r.dataset.batchId,
      folder: r.querySelector('.hist-folder').textContent,
      badges: [...r.querySelectorAll('.hist-badge')].map((b) => b.textContent),
      count: r.querySelector('.hist-count').textContent,
      undo: Boolean(r.querySelector('.hist-undo')),
      tab: r.tabIndex,
    })));
    assert.deepEqual(rows, [
      { id: '2', folder: root, badges: ['Rename', 'Applied'], count: '2 files', undo: true, tab: 0 },
      { id: '1', folder: root, badges: ['Rename', 'Applied'], count: '1 file', undo: true, tab: -1 },
    ]);

    // Search: a piece of the old name finds the row and shows where the file lives now.
    await page.fill('#hist-q', '  Site Plan ');
    await page.press('#hist-q', 'Enter');
    await page.waitForSelector('#hist-results > .hist-row');
    assert.equal(await page.textContent('#hist-search-note'), '1 matching change.');
    assert.deepEqual(await page.$$eval('#hist-results > .hist-row', (els) => els.map((r) => [
      r.querySelector('.hist-old').textContent, r.querySelector('.hist-new').textContent, r.querySelector('.hist-live').textContent])),
    [['Site Plan.dwg', 'site-plan.dwg', path.join(root, 'site-plan.dwg')]]);
    await page.click('#hist-results .hist-reveal');

    // Undo the audit's batch from History: preview, commit, the audit's applied bar goes.
    await page.click('#hist-list > .hist-row[data-batch-id="2"] .hist-undo');
    await page.waitForSelector('.hist-preview .hist-undo-commit');
    assert.equal(await page.textContent('.hist-preview-head'), 'Undo this batch? 2 files will be restored to their original names.');
    assert.deepEqual((await page.$$eval('.hist-preview-row', (els) => els.map((e) => e.textContent))).sort(),
      ['level-1-plan.dwg → Level 1 Plan.dwg', 'level-2-plan.dwg → Level 2 Plan.dwg']);
    assert.equal(await page.evaluate(() => document.activeElement.textContent), 'Undo 2 files');
    await page.click('.hist-undo-commit');
    await page.waitForFunction(() => document.getElementById('app-status').textContent.startsWith('↩'));
    assert.equal(await status(page), '↩ Undid 2 changes from an earlier batch.');
    assert.equal(await page.evaluate(() => document.getElementById('applied-bar').hidden), true);
    assert.deepEqual(listing(root), ['Level 1 Plan.dwg', 'Level 2 Plan.dwg', 'keep-me.dwg', 'site-plan.dwg']);
    await page.waitForFunction(() => document.querySelector('#hist-list > .hist-row[data-batch-id="2"] .hist-badge:nth-child(2)')?.textContent === 'Undone');
    assert.equal(await page.locator('#hist-list > .hist-row[data-batch-id="2"] .hist-undo').count(), 0);
    assert.equal(await page.locator('.hist-preview').count(), 0);

    // The undone rows are found by the status filter alone.
    await page.fill('#hist-q', '');
    await page.selectOption('#hist-status', 'rolledback');
    await page.waitForFunction(() => document.getElementById('hist-search-note').textContent === '2 matching changes.');
    assert.equal(await page.locator('#hist-results > .hist-row.is-undone').count(), 2);

    // The compliance report, saved through the dialog and opened.
    const target = path.join(reportDir, 'audit trail.html');
    await page.click('#hist-report-toggle');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'report-firm');
    await page.fill('#report-firm', '  Smith & <Co>  ');
    await bridge.queueDialogAnswers([target]);
    await page.click('#report-save');
    await page.waitForFunction(() => document.getElementById('report-msg').textContent.startsWith('✓'));
    assert.equal(await page.textContent('#report-msg'), '✓ Wrote 3 operations to the report. Opening it — then Print → Save as PDF.');
    const html = readFileSync(target, 'utf8');
    assert.ok(html.startsWith('<!doctype html>\n'));
    assert.ok(html.includes('<tr><th>Organization</th><td>Smith &amp; &lt;Co&gt;</td></tr>'));
    assert.ok(html.includes('<span class="pill pill-rolledback">Rolled back</span>'));
    assert.deepEqual(readdirSync(reportDir), ['audit trail.html'], 'no temporary file is left beside the report');
    const requests = await bridge.dialogRequests();
    const save = requests.find((r) => r.kind === 'save');
    assert.equal(save.options.title, 'Export compliance report');
    assert.equal(save.options.defaultPath, 'dravolint-compliance-report.html');
    assert.deepEqual(save.options.filters, [{ name: 'HTML', extensions: ['html'] }]);
    const log = await bridge.openerLog();
    assert.deepEqual(log.filter((e) => e.op === 'open_path'), [{ op: 'open_path', target }]);
    assert.deepEqual(log.filter((e) => e.op === 'reveal_path').map((e) => e.target), [path.join(root, 'site-plan.dwg')]);
    // Refused commands (the audit's reference check has no core here) log their HTTP status;
    // nothing else may reach the console.
    assert.deepEqual(app.consoleErrors.filter((m) => !m.startsWith('Failed to load resource')), []);
  } finally {
    await app.close();
    rmSync(root, { recursive: true, force: true });
    rmSync(reportDir, { recursive: true, force: true });
  }
});

test('51 batches: 50 drawn with the overflow line; a hit in the oldest asks for Refresh; hostile names stay text', async () => {
  const hostile = '<img src=x onerror=window.__p=1>.dwg';
  const names = [hostile];
  for (let i = 0; i < 50; i += 1) names.push(`file ${i}.dwg`);
  const root = folderWith(names);
  const app = await openApp();
  try {
    const { page, bridge } = app;
    for (const name of names) {
      const r = await bridge.invoke('apply_renames', { items: [{ old_path: path.join(root, name), new_name: `X-${name.replace(/[<>= ]/g, '_')}` }] });
      assert.equal(r.applied, 1, name);
    }
    await ready(page);
    await showHistory(page, 50);
    assert.equal(await page.textContent('#hist-list-label'), 'Recent batches · 51 total');
    assert.equal(await page.textContent('#hist-more'),
      'Showing the 50 most recent. 1 older batch is in the log — search above to find a specific file or batch.');

    // Keyboard: the single tab stop moves with the arrows, End and Home.
    await page.focus('#hist-list > .hist-row[data-batch-id="51"]');
    await page.keyboard.press('ArrowDown');
    assert.equal(await page.evaluate(() => document.activeElement.dataset.batchId), '50');
    await page.keyboard.press('End');
    assert.equal(await page.evaluate(() => document.activeElement.dataset.batchId), '2');
    assert.equal(await page.locator('#hist-list > .hist-row[tabindex="0"]').count(), 1);
    await page.keyboard.press('Home');
    await page.keyboard.press('Enter');
    await page.waitForSelector('.hist-preview .hist-undo-commit');
    await page.click('.hist-undo-cancel');
    assert.equal(await page.locator('.hist-preview').count(), 0);
    assert.equal(await page.evaluate(() => document.activeElement.textContent), 'Undo');

    await page.fill('#hist-q', 'onerror');
    await page.press('#hist-q', 'Enter');
    await page.waitForSelector('#hist-results > .hist-row');
    assert.equal(await page.textContent('#hist-results .hist-old'), hostile);
    assert.equal(await page.locator('#hist-results img').count(), 0);
    assert.equal(await page.evaluate(() => window.__p), undefined);
    await page.click('#hist-results .hist-show');
    assert.equal(await page.textContent('#hist-search-note'), 'That batch isn’t in the list — click Refresh to reload the history.');

    await page.fill('#hist-q', 'file 49');
    await page.press('#hist-q', 'Enter');
    await page.waitForFunction(() => document.getElementById('hist-search-note').textContent === '1 matching change.');
    await page.click('#hist-results .hist-show');
    await page.waitForSelector('#hist-list > .hist-row.row-flash[data-batch-id="51"]');

    // Clear empties the search and sends nothing.
    await page.click('#hist-clear');
    assert.equal(await page.isHidden('#hist-results'), true);
    assert.equal(await page.isHidden('#hist-search-note'), true);
    assert.equal(existsSync(path.join(root, hostile)), false);
  } finally {
    await app.close();
    rmSync(root, { recursive: true, force: true });
  }
});
