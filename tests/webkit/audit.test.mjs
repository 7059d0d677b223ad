// The main road in WebKitGTK, inside the real program: a folder of CAD files (hostile names
// among them) scanned with the built-in standard, every fix applied, the folder checked on
// disk, undone from the applied bar and found back byte for byte; the edit drawer; History
// with its search and the compliance report.
import { test, beforeEach, afterEach } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, readdirSync, readFileSync, rmSync, writeFileSync, lstatSync } from 'node:fs';
import path from 'node:path';
import { openProgram, freshFolder, buildDir } from './driver.mjs';

// Each test has a program of its own, with a fresh data folder.
let app;
beforeEach(async () => {
  app = await openProgram();
  // A fresh data folder: the first-run welcome is open.
  if (await app.exec(() => !document.getElementById('onboard-overlay').hidden)) await app.click('#onboard-close');
});
afterEach(async () => { await app?.close(); });

// Every file under `root` with its bytes, names kept as raw bytes (one is not UTF-8).
function snapshot(root) {
  const out = [];
  const walk = (dir) => {
    for (const name of readdirSync(dir, { encoding: 'buffer' })) {
      const full = Buffer.concat([Buffer.from(dir), Buffer.from('/'), name]);
      if (lstatSync(full).isDirectory()) walk(full);
      else out.push(`${full.subarray(root.length + 1).toString('hex')}:${readFileSync(full).toString('hex')}`);
    }
  };
  walk(Buffer.from(root));
  return out.sort();
}

function fixture(names) {
  const root = freshFolder('dv-webkit-road-');
  for (const rel of names) {
    const full = path.join(root, rel);
    mkdirSync(path.dirname(full), { recursive: true });
    writeFileSync(full, `contents of ${rel}`);
  }
  return root;
}

const status = () => app.text('#app-status');

async function scan(root) {
  app.queueDialogAnswers([root]);
  await app.click('#audit-choose');
  await app.waitFor(() => /^(Scanned |✓ All |No files found|Couldn’t scan)/.test(document.getElementById('app-status').textContent),
    { timeout: 60000, what: 'the scan to end' });
}

async function applyAll() {
  await app.click('#apply');
  await app.waitFor(() => { const b = document.getElementById('confirm-yes'); return b && !b.disabled && b.offsetParent !== null; },
    { timeout: 60000, what: 'the confirmation' });
  await app.click('#confirm-yes');
  await app.waitFor(() => document.getElementById('app-status').textContent === 'Done.', { timeout: 60000, what: 'the apply' });
}

// The same scan from a fresh core process, with the standard the page has in use.
async function scanFromShell(root) {
  const store = await app.invoke('list_rulesets');
  const ruleset = store.rulesets.find((r) => r.name === store.active) || store.rulesets[0];
  const out = execFileSync(path.join(buildDir, 'dravolint-invoke'), ['scan_folder', '-'], {
    input: JSON.stringify({ path: root, ruleset }),
    env: { ...process.env, XDG_DATA_HOME: app.dataHome },
  });
  return JSON.parse(out.toString('utf8'));
}

test('a folder of CAD files: scan, counts as the core gives them, apply all, undo back to the same bytes', async () => {
  const names = [];
  for (let i = 0; i < 24; i += 1) names.push(`Sheets/Level ${i} Plan.dwg`);
  for (let i = 0; i < 8; i += 1) names.push(`xrefs/base-${i}.dwg`);
  names.push('<img src=x onerror=window.__p=1>.dwg', 'quo"te\nline.dwg', 'Café Façade.DWG', 'Sheets/___.dwg');
  const root = fixture(names);
  // A name that is not UTF-8 is shown for review and never renamed.
  writeFileSync(Buffer.concat([Buffer.from(`${root}/Sheets/bad-`), Buffer.from([0xff, 0xfe]), Buffer.from('.dwg')]), 'x');
  const before = snapshot(root);
  try {
    await scan(root);
    await app.screenshot('audit-scanned');
    const core = await scanFromShell(root);
    const fix = core.proposals.filter((p) => p.status === 'fix').length;
    const review = core.proposals.filter((p) => p.status === 'review').length;
    const counts = await app.exec(() => [...document.querySelectorAll('#counts .count')].map((e) => e.textContent));
    assert.deepEqual(counts, [`${fix} to fix`, `${review} need review`, `${core.compliant} compliant`]);
    assert.equal(await status(), `Scanned ${core.total} files · ${core.compliant} already compliant.`);

    const shown = await app.exec(() => [...document.querySelectorAll('#list .name-old')].map((e) => e.textContent));
    assert.ok(shown.includes('<img src=x onerror=window.__p=1>.dwg'));
    assert.ok(shown.includes('quo"te\nline.dwg'));
    assert.deepEqual(await app.exec(() => [typeof window.__p, document.querySelectorAll('#list img').length]), ['undefined', 0]);

    await applyAll();
    await app.screenshot('audit-applied');
    const renamed = readdirSync(path.join(root, 'Sheets')).filter((n) => /^level-\d+-plan\.dwg$/.test(n));
    assert.equal(renamed.length, 24);
    assert.ok(readdirSync(root).includes('img-src-x-onerror-window-p-1.dwg'));
    assert.equal(await app.text('#applied-msg'), `${fix} files renamed to match the standard.`);

    await app.click('#applied-undo');
    await app.waitFor(() => document.getElementById('app-status').textContent.startsWith('Restored.'), { timeout: 60000, what: 'the undo' });
    await app.screenshot('audit-undone');
    assert.deepEqual(snapshot(root), before);
    assert.equal(await app.exec(() => typeof window.__p), 'undefined');
  } finally {
    rmSync(root, { recursive: true, force: true });
  }
});

