// The Reorganize view and the layout builder with the real core over real folders: a dry run
// of 300 files with one unticked, the confirmation, the moves checked on disk with the emptied
// folders pruned, Undo back to the same tree, History; the builder's template saved to disk
// and a Delete that asks first; the empty, in-place and blocked faces.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { assertMoversMoved, freshFolder, tree, writeMovers } from './fixtures.mjs';

async function previewFolder(app, root) {
  await app.click('#tab-reorg');
  await app.queueDialogAnswers([root]);
  await app.click('#ro-empty-go');
  await app.waitFor(() => !document.getElementById('ro-head').hidden, { timeout: 60000, what: 'the dry run' });
}

const trimmed = async (app, css) => (await app.text(css)).trim();

export default [{
  name: '300 movers, one unticked: moved, folders made and pruned, undone, listed in History',
  async run(open) {
    const root = freshFolder('dv-flow-reorg-');
    writeMovers(root, 300);
    const before = tree(root);
    const app = await open();
    try {
      await app.closeWelcome();
      await previewFolder(app, root);
      assert.equal(await trimmed(app, '#ro-apply'), 'Apply 300 moves');
      assert.equal(await app.text('#ro-count'), '300 to move · 2 new folders');
      // The "After" column: two new folders of 150 files, each drawn whole (under the cap).
      assert.equal(await app.exec(() => document.querySelectorAll('.ro-after .ro-chip').length), 2);
      await app.screenshot('reorganise-preview');

      const unticked = await app.exec(() => document.querySelector('.ro-after .ro-file input.ro-check').getAttribute('aria-label'));
      await app.click('.ro-after .ro-file input.ro-check');
      assert.equal(await trimmed(app, '#ro-apply'), 'Apply 299 of 300');
      assert.equal(await app.exec(() => document.getElementById('ro-select-all').indeterminate), true);

      await app.click('#ro-apply');
      await app.waitFor(() => !document.getElementById('ro-confirm').hidden && !document.getElementById('ro-move-now').disabled,
        { what: 'the confirmation' });
      assert.match(await app.text('#ro-confirm-msg'), /^Move 299 selected files into the layout’s folders\?/);
      await app.click('#ro-move-now');
      await app.waitFor(() => !document.getElementById('ro-result').hidden, { timeout: 60000, what: 'the moves' });
      assert.equal(await trimmed(app, '#ro-result-text'), '✓ Moved 299 files.');
      await app.screenshot('reorganise-moved');

      assertMoversMoved(root, unticked.replace(/^Move /, ''));

      await app.click('#ro-undo');
      await app.waitFor(() => document.getElementById('ro-result-text').textContent.startsWith('↩'), { timeout: 60000, what: 'the undo' });
      assert.equal(await trimmed(app, '#ro-result-text'), '↩ Undid 299 moves.');
      assert.equal(await trimmed(app, '#ro-sub'), 'Restored. Preview again to re-check the folder.');
      assert.deepEqual(tree(root), before);

      await app.click('#tab-history');
      await app.waitFor(() => document.querySelectorAll('#hist-list > .hist-row').length >= 1, { what: 'the batch in History' });
    } finally {
      await app.close();
      rmSync(root, { recursive: true, force: true });
    }
  },
}, {
  name: 'the builder: a template edited and saved to disk, a Delete that asks and names the layout',
  async run(open) {
    const root = freshFolder('dv-flow-layout-');
    writeFileSync(path.join(root, 'E-101.dwg'), 'x');
    const app = await open();
    const store = path.join(app.dataDir, 'layouts.json');
    try {
      await app.closeWelcome();
      await previewFolder(app, root);
      await app.click('#ro-edit-layout');
      await app.waitFor(() => !document.getElementById('lo-overlay').hidden, { what: 'the builder' });
      assert.equal(await app.exec(() => document.getElementById('lo-overlay').classList.contains('onboard-overlay')), true);
      assert.equal(await trimmed(app, '#lo-save'), 'Saved ✓');

      await app.clickText('#lo-templates button', 'Drawings → Discipline');
      assert.equal(await app.exec(() => document.getElementById('lo-name').value), 'Drawings, by discipline');
      assert.equal(await app.exec(() => document.getElementById('lo-list').selectedIndex), -1);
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
      // The preview parks a file whose Discipline cannot be read in Drawings/Unsorted, tinted.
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
  },
}, {
  name: 'faces: an empty folder, everything in place, a blocked move; a selection changed after the check is checked again',
  async run(open) {
    const empty = freshFolder('dv-flow-reorg-empty-');
    const inPlace = freshFolder('dv-flow-reorg-placed-');
    mkdirSync(path.join(inPlace, 'dwg'));
    writeFileSync(path.join(inPlace, 'dwg', 'a.dwg'), 'a');
    const blocked = freshFolder('dv-flow-reorg-blocked-');
    mkdirSync(path.join(blocked, 'dwg'));
    for (const name of ['dwg/a.dwg', 'a.dwg', 'b.dwg', 'c.dwg']) writeFileSync(path.join(blocked, name), name);
    const app = await open();
    try {
      await app.closeWelcome();
      await app.click('#tab-reorg');
      const choose = async (root) => {
        await app.queueDialogAnswers([root]);
        await app.click('#rc-folder');
      };

      await choose(empty);
      await app.waitFor(() => document.getElementById('ro-empty-title').textContent === 'No files to reorganize', { what: 'the empty face' });
      assert.equal(await app.text('#ro-empty-sub'), `No files found in ${empty}.`);

      await choose(inPlace);
      await app.waitFor(() => document.getElementById('ro-empty-title').textContent === 'Everything is already in place', { what: 'the in-place face' });
      assert.equal(await app.text('#ro-empty-sub'), 'All 1 file are already in the right folders for “By file type”.');

      await choose(blocked);
      await app.waitFor(() => !document.getElementById('ro-head').hidden, { what: 'the dry run' });
      assert.equal(await trimmed(app, '#ro-count'), '2 to move · 1 blocked');
      // The blocked file stays where it is in the After tree, with the reason.
      const stays = await app.exec(() => [...document.querySelectorAll('.ro-after .ro-tree > .ro-children > .ro-file.is-blocked')].map((e) => e.textContent));
      assert.equal(stays.length, 1);
      assert.match(stays[0], /a\.dwg.*target exists.*already here/);

      await app.click('#ro-apply');
      await app.waitFor(() => !document.getElementById('ro-confirm').hidden && !document.getElementById('ro-move-now').disabled,
        { what: 'the confirmation' });
      await app.click('.ro-after .ro-file input.ro-check');
      await app.click('#ro-move-now');
      await app.waitFor(() => document.getElementById('ro-confirm-msg').textContent.startsWith('Move 1 selected file '), { what: 'the new check' });
      assert.ok(existsSync(path.join(blocked, 'b.dwg')) && existsSync(path.join(blocked, 'c.dwg')), 'nothing moved before the new check');
      await app.waitFor(() => !document.getElementById('ro-move-now').disabled, { what: 'the confirmation again' });
      await app.click('#ro-move-now');
      await app.waitFor(() => document.getElementById('ro-result-text').textContent === '✓ Moved 1 file.', { what: 'the move' });
      assert.deepEqual(tree(blocked), ['a.dwg', 'b.dwg', 'dwg/', 'dwg/a.dwg', 'dwg/c.dwg']);
      // Only the reference check may be refused (where this build has none): it never blocks.
      if (app.extras.refusedCommands) assert.deepEqual(app.extras.refusedCommands().filter((c) => c !== 'xref_impact'), []);
    } finally {
      await app.close();
      for (const root of [empty, inPlace, blocked]) rmSync(root, { recursive: true, force: true });
    }
  },
}, {
  name: 'references: no warning where host and drawing move together, one where only the drawing moves',
  async run(open) {
    const root = freshFolder('dv-flow-reorg-xref-');
    const dxfHost = (saved) => `0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n2\nPART\n70\n4\n1\n${saved}\n0\nENDBLK\n0\nENDSEC\n0\nEOF\n`;
    // host.dxf and part.dxf both go to dxf/, the bare name still resolves; stay.dxf is
    // already in place and loses loose/lone.dxf when it moves to dxf/.
    mkdirSync(path.join(root, 'incoming'));
    mkdirSync(path.join(root, 'loose'));
    mkdirSync(path.join(root, 'dxf'));
    writeFileSync(path.join(root, 'incoming', 'host.dxf'), dxfHost('part.dxf'));
    writeFileSync(path.join(root, 'incoming', 'part.dxf'), 'x');
    writeFileSync(path.join(root, 'dxf', 'stay.dxf'), dxfHost('..\\loose\\lone.dxf'));
    writeFileSync(path.join(root, 'loose', 'lone.dxf'), 'x');
    const app = await open();
    try {
      await app.closeWelcome();
      await previewFolder(app, root);
      await app.click('#ro-apply');
      await app.waitFor(() => document.getElementById('ro-confirm-msg').textContent.includes('XREF'),
        { timeout: 60000, what: 'the reference check' });
      assert.deepEqual(await app.exec(() => [...document.querySelectorAll('#ro-confirm .confirm-files li')].map((li) => li.textContent)),
        ['lone.dxf — referenced by stay.dxf']);
      assert.equal(await app.exec(() => document.getElementById('ro-ack-wrap').hidden), false);
    } finally {
      await app.close();
      rmSync(root, { recursive: true, force: true });
    }
  },
}];
