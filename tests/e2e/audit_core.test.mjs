// The audit road end to end: the packaged page, the e2e bridge and the real core over real
// temporary folders, with the default standard ("Lowercase-dashed (general)": lower-case
// words joined by "-"; a name with no usable characters needs review).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync, readFileSync, rmSync, unlinkSync, readdirSync } from 'node:fs';
import path from 'node:path';
import { openApp as open, launchBrowser, freshFolder } from './harness.mjs';

let shared;
before(async () => { shared = await launchBrowser(); });
after(async () => { await shared.close(); });
const openApp = async (options = {}) => {
  const app = await open({ ...options, browser: shared });
  await app.page.waitForFunction(() => document.getElementById('rail-standard').options.length > 0);
  // A fresh data folder and browser profile: the first-run welcome is open.
  await app.page.click('#onboard-close');
  return app;
};

function fixture(files) {
  const root = freshFolder('dv-audit-core-');
  for (const rel of files) {
    const full = path.join(root, rel);
    mkdirSync(path.dirname(full), { recursive: true });
    writeFileSync(full, rel);
  }
  return root;
}

function listTree(root) {
  const out = [];
  const walk = (dir) => {
    for (const e of readdirSync(dir, { withFileTypes: true })) {
      const full = path.join(dir, e.name);
      if (e.isDirectory()) walk(full); else out.push(path.relative(root, full));
    }
  };
  walk(root);
  return out.sort();
}

async function scanFolder(app, root) {
  await app.bridge.queueDialogAnswers([root]);
  await app.page.click('#audit-choose');
  // A scan ends on one of these status lines.
  await app.page.waitForFunction(() => /^(Scanned |✓ All |No files found|Couldn’t scan)/.test(document.getElementById('app-status').textContent), null, { timeout: 60000 });
}

const counts = (page) => page.$$eval('#counts .count', (els) => els.map((e) => e.textContent));
const status = (page) => page.textContent('#app-status');

async function confirmAndApply(page) {
  await page.click('#apply');
  await page.waitForSelector('#confirm-yes:not([disabled])', { timeout: 60000 });
  await page.click('#confirm-yes');
  await page.waitForFunction(() => document.getElementById('app-status').textContent === 'Done.', null, { timeout: 60000 });
}

test('2,500 files: scan with progress and counts, apply every fix, undo restores the folder exactly', async () => {
  const files = [];
  for (let i = 0; i < 2100; i += 1) files.push(`part${i % 5}/Plan ${i}.dwg`);
  for (let i = 0; i < 350; i += 1) files.push(`part${i % 5}/ok-${i}.dwg`);
  for (let i = 0; i < 50; i += 1) files.push(`part${i % 5}/${'_'.repeat(1 + Math.floor(i / 5))}.dwg`);
  const root = fixture(files);
  const before = listTree(root);
  const app = await openApp();
  const { page } = app;
  try {
    await page.evaluate(() => {
      window.__statuses = [];
      new MutationObserver(() => window.__statuses.push(document.getElementById('app-status').textContent))
        .observe(document.getElementById('app-status'), { childList: true, characterData: true, subtree: true });
    });
    await scanFolder(app, root);
    const seen = await page.evaluate(() => window.__statuses);
    assert.ok(seen.includes('Scanning…'), seen.join(' | '));
    assert.ok(seen.some((t) => /^Discovering files… .* found$/.test(t) || /^Checking names… .* of /.test(t)), seen.join(' | '));
    assert.deepEqual(await counts(page), [`${(2100).toLocaleString()} to fix`, '50 need review', '350 compliant']);
    assert.equal(await status(page), `Scanned ${(2500).toLocaleString()} files · 350 already compliant.`);
    assert.match(await page.textContent('.cap-note'), new RegExp(`^Showing the first ${(2000).toLocaleString()} of ${(2150).toLocaleString()} items\\.`));
    assert.equal(await page.textContent('#apply'), `Apply ${(2100).toLocaleString()} fixes`, 'rows past the cap are selected too');

    await confirmAndApply(page);
    assert.equal(await page.textContent('#applied-msg'), `${(2100).toLocaleString()} files renamed to match the standard.`);
    const after = listTree(root);
    assert.equal(after.filter((f) => /^part\d\/plan-\d+\.dwg$/.test(f)).length, 2100);
    assert.equal(after.length, 2500);
    assert.deepEqual(await counts(page), ['50 need review', '350 compliant']);

    await page.click('#applied-undo');
    await page.waitForFunction(() => document.getElementById('app-status').textContent.startsWith('Restored.'), null, { timeout: 60000 });
    assert.deepEqual(listTree(root), before);
    assert.equal(await page.textContent('#result'), `↩ Undid ${(2100).toLocaleString()} renames. Scan again to re-check the folder.`);
  } finally {
    await app.close();
    rmSync(root, { recursive: true, force: true });
  }
});

