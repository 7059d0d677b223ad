// The Reorganize view and the layout builder with the real core over real folders: a dry run
// of 300 files with one unticked, the confirmation, the moves checked on disk with the emptied
// folders pruned, Undo back to the same tree, History; the builder's template saved to disk
// and a Delete that asks first; the empty, in-place and blocked faces.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { assertMoversMoved, freshFolder, lockFolder, tree, writeMovers, writeOffice } from './fixtures.mjs';
import { makeShareTree } from '../e2e/page_measure.mjs';
import { at960, inEachTheme, assertEachReadable, assertEveryTextReadable, assertHeadlineOverPlainDetail, assertNothingCut, assertOneScroller, outcomeShown } from './layout.mjs';

// The view's Undo opens History at the batch with its undo preview: the undo is confirmed
// there, its outcome's headline takes the focus, and the view (`view`, its rail name) is shown
// again.
async function undoInHistory(app, undo, view) {
  await app.click(undo);
  await app.waitFor(() => { const b = document.querySelector('#view-history .hist-undo-commit'); return b && !b.disabled && b.offsetParent !== null; },
    { timeout: 60000, what: 'History’s undo preview of the batch' });
  await app.click('#view-history .hist-undo-commit');
  await app.waitFor(() => document.getElementById('hist-undo-text').textContent.startsWith('↩'), { timeout: 60000, what: 'the undo' });
  await app.expect(() => document.activeElement?.id, 'hist-undo-text', { what: 'the focus on the undo’s outcome in History' });
  await app.click(`#tab-${view}`);
  await app.waitFor((v) => !document.getElementById(`view-${v}`).hidden, { args: [view], what: 'the view shown again' });
}

// Where the trees start at 960×720 at the lowest: under a compact head, not 430 px down.
const TREES_TOP = 330;

async function previewFolder(app, root) {
  await app.click('#tab-reorg');
  await app.queueDialogAnswers([root]);
  await app.click('#ro-empty-go');
  await app.waitFor(() => !document.getElementById('ro-head').hidden, { timeout: 60000, what: 'the dry run' });
}

// Waits for the text of `css`, its ends trimmed, to be `expected`.
const expectTrimmed = (app, css, expected) => app.expect((s) => document.querySelector(s)?.textContent.trim() ?? null, expected,
  { args: [css], what: `the text of ${css}` });
// What a row blocked by a file already at its target means: its badge's hover text, and the
// line over the trees after the badge.
const TAKEN_DETAIL = 'a file with this name is already here; held back so nothing is overwritten';

// Whether the focused element can be seen: inside the window and not covered at its centre.
function focusInSight() {
  const a = document.activeElement;
  if (!a || a === document.body) return { seen: false, what: 'nothing' };
  const r = a.getBoundingClientRect();
  const x = Math.min(r.left + r.width / 2, innerWidth - 1);
  const y = Math.min(r.top + r.height / 2, innerHeight - 1);
  const top = r.width > 0 && r.height > 0 && r.bottom > 0 && r.top < innerHeight ? document.elementFromPoint(x, y) : null;
  return { seen: Boolean(top && (top === a || a.contains(top))), what: a.id || `${a.tagName}.${a.className}`, where: `top ${Math.round(r.top)}, bottom ${Math.round(r.bottom)}, covered by ${top ? `${top.tagName}.${top.className}` : 'nothing'}` };
}

// Tab, key by key, until the focus reaches `css`; every stop on the way must be in sight.
async function tabTo(app, css, max = 40) {
  for (let i = 0; i < max; i += 1) {
    await app.press('Tab');
    const at = await app.exec(focusInSight);
    assert.ok(at.seen, `the focus on ${at.what} is out of sight (${at.where})`);
    if (await app.exec((s) => document.activeElement.matches(s), css)) return;
  }
  assert.fail(`${css} is not reached within ${max} Tab presses`);
}

