// The Reorganize view in WebKitGTK inside the real program: a dry run of 300 files with one
// unticked, the confirmation, the moves checked on disk with the emptied folders pruned, Undo
// back to the same tree, History; the layout builder's template saved to disk and a Delete
// that asks first.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { openProgram, freshFolder } from './driver.mjs';
import { assertMoversMoved, tree, writeMovers } from '../e2e/flow_fixtures.mjs';

async function previewFolder(app, root) {
  await app.click('#tab-reorg');
  app.queueDialogAnswers([root]);
  await app.click('#ro-empty-go');
  await app.waitFor(() => !document.getElementById('ro-head').hidden, { timeout: 60000, what: 'the dry run' });
}

test('300 movers, one unticked: moved, folders made and pruned, undone, listed in History', async () => {
  const root = freshFolder('dv-webkit-reorg-');
  writeMovers(root, 300);
  const before = tree(root);
  const app = await openProgram();
  try {
    await app.closeWelcome();
    await previewFolder(app, root);
    assert.equal((await app.text('#ro-apply')).trim(), 'Apply 300 moves');
    assert.equal(await app.text('#ro-count'), '300 to move · 2 new folders');
    assert.equal(await app.exec(() => document.querySelectorAll('.ro-after .ro-chip').length), 2);
    await app.screenshot('reorganise-preview');

    const unticked = await app.exec(() => document.querySelector('.ro-after .ro-file input.ro-check').getAttribute('aria-label'));
    await app.click('.ro-after .ro-file input.ro-check');
    assert.equal((await app.text('#ro-apply')).trim(), 'Apply 299 of 300');
    assert.equal(await app.exec(() => document.getElementById('ro-select-all').indeterminate), true);

    await app.click('#ro-apply');
    await app.waitFor(() => !document.getElementById('ro-confirm').hidden && !document.getElementById('ro-move-now').disabled,
      { timeout: 30000, what: 'the confirmation' });
    assert.match(await app.text('#ro-confirm-msg'), /^Move 299 selected files into the layout’s folders\?/);
    await app.click('#ro-move-now');
    await app.waitFor(() => !document.getElementById('ro-result').hidden, { timeout: 60000, what: 'the moves' });
    assert.equal((await app.text('#ro-result-text')).trim(), '✓ Moved 299 files.');
    await app.screenshot('reorganise-moved');

    const kept = unticked.replace(/^Move /, '');
    assertMoversMoved(root, kept);

    await app.click('#ro-undo');
    await app.waitFor(() => document.getElementById('ro-result-text').textContent.startsWith('↩'), { timeout: 60000, what: 'the undo' });
    assert.equal((await app.text('#ro-result-text')).trim(), '↩ Undid 299 moves.');
    assert.equal((await app.text('#ro-sub')).trim(), 'Restored. Preview again to re-check the folder.');
    assert.deepEqual(tree(root), before);

    await app.click('#tab-history');
    await app.waitFor(() => document.querySelectorAll('#hist-list > .hist-row').length >= 1, { what: 'the batch in History' });
  } finally {
    await app.close();
    rmSync(root, { recursive: true, force: true });
  }
});

test('the builder: a template edited and saved to disk, a Delete that asks and names the layout', async () => {
  const root = freshFolder('dv-webkit-layout-');
  writeFileSync(path.join(root, 'E-101.dwg'), 'x');
  const app = await openProgram();
  const store = path.join(app.dataDir, 'layouts.json');
  try {
    await app.closeWelcome();
    await previewFolder(app, root);
    await app.click('#ro-edit-layout');
    await app.waitFor(() => !document.getElementById('lo-overlay').hidden, { what: 'the builder' });
    assert.equal((await app.text('#lo-save')).trim(), 'Saved ✓');

    await app.clickText('#lo-templates button', 'Drawings → Discipline');
    assert.equal(await app.exec(() => document.getElementById('lo-name').value), 'Drawings, by discipline');
    await app.type('#lo-name', 'Drawings mine');
    await app.click('#lo-add-ext');
    await app.click('#lo-save');
    await app.waitFor(() => document.getElementById('lo-msg').textContent === 'Saved “Drawings mine”.', { what: 'the save' });
    const saved = JSON.parse(readFileSync(store, 'utf8'));
    assert.equal(saved.active, 'Drawings mine');
    assert.deepEqual(saved.layouts.at(-1), {
      name: 'Drawings mine',
      segments: [{ type: 'literal', value: 'Drawings' }, { type: 'field', name: 'Discipline' }, { type: 'ext' }],
      fallback: 'Unsorted',
    });
    await app.waitFor(() => document.querySelector('#lo-preview .ro-folder.is-fallback'), { what: 'the fallback folder in the preview' });
    await app.screenshot('reorganise-builder');

    // The Delete asks in the page's own dialog; Cancel keeps the layout, OK removes it.
    await app.choose('#lo-list', 'Drawings mine');
    await app.click('#lo-delete');
    await app.waitFor(() => !document.getElementById('app-dialog-overlay').hidden, { what: 'the question' });
    assert.match(await app.text('#app-dialog-msg'), /“Drawings mine”.*can’t be undone/);
    await app.click('#app-dialog-cancel');
    assert.equal(await app.exec(() => document.activeElement?.id), 'lo-delete', 'the focus goes back to Delete');
    assert.ok(JSON.parse(readFileSync(store, 'utf8')).layouts.some((l) => l.name === 'Drawings mine'));
    await app.click('#lo-delete');
    await app.waitFor(() => !document.getElementById('app-dialog-overlay').hidden, { what: 'the question again' });
    await app.click('#app-dialog-ok');
    await app.waitFor(() => document.getElementById('lo-msg').textContent === 'Deleted “Drawings mine”.', { what: 'the delete' });
    assert.ok(!JSON.parse(readFileSync(store, 'utf8')).layouts.some((l) => l.name === 'Drawings mine'));
    assert.ok(existsSync(store));
  } finally {
    await app.close();
    rmSync(root, { recursive: true, force: true });
  }
});