test('a file that takes a target after the scan is skipped, flagged and kept; a vanished file is flagged missing', async () => {
  const root = fixture(['a/Taken.dwg', 'a/Gone.dwg', 'a/Fine One.dwg', 'b/Fine Two.dwg']);
  const app = await openApp();
  const { page } = app;
  try {
    await scanFolder(app, root);
    writeFileSync(path.join(root, 'a/taken.dwg'), 'arrived later');
    unlinkSync(path.join(root, 'a/Gone.dwg'));
    await confirmAndApply(page);
    const rows = await page.$$eval('#list .row', (els) => els.map((r) => [r.dataset.path, r.querySelector('.badge')?.textContent,
      r.querySelector('.reason')?.textContent, r.querySelector('.row-check').disabled]));
    assert.deepEqual(rows.map(([p, b, , d]) => [path.relative(root, p), b, d]).sort(), [
      ['a/Gone.dwg', 'missing', true],
      ['a/Taken.dwg', 'name taken', true],
    ]);
    assert.equal(rows.find(([p]) => p.endsWith('Taken.dwg'))[2],
      'Couldn’t rename — “taken.dwg” already exists here. Edit the name to choose another.');
    assert.equal(await page.textContent('#applied-msg'), '2 files renamed to match the standard.');
    assert.deepEqual(listTree(root), ['a/Taken.dwg', 'a/fine-one.dwg', 'a/taken.dwg', 'b/fine-two.dwg']);
    assert.equal(readFileSync(path.join(root, 'a/taken.dwg'), 'utf8'), 'arrived later', 'nothing was replaced');
  } finally {
    await app.close();
    rmSync(root, { recursive: true, force: true });
  }
});

test('the drawer: a clash and an unusable name are refused, a manual name is saved and applied', async () => {
  const root = fixture(['d/Alpha.dwg', 'd/Beta.dwg', 'd/___.dwg']);
  const app = await openApp();
  const { page } = app;
  try {
    await scanFolder(app, root);
    await page.click('#list .row-review .row-action[data-action="edit"]', { force: true });
    await page.waitForSelector('#edit-overlay:not([hidden])');
    const check = async (name, expected) => {
      await page.fill('#edit-input', name);
      await page.waitForFunction((t) => document.getElementById('edit-status').textContent === t, expected, { timeout: 10000 })
        .catch(() => {});
      return page.textContent('#edit-status');
    };
    const expectations = [
      ['ALPHA.dwg', '⚠ Another file in this folder is already being renamed to that — pick a different name.'],
      ['x/y.dwg', '⚠ Couldn’t rename — that name isn’t valid.'],
      ['Not Lower.dwg', 'Doesn’t match the standard yet — you can still apply it (your call).'],
      ['gamma.dwg', '✓ Matches the standard.'],
    ];
    for (const [name, expected] of expectations) assert.equal(await check(name, expected), expected, name);
    await page.click('#edit-save');
    await page.waitForFunction(() => document.getElementById('edit-overlay').hidden);
    await confirmAndApply(page);
    assert.deepEqual(listTree(root), ['d/alpha.dwg', 'd/beta.dwg', 'd/gamma.dwg']);
  } finally {
    await app.close();
    rmSync(root, { recursive: true, force: true });
  }
});

test('CSV export writes the core format, every proposal, with folders that agree with the list', async () => {
  const base = freshFolder('dv-csv-');
  const root = path.join(base, 'job');
  for (const rel of ['job/Top File.dwg', 'job/sub/Inner File.dwg', 'job/sub/___.dwg', 'jobs-archive/x.dwg']) {
    mkdirSync(path.dirname(path.join(base, rel)), { recursive: true });
    writeFileSync(path.join(base, rel), rel);
  }
  const csvPath = path.join(base, 'audit.csv');
  const app = await openApp();
  const { page } = app;
  try {
    await scanFolder(app, root);
    await page.check('#group-folder');
    const heads = await page.$$eval('#list .group-label', (els) => els.map((e) => e.textContent));
    assert.deepEqual(heads, ['(root)', 'sub']);
    await app.bridge.queueDialogAnswers([csvPath]);
    await page.click('#export-csv');
    await page.waitForFunction(() => document.getElementById('app-status').textContent.startsWith('✓ Exported'));
    assert.equal(await status(page), `✓ Exported 3 rows to ${csvPath}`);
    const csv = readFileSync(csvPath, 'utf8');
    const lines = csv.split('\r\n');
    assert.equal(lines[0], 'Status,Folder,Current name,Proposed name,Reason,Full path');
    assert.equal(lines[lines.length - 1], '', 'every line ends in CR LF');
    assert.deepEqual(lines.slice(1, -1).sort(), [
      `Fix,.,Top File.dwg,top-file.dwg,fixed: Name format,${root}/Top File.dwg`,
      `Fix,sub,Inner File.dwg,inner-file.dwg,fixed: Name format,${root}/sub/Inner File.dwg`,
      `Review,sub,___.dwg,,name has no usable characters,${root}/sub/___.dwg`,
    ].sort());
  } finally {
    await app.close();
    rmSync(base, { recursive: true, force: true });
  }
});

test('hostile file names show literally through the real core and run nothing', async () => {
  const names = ['<img src=x onerror=window.__p=1>.dwg', 'quo"te\nline.dwg'];
  const root = fixture(names);
  const app = await openApp();
  const { page } = app;
  try {
    await scanFolder(app, root);
    const shown = await page.$$eval('#list .name-old', (els) => els.map((e) => e.textContent).sort());
    assert.deepEqual(shown, [...names].sort());
    assert.equal(await page.evaluate(() => window.__p), undefined);
    assert.equal(await page.locator('#list img').count(), 0);
    await confirmAndApply(page);
    assert.deepEqual(listTree(root), ['img-src-x-onerror-window-p-1.dwg', 'quo-te-line.dwg']);
    assert.equal(await page.evaluate(() => window.__p), undefined);
  } finally {
    await app.close();
    rmSync(root, { recursive: true, force: true });
  }
});