// Waits for the focus to be on `id` and in sight (a wait that runs out says where it is).
function expectFocusInSight(app, id) {
  return app.expect(`() => { const at = (${focusInSight})(); return [at.what, at.seen ? 'in sight' : 'out of sight: ' + at.where]; }`,
    [id, 'in sight'], { what: `the focus on ${id}, in sight` });
}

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
      await expectTrimmed(app, '#ro-apply', 'Apply 300 moves');
      await app.expectText('#ro-count', '300 to move · 2 new folders');
      // The "After" column: two new folders of 150 files.
      assert.equal(await app.exec(() => document.querySelectorAll('.ro-after .ro-chip').length), 2);
      await app.screenshot('reorganise-preview');

      const unticked = await app.exec(() => document.querySelector('.ro-after .ro-file input.ro-check').getAttribute('aria-label'));
      await app.click('.ro-after .ro-file input.ro-check');
      await expectTrimmed(app, '#ro-apply', 'Apply 299 of 300');
      assert.equal(await app.exec(() => document.getElementById('ro-select-all').indeterminate), true);

      await app.click('#ro-apply');
      await app.waitFor(() => !document.getElementById('ro-confirm').hidden && !document.getElementById('ro-move-now').disabled,
        { what: 'the confirmation' });
      await app.expectText('#ro-confirm-msg', /^Move 299 selected files into the layout’s folders\?/);
      // The first five files, then "…and 294 more", which opens on every other one.
      assert.equal(await app.exec(() => document.querySelectorAll('#ro-confirm .confirm-files > li').length), 6);
      await app.expectText('#ro-confirm .confirm-all > summary', '…and 294 more');
      await app.click('#ro-confirm .confirm-all > summary');
      await app.waitFor(() => document.querySelectorAll('#ro-confirm .confirm-rest > li').length === 294, { what: 'the rest listed' });
      const listed = await app.exec(() => [...document.querySelectorAll('#ro-confirm .confirm-files > li:not(.confirm-more), #ro-confirm .confirm-rest > li')]
        .map((li) => li.textContent));
      assert.equal(new Set(listed).size, 299, 'every file to move, once');
      await app.click('#ro-move-now');
      await app.waitFor(() => !document.getElementById('ro-result').hidden, { timeout: 60000, what: 'the moves' });
      await expectTrimmed(app, '#ro-result-text', '✓ Moved 299 files.');
      await app.screenshot('reorganise-moved');

      assertMoversMoved(root, unticked.replace(/^Move /, ''));

      await undoInHistory(app, '#ro-undo', 'reorg');
      await app.waitFor(() => document.getElementById('ro-result-text').textContent.startsWith('↩'), { timeout: 60000, what: 'the undo' });
      await expectTrimmed(app, '#ro-result-text', '↩ Undid 299 moves.');
      await expectTrimmed(app, '#ro-sub', 'Restored. Preview again to re-check the folder.');
      // Nothing on the page still says the moves are done.
      assert.equal(await app.exec(() => [document.getElementById('app-status'), document.getElementById('view-reorg')]
        .some((n) => !n.hidden && n.innerText.includes('Done.'))), false);
      assert.deepEqual(tree(root), before);

      await app.click('#tab-history');
      await app.waitFor(() => document.querySelectorAll('#hist-list > .hist-row').length >= 1, { what: 'the batch in History' });
      // History names the batch's kind with the view's word, on its badge and in its Kind filter.
      await app.expectText('#hist-list > .hist-row .hist-badge', 'Reorganize');
      assert.equal(await app.exec(() => document.querySelector('#hist-kind option[value="reorg"]').textContent), 'Reorganize');
      assert.equal(await app.exec(() => document.getElementById('tab-reorg').title), 'Reorganize');
    } finally {
      await app.close();
      rmSync(root, { recursive: true, force: true });
    }
  },
}, {
  name: 'moves out of a locked folder refused: the warning look names each file left and why; the undo, with a name taken meanwhile, names that file; 960×720, light and dark',
  async run(open) {
    const root = freshFolder('dv-flow-reorg-partial-');
    for (const rel of ['incoming/A.dwg', 'incoming/B.pdf', 'shut/C.dwg', 'shut/D.pdf']) {
      mkdirSync(path.dirname(path.join(root, rel)), { recursive: true });
      writeFileSync(path.join(root, rel), rel);
    }
    let unlock = () => {};
    const app = await open();
    try {
      await app.closeWelcome();
      await at960(app);
      await previewFolder(app, root);
      await expectTrimmed(app, '#ro-apply', 'Apply 4 moves');
      unlock = lockFolder(path.join(root, 'shut'));
      await app.click('#ro-apply');
      await app.waitFor(() => !document.getElementById('ro-move-now').disabled, { timeout: 60000, what: 'the confirmation' });
      await app.click('#ro-move-now');
      await app.waitFor(() => !document.getElementById('ro-result').hidden, { timeout: 60000, what: 'the moves' });
      assert.deepEqual(await app.exec(outcomeShown, '#ro-result'), {
        head: 'Moved 2 of 4 files.', sub: '2 files skipped:',
        files: ['shut/C.dwg — read-only: the folder can’t be written', 'shut/D.pdf — read-only: the folder can’t be written'], look: ['is-partial'],
      });
      assert.equal(await app.exec(() => document.getElementById('ro-undo').hidden), false, 'the two moved can be undone');
      assert.deepEqual(tree(root), ['dwg/', 'dwg/A.dwg', 'pdf/', 'pdf/B.pdf', 'shut/', 'shut/C.dwg', 'shut/D.pdf']);
      await inEachTheme(app, async (theme) => {
        await assertNothingCut(app, '#ro-result', `the partial move, ${theme}`);
        await assertEachReadable(app, [['#ro-result-text', `the headline, ${theme}`], ['#ro-result .refused-files li', `a file left, ${theme}`]]);
        await app.screenshot(`reorganise-partial-960-${theme}`);
      });
      unlock();
      unlock = () => {};

      // Another program puts a new A.dwg where the moved one came from.
      mkdirSync(path.join(root, 'incoming'), { recursive: true });
      writeFileSync(path.join(root, 'incoming', 'A.dwg'), 'saved meanwhile');
      await undoInHistory(app, '#ro-undo', 'reorg');
      await app.waitFor(() => document.getElementById('ro-result-text').textContent.startsWith('↩'), { timeout: 60000, what: 'the undo' });
      // The warning look and the count; the file is named as the core's answer names it
      // (its reason in the page's words, never the core's message).
      const undone = await app.exec(outcomeShown, '#ro-result');
      assert.deepEqual({ ...undone, files: [] }, {
        head: '↩ Undid 1 of 2 moves.', sub: undone.files.length ? '1 file skipped:' : '1 file skipped.', files: [], look: ['is-partial'],
      });
      for (const line of undone.files) assert.equal(line, 'dwg/A.dwg — name taken: “A.dwg” is taken by another file now');
      assert.equal(readFileSync(path.join(root, 'incoming', 'A.dwg'), 'utf8'), 'saved meanwhile', 'nothing was replaced');
      assert.deepEqual(tree(root), ['dwg/', 'dwg/A.dwg', 'incoming/', 'incoming/A.dwg', 'incoming/B.pdf', 'shut/', 'shut/C.dwg', 'shut/D.pdf']);
      await inEachTheme(app, async (theme) => {
        await assertNothingCut(app, '#ro-result', `the partial undo, ${theme}`);
        await app.screenshot(`reorganise-partial-undo-960-${theme}`);
      });
    } finally {
      unlock();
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
      await expectTrimmed(app, '#lo-save', 'Saved ✓');

      await app.clickText('#lo-templates button', 'Drawings → Discipline');
      assert.equal(await app.exec(() => document.getElementById('lo-name').value), 'Drawings, by discipline');
      // Nothing stored is chosen: the list says so rather than showing an empty box.
      assert.deepEqual(await app.exec(() => { const l = document.getElementById('lo-list'); return [l.value, l.options[l.selectedIndex]?.text]; }),
        ['', 'Not saved yet']);
      await app.type('#lo-name', 'Drawings mine');
      await app.click('#lo-add-ext');
      await app.click('#lo-save');
      // Saved, the dialog closes: the focus is back on what opened it, the status line tells it.
      await app.waitFor(() => document.getElementById('lo-overlay').hidden, { what: 'the builder to close once saved' });
      await app.expect(() => document.activeElement?.id, 'ro-edit-layout', { what: 'the focus back on its opener' });
      await app.expectText('#app-status', 'Saved “Drawings mine”.');
      const saved = JSON.parse(readFileSync(store, 'utf8'));
      assert.equal(saved.active, 'Drawings mine');
      assert.deepEqual(saved.layouts.at(-1), {
        name: 'Drawings mine',
        segments: [{ type: 'literal', value: 'Drawings' }, { type: 'field', name: 'Discipline' }, { type: 'ext' }],
        fallback: 'Unsorted',
      });
      // Opened again on the layout saved: the preview parks a file whose Discipline cannot be
      // read in Drawings/Unsorted, tinted.
      await app.click('#ro-edit-layout');
      await app.waitFor(() => !document.getElementById('lo-overlay').hidden, { what: 'the builder again' });
      await expectTrimmed(app, '#lo-save', 'Saved ✓');
      assert.equal(await app.exec(() => document.getElementById('lo-name').value), 'Drawings mine');
      await app.waitFor(() => document.querySelector('#lo-preview .ro-folder.is-fallback'), { what: 'the fallback folder in the preview' });
      await app.screenshot('reorganise-builder');

      // The Delete asks in the page's own dialog; Cancel keeps the layout, OK removes it.
      await app.choose('#lo-list', 'Drawings mine');
      await app.click('#lo-delete');
      await app.waitFor(() => !document.getElementById('app-dialog-overlay').hidden, { what: 'the question' });
      await app.expectText('#app-dialog-msg', /“Drawings mine”.*can’t be undone/);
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
  name: 'blocked moves say why: a file already there, several files wanting one path and a name Windows cannot open each carry their own reason',
  async run(open) {
    const root = freshFolder('dv-flow-reorg-reasons-');
    for (const name of ['dwg/a.dwg', 'a.dwg', 'p/d.dwg', 'q/d.dwg', 'e?.dwg', 'f.dwg']) {
      mkdirSync(path.dirname(path.join(root, name)), { recursive: true });
      writeFileSync(path.join(root, name), name);
    }
    const app = await open();
    try {
      await app.closeWelcome();
      await app.click('#tab-reorg');
      await app.queueDialogAnswers([root]);
      await app.click('#rc-folder');
      await app.waitFor(() => !document.getElementById('ro-head').hidden, { what: 'the dry run' });
      await expectTrimmed(app, '#ro-count', '1 to move · 4 held back');
      const badges = await app.exec(() => [...document.querySelectorAll('.ro-after .ro-file.is-blocked')]
        .map((e) => [e.querySelector('.ro-name').textContent, e.querySelector('.ro-badge').textContent, e.querySelector('.ro-badge').title]).sort());
      const wanted = 'wanted twice: several files of this plan want this name here; held back so none is overwritten';
      assert.deepEqual(badges, [
        ['a.dwg', 'name taken', `name taken: ${TAKEN_DETAIL}`],
        ['d.dwg', 'wanted twice', wanted],
        ['d.dwg', 'wanted twice', wanted],
        ['e?.dwg', 'invalid name', 'invalid name: Windows can’t open a name on the new path; held back so everyone can still open the file'],
      ]);
      // The line over the trees names each reason once, in a few words, and in full on hover.
      assert.deepEqual(await app.exec(() => [...document.querySelectorAll('#ro-blocked-note .ro-blocked-reason')].map((e) => [e.textContent, e.title]).sort()), [
        ['invalid name a name Windows can’t open', 'invalid name: Windows can’t open a name on the new path; held back so everyone can still open the file'],
        ['name taken a file is already there', `name taken: ${TAKEN_DETAIL}`],
        ['wanted twice several files want one path', wanted],
      ]);
      assert.deepEqual(tree(root), ['a.dwg', 'dwg/', 'dwg/a.dwg', 'e?.dwg', 'f.dwg', 'p/', 'p/d.dwg', 'q/', 'q/d.dwg'], 'a dry run moves nothing');
    } finally {
      await app.close();
      rmSync(root, { recursive: true, force: true });
    }
  },
}, {
  name: 'the dry run marks what the move would refuse — a drawing open in CAD, a read-only folder — unticked and out of the count, says how many top-level folders “By file type” mixes, and the move refuses nothing',
  async run(open) {
    const root = freshFolder('dv-flow-reorg-held-');
    for (const rel of ['Mill Lane/Drawings/A-101.dwg', 'Mill Lane/Drawings/a-101.DWL', 'Mill Lane/Notes.pdf', 'Quay St/B-201.dwg',
      'Harbour/shut/C-301.dwg', 'Harbour/D.pdf']) {
      mkdirSync(path.dirname(path.join(root, rel)), { recursive: true });
      writeFileSync(path.join(root, rel), rel);
    }
    let unlock = () => {};
    const app = await open();
    try {
      unlock = lockFolder(path.join(root, 'Harbour', 'shut'));
      await app.closeWelcome();
      await previewFolder(app, root);
      await expectTrimmed(app, '#ro-count', '3 to move · 2 new folders · 2 held back');
      await expectTrimmed(app, '#ro-apply', 'Apply 3 moves');
      const blocked = await app.exec(() => [...document.querySelectorAll('.ro-after .ro-file.is-blocked')]
        .map((e) => [e.querySelector('.ro-name').textContent, e.querySelector('.ro-badge').textContent, e.querySelector('.ro-badge').title,
          e.querySelector('input.ro-check')?.checked ?? false]).sort());
      assert.deepEqual(blocked, [
        ['A-101.dwg', 'in use', 'in use: open in CAD, its lock file is beside it; held back so CAD keeps its drawing', false],
        ['C-301.dwg', 'read-only', 'read-only: its folder or where it would go can’t be written; held back', false],
      ]);
      await app.click('#ro-apply');
      await app.waitFor(() => !document.getElementById('ro-confirm').hidden && !document.getElementById('ro-move-now').disabled,
        { timeout: 60000, what: 'the confirmation' });
      // Three projects' files would meet in one folder per type: said before the moves.
      await app.expectText('#ro-confirm-msg', /^Move 3 selected files into the layout’s folders\?\s*Files of 3 top-level folders will be mixed: this layout has no level above the file type, so each type’s folder takes the files of all of them\.\s*Empty source folders/);
      await app.click('#ro-move-now');
      await app.waitFor(() => !document.getElementById('ro-result').hidden, { timeout: 60000, what: 'the moves' });
      await app.expectText('#ro-result-text', '✓ Moved 3 files.');
      assert.deepEqual(tree(root), ['Harbour/', 'Harbour/shut/', 'Harbour/shut/C-301.dwg', 'Mill Lane/', 'Mill Lane/Drawings/',
        'Mill Lane/Drawings/A-101.dwg', 'Mill Lane/Drawings/a-101.DWL', 'dwg/', 'dwg/B-201.dwg', 'pdf/', 'pdf/D.pdf', 'pdf/Notes.pdf']);
    } finally {
      unlock();
      await app.close();
      rmSync(root, { recursive: true, force: true });
    }
  },
}, {
  name: 'a drawing a staying link leads to, and the files of a folder a link leads to, are held back with the link named; the move leaves every link opening its file',
  async run(open) {
    const root = freshFolder('dv-flow-reorg-links-');
    for (const rel of ['In/A-101.dwg', 'Sheets/B-201.dwg', 'Other/C-301.dwg']) {
      mkdirSync(path.dirname(path.join(root, rel)), { recursive: true });
      writeFileSync(path.join(root, rel), rel);
    }
    // Already in place under "By file type", the link stays; so does the link to Sheets/, which
    // the move would empty and remove.
    mkdirSync(path.join(root, 'dwg'));
    symlinkSync('../In/A-101.dwg', path.join(root, 'dwg', 'current.dwg'));
    symlinkSync('Sheets', path.join(root, 'Latest'));
    const app = await open();
    try {
      await app.closeWelcome();
      await previewFolder(app, root);
      await expectTrimmed(app, '#ro-count', '1 to move · 2 held back');
      await expectTrimmed(app, '#ro-apply', 'Apply 1 move');
      const blocked = await app.exec(() => [...document.querySelectorAll('.ro-after .ro-file.is-blocked')]
        .map((e) => [e.querySelector('.ro-name').textContent, e.querySelector('.ro-badge').textContent,
          e.querySelector('.ro-link-note')?.textContent ?? null, e.querySelector('input.ro-check') !== null]).sort());
      assert.deepEqual(blocked, [
        ['A-101.dwg', 'breaks a link', '“dwg/current.dwg” leads here', false],
        ['B-201.dwg', 'breaks a link', '“Latest” leads here', false],
      ]);
      assert.equal(await app.exec(() => document.querySelector('.ro-after .ro-file.is-blocked .ro-badge').title),
        'breaks a link: the link “dwg/current.dwg” leads to it and stays where it is, and would lead nowhere once it moved; held back');
      await app.click('#ro-apply');
      await app.waitFor(() => !document.getElementById('ro-confirm').hidden && !document.getElementById('ro-move-now').disabled,
        { timeout: 60000, what: 'the confirmation' });
      await app.click('#ro-move-now');
      await app.expectText('#ro-result-text', '✓ Moved 1 file.', { timeout: 60000 });
      assert.equal(readFileSync(path.join(root, 'dwg', 'current.dwg'), 'utf8'), 'In/A-101.dwg');
      assert.equal(readFileSync(path.join(root, 'Latest', 'B-201.dwg'), 'utf8'), 'Sheets/B-201.dwg');
      assert.equal(readFileSync(path.join(root, 'dwg', 'C-301.dwg'), 'utf8'), 'Other/C-301.dwg');
    } finally {
      await app.close();
      rmSync(root, { recursive: true, force: true });
    }
  },
}, {
  name: 'a folder gone since it was chosen is not found, with no “try again”: its one way on is another choice of folder',
  async run(open) {
    const root = freshFolder('dv-flow-reorg-gone-');
    for (const rel of ['P1/A-101.dwg', 'P2/B-201.dwg']) {
      mkdirSync(path.dirname(path.join(root, rel)), { recursive: true });
      writeFileSync(path.join(root, rel), rel);
    }
    const app = await open();
    try {
      await app.closeWelcome();
      await previewFolder(app, root);
      rmSync(root, { recursive: true, force: true });
      await app.click('#ro-rescan');
      await app.waitFor(() => document.getElementById('ro-empty-title').textContent === 'Couldn’t preview moves', { timeout: 60000, what: 'the failed preview' });
      await app.expectText('#ro-empty-sub', `Folder not found: ${root}`);
      // Its one way on is another choice of folder.
      await app.expectText('#ro-empty-go', 'Choose folder…');
    } finally {
      await app.close();
      rmSync(root, { recursive: true, force: true });
    }
  },
}, {
  name: '960×720: names longer than a tree’s column wrap whole in both trees, so two drawings that differ only at their end are told apart',
  async run(open) {
    const root = freshFolder('dv-flow-reorg-long-');
    const stem = '2402 Mill Lane House Refurbishment - Ground Floor General Arrangement Plan';
    const names = [`${stem} Existing Rev C.dwg`, `${stem} Proposed Rev C.dwg`];
    for (const name of names) writeFileSync(path.join(root, name), name);
    const app = await open();
    try {
      await app.closeWelcome();
      await at960(app);
      await previewFolder(app, root);
      await app.expect(() => [...document.querySelectorAll('.ro-after .ro-file .ro-name')].map((n) => n.textContent).sort(), names,
        { what: 'the After tree’s files' });
      // Each name shows whole: nothing hidden past its box, and the name runs on more than one line.
      const shown = await app.exec(() => [...document.querySelectorAll('#ro-trees .ro-file .ro-name')].map((n) => {
        const range = document.createRange();
        range.selectNodeContents(n);
        const box = n.getBoundingClientRect();
        const text = range.getBoundingClientRect();
        return { cut: n.scrollWidth > n.clientWidth + 1 || text.right > box.right + 0.5, lines: Math.round(box.height / parseFloat(getComputedStyle(n).lineHeight)) };
      }));
      assert.equal(shown.length, 4, 'two files in each tree');
      for (const row of shown) {
        assert.equal(row.cut, false);
        assert.ok(row.lines >= 2, `a name too long for its column wraps (${row.lines} line)`);
      }
      await assertNothingCut(app, '#ro-trees', 'the trees of long names');
    } finally {
      await app.close();
      rmSync(root, { recursive: true, force: true });
    }
  },
}, {
  name: 'a folder there in another letter case is the one the files go into; a layout chosen in the builder plans the folder again at once',
  async run(open) {
    const root = freshFolder('dv-flow-reorg-case-');
    mkdirSync(path.join(root, 'DWG'));
    for (const name of ['DWG/a.dwg', 'b.dwg', 'c.pdf']) writeFileSync(path.join(root, name), name);
    const app = await open();
    // The After tree's folders: each name, its "new" chip and its file count, as drawn.
    const afterFolders = () => app.exec(() => [...document.querySelectorAll('.ro-after .ro-disclosure')]
      .map((b) => [b.querySelector('.ro-name').textContent, b.querySelector('.ro-chip')?.textContent ?? '', b.querySelector('.ro-count').textContent]));
    try {
      await app.closeWelcome();
      await previewFolder(app, root);
      // "dwg" would stand beside "DWG", one name to Windows users of the share: b.dwg goes into
      // DWG, and a.dwg is already where the layout puts it.
      await expectTrimmed(app, '#ro-count', '2 to move · 1 new folder');
      assert.deepEqual(await afterFolders(), [['DWG', '', '2'], ['pdf', 'new', '1']]);

      await app.click('#ro-edit-layout');
      await app.waitFor(() => !document.getElementById('lo-overlay').hidden, { what: 'the builder' });
      // The builder's own sample tree spells the folders as the dry run does.
      await app.expect(() => [...document.querySelectorAll('#lo-preview .ro-disclosure')]
        .map((b) => [b.querySelector('.ro-name').textContent, b.querySelector('.ro-count').textContent]),
      [['DWG', '2'], ['pdf', '1']], { what: 'the builder’s preview beside the existing DWG' });
      await app.clickText('#lo-templates button', 'Discipline → file type');
      // No Rescan: the dry run behind the dialog is the new layout's.
      await expectTrimmed(app, '#ro-count', '3 to move · 3 new folders');
      await app.expectText('#ro-sub', /layout “By discipline, then file type”/);
      // An edit typed in the dialog shows once the dialog is closed.
      await app.type('#lo-fallback', 'Loose');
      await app.press('Escape');
      await app.waitFor(() => document.getElementById('lo-overlay').hidden, { what: 'the builder closed' });
      await app.expect(() => [...document.querySelectorAll('.ro-after .ro-disclosure')]
        .map((b) => [b.querySelector('.ro-name').textContent, b.querySelector('.ro-chip')?.textContent ?? '', b.querySelector('.ro-count').textContent]),
      [['Loose', 'new', '3'], ['dwg', 'new', '2'], ['pdf', 'new', '1']], { what: 'the After tree under the edited layout' });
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
      await app.expectText('#ro-empty-sub', `No files found in ${empty}.`);

      await choose(inPlace);
      await app.waitFor(() => document.getElementById('ro-empty-title').textContent === 'Everything is already in place', { what: 'the in-place face' });
      await app.expectText('#ro-empty-sub', 'The only file is already in the right folder for “By file type”.');

      await choose(blocked);
      await app.waitFor(() => !document.getElementById('ro-head').hidden, { what: 'the dry run' });
      await expectTrimmed(app, '#ro-count', '2 to move · 1 held back');
      // The blocked file stays where it is in the After tree with a short badge; the reason is
      // its hover text and, once for the tree, the legend line.
      const stays = await app.exec(() => [...document.querySelectorAll('.ro-after .ro-tree > .ro-children > .ro-file.is-blocked')]
        .map((e) => ({ text: e.textContent, badge: e.querySelector('.ro-badge')?.title })));
      assert.deepEqual(stays, [{ text: 'a.dwgname taken', badge: `name taken: ${TAKEN_DETAIL}` }]);
      assert.equal(await app.exec(() => document.getElementById('ro-blocked-note').hidden), false);
      await app.expectText('#ro-blocked-note', `name taken ${TAKEN_DETAIL}.`);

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
      // While the check runs the message says so ("Checking for XREF references…"): wait
      // for its answer.
      await app.waitFor(() => document.getElementById('ro-confirm-msg').textContent.includes('will break XREF'),
        { timeout: 60000, what: 'the reference check' });
      // The warned files; the two stand-in drawings ("x") are named apart, as unreadable.
      assert.deepEqual(await app.exec(() => [...document.querySelectorAll('#ro-confirm .confirm-files li')]
        .filter((li) => !li.closest('.confirm-unread')).map((li) => li.textContent)),
      ['lone.dxf — referenced by stay.dxf']);
      assert.equal(await app.exec(() => document.getElementById('ro-ack-wrap').hidden), false);
    } finally {
      await app.close();
      rmSync(root, { recursive: true, force: true });
    }
  },
}, {
  name: '960×720, light and dark, an office folder: the trees start high and are the one scroller, the After tree’s moves before its blocked rows; the trees, a blocked row and the layout builder cut nothing short',
  async run(open) {
    const root = writeOffice(freshFolder('dv-flow-reorg-office-'));
    // Every project's plan.dwg is headed for dwg/plan.dwg, which is already there: blocked.
    mkdirSync(path.join(root, 'dwg'));
    writeFileSync(path.join(root, 'dwg', 'plan.dwg'), 'already here');
    const app = await open();
    try {
      await app.closeWelcome();
      await at960(app);
      // The first card names "Edit layout…" and offers it, before any preview.
      await app.click('#tab-reorg');
      await app.expectText('#ro-empty-sub', /^Choose a layout with Edit layout…/);
      assert.equal(await app.exec(() => document.getElementById('ro-empty-layout').getClientRects().length > 0), true);
      await assertNothingCut(app, '#view-reorg', 'the first card');
      await app.screenshot('reorganise-960-first-card');
      await app.click('#ro-empty-layout');
      await app.waitFor(() => !document.getElementById('lo-overlay').hidden, { what: 'the builder from the first card' });
      await app.press('Escape');
      await app.waitFor(() => document.getElementById('lo-overlay').hidden, { what: 'the builder to close' });
      assert.equal(await app.exec(() => document.activeElement.id), 'ro-empty-layout');
      await previewFolder(app, root);
      // The trees are the work area: they start high under a compact head and are the view's
      // one scroller.
      const treesTop = await app.exec(() => Math.round(document.getElementById('ro-trees').getBoundingClientRect().top));
      assert.ok(treesTop <= TREES_TOP, `the trees start at y ${treesTop}, below ${TREES_TOP}`);
      await assertOneScroller(app, '#ro-trees', 'Reorganize');
      // The After tree opens on the moves: every arriving row is drawn before any blocked one.
      assert.deepEqual(await app.exec(() => {
        const states = [...document.querySelectorAll('.ro-after .ro-file')].map((r) => r.className.match(/is-(\w+)/)[1]);
        return { first: states[0], blocked: states.includes('blocked'), movesFirst: states.lastIndexOf('arriving') < states.indexOf('blocked') };
      }), { first: 'arriving', blocked: true, movesFirst: true });
      // At this width every file name of the office fits its column whole: none is cut.
      assert.deepEqual(await app.exec(() => [...document.querySelectorAll('#ro-trees .ro-file .ro-name')]
        .filter((n) => n.scrollWidth > n.clientWidth + 1).map((n) => n.textContent)), []);
      assert.ok(await app.exec(() => document.querySelectorAll('#ro-trees .ro-file.is-blocked .ro-badge').length) > 0, 'a blocked row');
      // The builder holds a segment of each kind: a folder name, a field and the extension.
      await app.click('#ro-edit-layout');
      await app.waitFor(() => !document.getElementById('lo-overlay').hidden, { what: 'the builder' });
      await app.clickText('#lo-templates button', 'Drawings → Discipline');
      await app.click('#lo-add-ext');
      await app.press('Escape');
      await app.waitFor(() => document.getElementById('lo-overlay').hidden, { what: 'the builder to close' });
      // The trees on screen follow the layout the builder holds, its edit included: the
      // sub-line names the template, also after a visit to another view.
      await app.click('#tab-audit');
      await app.click('#tab-reorg');
      await app.expectText('#ro-sub', /· layout “Drawings, by discipline” ·/);
      await app.waitFor(() => [...document.querySelectorAll('.ro-after .ro-disclosure .ro-name')].some((n) => n.textContent === 'Drawings')
        && document.querySelector('.ro-after .ro-file.is-blocked'), { timeout: 60000, what: 'the trees under the template' });
      await inEachTheme(app, async (theme) => {
        await assertNothingCut(app, '#view-reorg', 'Reorganize');
        await assertOneScroller(app, '#ro-trees', `Reorganize, ${theme}`);
        await assertEveryTextReadable(app, '#view-reorg', `Reorganize with blocked rows, ${theme}`);
        await app.screenshot(`reorganise-960-${theme}`);
        await app.exec(() => document.querySelector('.ro-after .ro-file.is-blocked').scrollIntoView({ block: 'center' }));
        await app.screenshot(`reorganise-960-blocked-${theme}`);
        await app.click('#ro-edit-layout');
        await app.waitFor(() => !document.getElementById('lo-overlay').hidden && document.querySelector('#lo-preview .ro-tree'),
          { what: 'the builder and its preview' });
        await assertNothingCut(app, '#lo-overlay', 'the layout builder');
        await app.expect(() => document.getElementById('lo-delete')?.getClientRects().length > 0, true, { what: 'the builder’s Delete' });
        await assertEveryTextReadable(app, '#lo-overlay', `the layout builder, ${theme}`);
        await app.screenshot(`layout-builder-960-${theme}`);
        await app.exec(() => { const body = document.querySelector('#lo-panel .lo-body'); body.scrollTop = body.scrollHeight; });
        await app.screenshot(`layout-builder-960-segments-${theme}`);
        await app.press('Escape');
        await app.waitFor(() => document.getElementById('lo-overlay').hidden, { what: 'the builder to close' });
        // The confirmation, its reference check run, and the files listed under it.
        await app.click('#ro-apply');
        await app.waitFor(() => !document.getElementById('ro-move-now').disabled || !document.getElementById('ro-ack-wrap').hidden,
          { timeout: 60000, what: 'the reference check' });
        await app.exec(() => document.getElementById('ro-confirm').scrollIntoView({ block: 'center' }));
        await assertNothingCut(app, '#ro-confirm', 'the confirmation');
        await assertHeadlineOverPlainDetail(app, '#ro-confirm-msg .confirm-head', '#ro-confirm-msg .confirm-detail', `the confirmation, ${theme}`);
        await app.screenshot(`reorganise-960-confirm-${theme}`);
        await app.click('#ro-cancel');
      });
    } finally {
      await app.close();
      rmSync(root, { recursive: true, force: true });
    }
  },
}, {
  name: 'by keyboard alone: Edit layout…, a template saved, Escape back to the opener; Apply, Move now, Undo',
  async run(open) {
    const root = freshFolder('dv-flow-reorg-keys-');
    writeMovers(root, 3);
    const app = await open();
    try {
      await app.closeWelcome();
      await at960(app);
      await previewFolder(app, root);
      await app.exec(() => document.getElementById('tab-reorg').focus());
      await tabTo(app, '#ro-edit-layout');
      await app.press('Enter');
      await app.waitFor(() => !document.getElementById('lo-overlay').hidden, { what: 'the builder' });
      assert.equal(await app.exec(() => document.activeElement.id), 'lo-list');
      await tabTo(app, '#lo-templates button:nth-child(4)');
      await app.press('Enter');
      assert.equal(await app.exec(() => document.getElementById('lo-name').value), 'Drawings, by discipline');
      await tabTo(app, '#lo-save');
      await app.press('Enter');
      // Saved, the dialog closes by itself, and the focus goes back to its opener.
      await app.waitFor(() => document.getElementById('lo-overlay').hidden, { what: 'the builder to close once saved' });
      await app.expectText('#app-status', 'Saved “Drawings, by discipline”.');
      await expectFocusInSight(app, 'ro-edit-layout');
      await app.expectText('#lo-msg', '', { what: 'the save’s message goes with the dialog' });

      await tabTo(app, '#ro-apply');
      await app.press('Enter');
      await app.waitFor(() => document.activeElement?.id === 'ro-move-now', { what: 'the confirmation to take the focus' });
      await app.press('Enter');
      await app.waitFor(() => document.getElementById('ro-result-text').textContent === '✓ Moved 3 files.', { timeout: 60000, what: 'the moves' });
      // The focus is on the outcome, where a second Enter presses nothing; Undo is the next stop.
      await expectFocusInSight(app, 'ro-result-text');
      await app.press('Enter');
      await app.press('Tab');
      await expectFocusInSight(app, 'ro-undo');
      await app.expectText('#ro-result-text', '✓ Moved 3 files.');
      // Enter on Undo opens the batch's undo preview in History, its heading in focus: the
      // user reads what will come back before the commit, the next Tab stop.
      await app.press('Enter');
      await app.expect(() => document.activeElement?.className, 'hist-preview-head', { timeout: 60000, what: 'the focus on History’s undo preview' });
      await app.press('Tab');
      await app.expect(() => document.activeElement?.classList.contains('hist-undo-commit'), true, { what: 'the commit next' });
      await app.press('Enter');
      await app.waitFor(() => document.getElementById('ro-result-text').textContent === '↩ Undid 3 moves.', { timeout: 60000, what: 'the undo' });
      // The undo's outcome is told where it was confirmed, and its headline has the focus.
      await app.expect(() => document.activeElement?.id, 'hist-undo-text', { what: 'the focus on the undo’s outcome' });
    } finally {
      await app.close();
      rmSync(root, { recursive: true, force: true });
    }
  },
}, {
  name: 'by keyboard: Enter on Preview moves lands on the heading; a moved segment keeps the focus on its button; Saved ✓ keeps the width of Save layout',
  async run(open) {
    const root = freshFolder('dv-flow-reorg-focus-');
    writeMovers(root, 3);
    const app = await open();
    try {
      await app.closeWelcome();
      // The folder chosen from History, which runs nothing: Reorganize then offers "Preview moves".
      await app.click('#tab-history');
      await app.queueDialogAnswers([root]);
      await app.click('#rc-folder');
      await app.waitFor((f) => document.getElementById('rail-folder-text').textContent === f, { args: [root], what: 'the folder chosen' });
      await app.click('#tab-reorg');
      await app.waitFor(() => document.getElementById('ro-empty-go')?.textContent === 'Preview moves', { what: 'Preview moves' });
      await app.exec(() => document.getElementById('ro-empty-go').focus());
      await app.press('Enter');
      await app.waitFor(() => !document.getElementById('ro-head').hidden, { timeout: 60000, what: 'the dry run' });
      await expectFocusInSight(app, 'H2.view-title');
      assert.equal(await app.exec(() => document.activeElement.matches('#view-reorg h2')), true, 'the view’s heading');
      await app.press('Tab');
      assert.equal(await app.exec(() => Boolean(document.activeElement.closest('#view-reorg'))), true, 'Tab goes on inside the view');

      await app.exec(() => document.getElementById('ro-edit-layout').focus());
      await app.press('Enter');
      await app.waitFor(() => !document.getElementById('lo-overlay').hidden, { what: 'the builder' });
      await app.clickText('#lo-templates button', 'Discipline → file type');
      const kinds = () => app.exec(() => [...document.querySelectorAll('#lo-segments > .lo-seg')].map((r) => r.dataset.type));
      assert.deepEqual(await kinds(), ['field', 'ext']);
      const width = () => app.exec(() => document.getElementById('lo-save').getBoundingClientRect().width);
      const unsavedWidth = await width();
      // Down on the first segment, then Up on it again: it moves, and the pressed button keeps the focus.
      for (const [label, at, want] of [['Move segment down', 0, ['ext', 'field']], ['Move segment up', 1, ['field', 'ext']]]) {
        await app.exec((l, i) => document.querySelectorAll(`#lo-segments > .lo-seg [aria-label="${l}"]`)[i].focus(), label, at);
        await app.press('Enter');
        assert.deepEqual(await kinds(), want, label);
        const focus = await app.exec(() => {
          const a = document.activeElement;
          const row = a.closest('.lo-seg');
          return { label: a.getAttribute('aria-label'), row: row ? [...row.parentElement.children].indexOf(row) : -1, kind: row?.dataset.type };
        });
        assert.deepEqual(focus, { label, row: 1 - at, kind: 'field' }, `${label}: the moved segment’s button`);
        await app.press('Tab');
        assert.equal(await app.exec(() => Boolean(document.activeElement.closest('#lo-segments'))), true, `${label}: Tab goes on from there`);
      }
      await app.click('#lo-save');
      await app.waitFor(() => document.getElementById('lo-overlay').hidden, { what: 'the builder to close once saved' });
      // Opened again, the narrower "Saved ✓" keeps the box of "Save layout": nothing of the
      // old paint is left standing.
      await app.click('#ro-edit-layout');
      await app.waitFor(() => !document.getElementById('lo-overlay').hidden, { what: 'the builder again' });
      await app.waitFor(() => document.getElementById('lo-save').textContent === 'Saved ✓', { what: 'the saved layout' });
      assert.equal(await width(), unsavedWidth);
      await app.screenshot('reorganise-builder-saved');
    } finally {
      await app.close();
      rmSync(root, { recursive: true, force: true });
    }
  },
}, {
  name: 'a share of 1,706 drawings in 8 projects: every folder drawn with its count, the first 200 files, the rest behind “Show more”; every move selected, drawn or not',
  async run(open) {
    const root = freshFolder('dv-flow-reorg-share-');
    makeShareTree(root, 1706);
    const app = await open();
    try {
      await app.closeWelcome();
      await previewFolder(app, root);
      // Counts grouped with a comma every three digits in every engine, as the core writes them.
      await expectTrimmed(app, '#ro-count', '1,706 to move · 3 new folders');
      await expectTrimmed(app, '#ro-apply', 'Apply 1,706 moves');
      // The eight projects and their eleven folders each, with what they hold; 200 files drawn in each tree.
      const drawn = () => app.exec(() => ({
        folders: document.querySelectorAll('.ro-now .ro-folder').length,
        now: document.querySelectorAll('.ro-now .ro-file').length,
        after: document.querySelectorAll('.ro-after .ro-file').length,
        afterFolders: [...document.querySelectorAll('.ro-after .ro-disclosure')].map((b) => [b.querySelector('.ro-name').textContent, b.querySelector('.ro-count').textContent]),
      }));
      assert.deepEqual(await drawn(), { folders: 8 + 8 * 11, now: 200, after: 200, afterFolders: [['dwg', '1024'], ['dxf', '341'], ['pdf', '341']] });
      // The last folder of the After tree drew none of its files: its "Show more" draws them
      // all, each ticked, and unticking one counts against every move of the plan.
      const pdf = '.ro-after .ro-tree > .ro-children > .ro-branch:last-child';
      await app.expectText(`${pdf} > .ro-children > .ro-more`, 'Show 341 more files');
      await app.click(`${pdf} > .ro-children > .ro-more`);
      assert.deepEqual(await app.exec((s) => [...document.querySelectorAll(`${s} .ro-file input.ro-check`)].map((b) => b.checked).filter(Boolean).length, pdf), 341);
      await app.click(`${pdf} .ro-file input.ro-check`);
      await expectTrimmed(app, '#ro-apply', 'Apply 1,705 of 1,706');
      assert.equal(await app.exec((s) => document.querySelector(`${s} > .ro-row input.ro-check`).indeterminate, pdf), true, 'its folder box is mixed');
    } finally {
      await app.close();
      rmSync(root, { recursive: true, force: true });
    }
  },
}];
