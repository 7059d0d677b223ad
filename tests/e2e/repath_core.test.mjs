// The repair and repath dialog against the real core and journal: DXF hosts written by
// ezdxf, batches made through the real apply, archive and undo commands, the batch list,
// Generate with its headline and per-drawing preview, saving the AutoLISP text, and a new
// Generate that puts the script view back, collapsed, on .scr.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { mkdirSync, writeFileSync, readFileSync, rmSync } from 'node:fs';
import path from 'node:path';
import { openApp as open, launchBrowser, mapReferences as mapFolder, freshFolder } from './harness.mjs';
import { expectPageText } from '../support/expect.mjs';

let shared;
before(async () => { shared = await launchBrowser(); });
after(async () => { await shared.close(); });
const openApp = (options = {}) => open({ ...options, browser: shared });

// A DXF host drawing with the given (block, saved path) references, written by ezdxf.
const EZDXF = `
import sys, ezdxf
doc = ezdxf.new("R2010")
refs = sys.argv[2:]
for i in range(0, len(refs), 2):
    doc.add_xref_def(refs[i + 1], refs[i])
doc.saveas(sys.argv[1])
`;
function dxfHost(file, refs) {
  mkdirSync(path.dirname(file), { recursive: true });
  const made = spawnSync('/usr/bin/python3', ['-c', EZDXF, file, ...refs.flat()], { encoding: 'utf8' });
  assert.equal(made.status, 0, made.stderr);
}

function touch(file) {
  mkdirSync(path.dirname(file), { recursive: true });
  writeFileSync(file, 'x');
}

function makeFolder() {
  const root = freshFolder('dv-e2e-repath-');
  dxfHost(path.join(root, 'Sheets', 'A.dxf'), [['BASE', '..\\Xrefs\\Base.dwg'], ['GRID', '..\\Xrefs\\Grid.dwg']]);
  dxfHost(path.join(root, 'Sheets', 'B.dxf'), [['BASE', '..\\Xrefs\\Base.dwg']]);
  for (const rel of ['Xrefs/Base.dwg', 'Xrefs/Grid.dwg', 'Dupes/copy.dwg', 'Misc/m.dwg']) touch(path.join(root, rel));
  return root;
}

const optionTexts = (page, id) => page.$$eval(`#${id} option`, (o) => o.map((e) => [e.value, e.textContent]));