test('the edit drawer: a clash and an unusable name are refused, a manual name is applied', async () => {
  const root = fixture(['d/Alpha.dwg', 'd/Beta.dwg', 'd/___.dwg']);
  try {
    await scan(root);
    await app.exec(() => document.querySelector('#list .row-review .row-action[data-action="edit"]').click());
    await app.waitFor(() => !document.getElementById('edit-overlay').hidden, { what: 'the drawer' });
    for (const [name, expected] of [
      ['ALPHA.dwg', '⚠ Another file in this folder is already being renamed to that — pick a different name.'],
      ['x/y.dwg', '⚠ Couldn’t rename — that name isn’t valid.'],
      ['gamma.dwg', '✓ Matches the standard.'],
    ]) {
      await app.type('#edit-input', name);
      const seen = await app.waitFor((t) => document.getElementById('edit-status').textContent === t && t,
        { args: [expected], timeout: 10000, what: `the drawer's verdict on ${name}` }).catch(() => app.text('#edit-status'));
      assert.equal(seen, expected, name);
    }
    await app.screenshot('audit-drawer');
    await app.click('#edit-save');
    await app.waitFor(() => document.getElementById('edit-overlay').hidden, { what: 'the drawer to close' });
    await applyAll();
    assert.deepEqual(readdirSync(path.join(root, 'd')).sort(), ['alpha.dwg', 'beta.dwg', 'gamma.dwg']);
  } finally {
    rmSync(root, { recursive: true, force: true });
  }
});

test('History: the batches listed, a search finds a change, the report is saved with its text escaped', async () => {
  const root = fixture(['Site Plan.dwg', 'keep-me.dwg']);
  const reportDir = freshFolder('dv-webkit-report-');
  try {
    await scan(root);
    await applyAll();
    await app.click('#tab-history');
    await app.waitFor(() => document.querySelectorAll('#hist-list > .hist-row').length >= 1, { what: 'the batch list' });
    const first = await app.exec(() => {
      const r = document.querySelector('#hist-list > .hist-row');
      return { folder: r.querySelector('.hist-folder').textContent, badges: [...r.querySelectorAll('.hist-badge')].map((b) => b.textContent) };
    });
    assert.deepEqual(first, { folder: root, badges: ['Rename', 'Applied'] });

    await app.type('#hist-q', 'Site Plan\uE007');
    await app.waitFor(() => document.querySelector('#hist-results > .hist-row'), { what: 'a search hit' });
    const hit = await app.exec(() => [...document.querySelectorAll('#hist-results > .hist-row')].map((r) =>
      [r.querySelector('.hist-old').textContent, r.querySelector('.hist-new').textContent]));
    assert.deepEqual(hit, [['Site Plan.dwg', 'site-plan.dwg']]);
    await app.screenshot('history-search');

    const target = path.join(reportDir, 'audit trail.html');
    await app.click('#hist-report-toggle');
    await app.type('#report-firm', 'Smith & <Co>');
    app.queueDialogAnswers([target]);
    await app.click('#report-save');
    await app.waitFor(() => document.getElementById('report-msg').textContent.startsWith('✓'), { what: 'the report' });
    const html = readFileSync(target, 'utf8');
    assert.ok(html.startsWith('<!doctype html>\n'));
    assert.ok(html.includes('<tr><th>Organization</th><td>Smith &amp; &lt;Co&gt;</td></tr>'));
    assert.deepEqual(app.openerLog().filter((e) => e.op === 'open_path'), [{ op: 'open_path', target }]);
    await app.screenshot('history-report');
  } finally {
    rmSync(root, { recursive: true, force: true });
    rmSync(reportDir, { recursive: true, force: true });
  }
});