test('batches on offer, Generate, the preview, AutoLISP saved, and a new Generate back on .scr', async () => {
  const app = await openApp();
  const root = makeFolder();
  const other = freshFolder('dv-e2e-repath-other-');
  const saveDir = freshFolder('dv-e2e-repath-save-');
  try {
    const { page, bridge } = app;
    await mapFolder(app, root);
    await page.click('#xr-repath-open');
    await page.waitForSelector('#xr-repath-overlay.onboard-overlay:not([hidden])');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'xr-rp-mode');
    assert.equal(await page.isHidden('#xr-rp-batch'), true);

    // Batch mode with nothing applied yet: the empty entry, and Generate sends nothing.
    await page.selectOption('#xr-rp-mode', 'batch');
    await page.waitForFunction(() => document.querySelectorAll('#xr-rp-batch option').length === 1);
    assert.deepEqual(await optionTexts(page, 'xr-rp-batch'), [['', 'No applied rename/move batches yet']]);
    await page.click('#xr-rp-generate');
    await expectPageText(page, '#xr-rp-status', 'Pick a rename/move batch to repath from.');
    await page.keyboard.press('Escape');
    await page.waitForSelector('#xr-repath-overlay', { state: 'hidden' });
    assert.equal(await page.evaluate(() => document.activeElement.id), 'xr-repath-open');

    // Batches of every kind: another folder's, an archive, an undone rename, a move and the
    // rename of Xrefs/Base.dwg (rooted at Xrefs, below the shared folder).
    touch(path.join(other, 'Q.dwg'));
    const otherFolder = await bridge.invoke('apply_renames', { items: [{ old_path: path.join(other, 'Q.dwg'), new_name: 'Q-1.dwg' }] });
    const archive = await bridge.invoke('apply_archive', { root,
      items: [{ old_path: path.join(root, 'Dupes', 'copy.dwg'), new_path: path.join(root, '_archive', 'copy.dwg') }] });
    const undone = await bridge.invoke('apply_renames', { items: [{ old_path: path.join(root, 'Xrefs', 'Grid.dwg'), new_name: 'Grid-R2.dwg' }] });
    await bridge.invoke('rollback_batch', { id: undone.batch_id });
    const moved = await bridge.invoke('apply_reorg', { root,
      items: [{ old_path: path.join(root, 'Misc', 'm.dwg'), new_path: path.join(root, 'M', 'm.dwg') }] });
    const renamed = await bridge.invoke('apply_renames', { items: [{ old_path: path.join(root, 'Xrefs', 'Base.dwg'), new_name: 'Base-R2.dwg' }] });
    assert.deepEqual([otherFolder, archive, undone, moved, renamed].map((b) => b.applied), [1, 1, 1, 1, 1]);

    // Reopening reloads the list: newest first, the newest chosen.
    await page.click('#xr-repath-open');
    await page.waitForFunction(() => document.querySelectorAll('#xr-rp-batch option').length === 2);
    const offered = await optionTexts(page, 'xr-rp-batch');
    assert.deepEqual(offered.map(([value]) => Number(value)), [renamed.batch_id, moved.batch_id]);
    assert.match(offered[0][1], new RegExp(`^#${renamed.batch_id} · rename · 1 file · .+`));
    assert.match(offered[1][1], new RegExp(`^#${moved.batch_id} · move · 1 file · .+`));
    assert.equal(await page.inputValue('#xr-rp-batch'), String(renamed.batch_id));

    await page.click('#xr-rp-generate');
    await page.waitForFunction(() => /to fix across/.test(document.getElementById('xr-rp-status').textContent));
    // The .dwg files of the folder are hosts too, and cannot be read without dwgread.
    await expectPageText(page, '#xr-rp-status', '2 reference paths to fix across 2 drawings — 4 DWG hosts skipped (no LibreDWG).');
    const hosts = await page.$$eval('#xr-rp-preview .xr-rp-host', (blocks) => blocks.map((b) => [
      b.querySelector('.xr-rp-host-head').textContent,
      [...b.querySelectorAll('.xr-rp-entry')].map((e) => e.textContent)]));
    assert.deepEqual(hosts, [
      ['A.dxf1 path', ['..\\Xrefs\\Base.dwg → ..\\Xrefs\\Base-R2.dwg']],
      ['B.dxf1 path', ['..\\Xrefs\\Base.dwg → ..\\Xrefs\\Base-R2.dwg']],
    ]);
    assert.match(await page.textContent('#xr-rp-preview .xr-rp-note'), /^The script is a text artifact you run inside AutoCAD/);

    // The script view: .scr first, then AutoLISP; saving the AutoLISP writes lisp_text.
    assert.equal(await page.isVisible('#xr-rp-save-scr'), true);
    await page.click('#xr-rp-view summary');
    const scr = await page.textContent('#xr-rp-code');
    assert.ok(scr.startsWith(';; ====='), scr.slice(0, 40));
    assert.ok(scr.includes('_.-XREF\n_Path\n"BASE"\n"..\\Xrefs\\Base-R2.dwg"\n'));
    await page.click('#xr-rp-view .segmented button:has-text("AutoLISP")');
    const lisp = await page.textContent('#xr-rp-code');
    assert.ok(lisp.startsWith(';; Dravolint - XREF repath (AutoLISP).'), lisp.slice(0, 40));
    assert.ok(lisp.includes('(command "_.-XREF" "_Path" "BASE" "..\\\\Xrefs\\\\Base-R2.dwg" "")'));
    const target = path.join(saveDir, 'fix.lsp');
    await bridge.queueDialogAnswers([target]);
    await page.click('#xr-rp-save-lsp');
    await page.waitForFunction(() => document.getElementById('xr-rp-status').textContent.startsWith('✓'));
    await expectPageText(page, '#xr-rp-status', `✓ Saved to ${target}. Open each host drawing in AutoCAD and run it — test on a copy first.`);
    assert.equal(readFileSync(target, 'utf8'), lisp);
    const save = (await bridge.dialogRequests()).filter((r) => r.kind === 'save').at(-1);
    assert.equal(save.options.title, 'Save AutoLISP repath script');
    assert.equal(save.options.defaultPath, 'dravolint-repath.lsp');
    assert.deepEqual(save.options.filters, [{ name: 'AutoLISP', extensions: ['lsp'] }]);

    // A new Generate: the view is collapsed again and back on .scr.
    await page.click('#xr-rp-generate');
    await page.waitForFunction(() => /to fix across/.test(document.getElementById('xr-rp-status').textContent));
    assert.equal(await page.$eval('#xr-rp-view', (d) => d.open), false);
    assert.equal(await page.getAttribute('#xr-rp-view .segmented button:has-text("AutoCAD .scr")', 'aria-pressed'), 'true');
    assert.ok((await page.textContent('#xr-rp-code')).startsWith(';; ====='));
    assert.deepEqual(app.consoleErrors, []);
  } finally {
    for (const dir of [root, other, saveDir]) rmSync(dir, { recursive: true, force: true });
    await app.close();
  }
});

test('repair mode: a broken reference resolved in the folder, an unresolved one counted, saved as .scr', async () => {
  const app = await openApp();
  const root = freshFolder('dv-e2e-repath-');
  const saveDir = freshFolder('dv-e2e-repath-save-');
  try {
    dxfHost(path.join(root, 'Sheets', 'A.dxf'), [['BASE', '..\\Old\\Base.dwg'], ['GONE', '..\\Old\\Gone.dwg']]);
    touch(path.join(root, 'Xrefs', 'Base.dwg'));
    const { page, bridge } = app;
    await mapFolder(app, root);
    await page.click('#xr-repath-open');
    await page.waitForSelector('#xr-repath-overlay:not([hidden])');
    assert.equal(await page.inputValue('#xr-rp-mode'), 'repair');
    await page.click('#xr-rp-generate');
    await page.waitForFunction(() => /to fix across/.test(document.getElementById('xr-rp-status').textContent));
    await expectPageText(page, '#xr-rp-status', '1 reference path to fix across 1 drawing — 1 couldn’t be resolved automatically; 1 DWG host skipped (no LibreDWG).');
    // The note under the plan does not count the skipped DWG host again, and counts by the plural rule.
    const note = await page.textContent('#xr-rp-preview .xr-rp-note');
    assert.doesNotMatch(note, /DWG host.*not scanned|\(s\)/, note);
    assert.match(note, /1 reference needed a fix but couldn't be resolved automatically/);
    // The reference it could not resolve is listed under its drawing, after the drawing's fixes.
    assert.deepEqual(await page.$$eval('#xr-rp-preview .xr-rp-host', (blocks) => blocks.map((b) => [
      b.querySelector('.xr-rp-host-head').textContent, [...b.querySelectorAll('.xr-rp-entry')].map((e) => e.textContent)])),
    [['A.dxf1 path · 1 unresolved', ['..\\Old\\Base.dwg → ..\\Xrefs\\Base.dwg', '..\\Old\\Gone.dwg couldn’t be resolved automatically']]]);
    const target = path.join(saveDir, 'fix.scr');
    await bridge.queueDialogAnswers([target]);
    await page.click('#xr-rp-save-scr');
    await page.waitForFunction(() => document.getElementById('xr-rp-status').textContent.startsWith('✓'));
    const written = readFileSync(target, 'utf8');
    assert.ok(written.includes(';; Trigger: broken-reference repair\n'));
    assert.ok(written.includes('"..\\Xrefs\\Base.dwg"\n'));
    assert.ok(!written.includes('\r'));

    // Batch mode with no batch: the repair plan, its headline and its Save buttons go.
    await page.selectOption('#xr-rp-mode', 'batch');
    await page.waitForFunction(() => document.querySelectorAll('#xr-rp-batch option').length === 1);
    const shown = await page.evaluate(() => ['xr-rp-save-scr', 'xr-rp-save-lsp', 'xr-rp-view', 'xr-rp-preview']
      .filter((id) => document.getElementById(id).offsetParent !== null));
    assert.deepEqual(shown, []);
    await expectPageText(page, '#xr-rp-status', '');
    await page.click('#xr-rp-generate');
    await expectPageText(page, '#xr-rp-status', 'Pick a rename/move batch to repath from.');
    assert.equal(await page.isHidden('#xr-rp-save-scr'), true);

    // A plan for this folder, then another folder: the plan is not offered for the new one.
    await page.selectOption('#xr-rp-mode', 'repair');
    await page.click('#xr-rp-generate');
    await page.waitForFunction(() => /to fix across/.test(document.getElementById('xr-rp-status').textContent));
    await page.keyboard.press('Escape');
    await page.waitForSelector('#xr-repath-overlay', { state: 'hidden' });
    await bridge.queueDialogAnswers([saveDir]);
    await page.click('#rc-folder');
    await page.waitForFunction((f) => document.getElementById('rail-folder-text').textContent === f, saveDir);
    // (The new folder maps to no references, so the dialog is looked at without opening it.)
    await expectPageText(page, '#xr-rp-status', '');
    assert.deepEqual(await page.evaluate(() => ['xr-rp-save-scr', 'xr-rp-save-lsp', 'xr-rp-view', 'xr-rp-preview']
      .filter((id) => !document.getElementById(id).hidden)), []);
  } finally {
    for (const dir of [root, saveDir]) rmSync(dir, { recursive: true, force: true });
    await app.close();
  }
});

test('the repath plan names the drawings it could not read, and the count opens on them', async () => {
  const app = await openApp();
  const root = freshFolder('dv-e2e-repath-');
  try {
    dxfHost(path.join(root, 'Sheets', 'A.dxf'), [['BASE', '..\\Old\\Base.dwg']]);
    touch(path.join(root, 'Xrefs', 'Base.dwg'));
    // A drawing cut short in its BLOCKS section: its references cannot be read.
    mkdirSync(path.join(root, 'Sheets'), { recursive: true });
    writeFileSync(path.join(root, 'Sheets', 'Cut.dxf'), '0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n2\nCUT');
    const { page } = app;
    await mapFolder(app, root);
    await page.click('#xr-repath-open');
    await page.waitForSelector('#xr-repath-overlay:not([hidden])');
    await page.click('#xr-rp-generate');
    await page.waitForSelector('#xr-rp-preview .xr-rp-unread');
    await expectPageText(page, '#xr-rp-preview .xr-rp-unread summary',
      '1 drawing could not be read — none of its references is in this plan');
    await page.click('#xr-rp-preview .xr-rp-unread summary');
    const listed = await page.$$eval('#xr-rp-preview .xr-rp-unread li', (items) => items.map((li) => li.textContent));
    assert.equal(listed.length, 1);
    assert.match(listed[0], /^Sheets\/Cut\.dxf — .+/);
  } finally {
    rmSync(root, { recursive: true, force: true });
    await app.close();
  }
});
