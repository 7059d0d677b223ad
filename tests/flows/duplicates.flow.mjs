// The Duplicates view with the real core over a real folder, a real journal and a real
// dismissed-dupes.json: keeper policies and a hand pick, "Not a duplicate" and "Show hidden",
// the archive with its preview, the rescan, History and Undo; a damaged store set aside.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, rmSync, symlinkSync, utimesSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { DUP_HOSTILE, freshFolder, lockFolder, tree, writeDuplicates, writeOffice, writeReferencedCopies } from './fixtures.mjs';
import { assertEachReadable, assertEveryTextReadable, assertHeadlineOverPlainDetail, assertNothingCut, assertOneLine, assertOneScroller, assertReadableHovered, assertRowsInSight, assertShownWhole, at960, inEachTheme, outcomeShown } from './layout.mjs';

// Each card as its key, tier and members with their tags, in the order drawn (runs in the page).
function cardsDrawn() {
  return [...document.querySelectorAll('#dup-list > .dup-card')].map((c) => ({
    key: c.querySelector('.dup-key').textContent,
    tier: c.querySelector('.dup-tier').textContent,
    members: [...c.querySelectorAll('.dup-member')].map((r) =>
      `${r.querySelector('.dup-name').textContent}: ${r.querySelector('.dup-tag').textContent}`).sort(),
  }));
}
// Waits for `pick` of the cards drawn to be `want`; `pick` runs in the page on cardsDrawn().
const expectCards = (app, pick, want, what = String(pick)) => app.expect(`() => (${pick})((${cardsDrawn})())`, want, { what });

const scanned = (app) => app.waitFor(() => /· examined \d+ files?$/.test(document.getElementById('dup-sub').textContent),
  { timeout: 60000, what: 'the duplicate scan' });

// Each drawn card as its key, the folder it names, and each member row as name and folder.
const places = (app) => app.exec(() => [...document.querySelectorAll('#dup-list > .dup-card')].map((c) => ({
  group: c.dataset.group,
  key: c.querySelector('.dup-key').textContent,
  folder: c.querySelector('.dup-card-folder')?.textContent ?? '',
  rows: [...c.querySelectorAll('.dup-member')].map((r) => ({
    name: r.querySelector('.dup-name').textContent,
    path: r.querySelector('.dup-name').title,
    folder: r.querySelector('.dup-folder')?.textContent ?? '',
  })),
})));

// Every card, the undrawn ones too: the list draws only the cards near its view, so it is
// scrolled a view at a time and read once the cards reach the new view's foot.
async function everyPlace(app) {
  const seen = new Map();
  await app.exec(() => { document.getElementById('dup-list').scrollTop = 0; });
  for (;;) {
    for (const card of await places(app)) seen.set(card.group, card);
    const more = await app.exec(() => {
      const list = document.getElementById('dup-list');
      if (list.scrollTop + list.clientHeight >= list.scrollHeight - 1) return false;
      list.scrollTop += list.clientHeight;
      return true;
    });
    if (!more) break;
    await app.waitFor(() => {
      const list = document.getElementById('dup-list');
      const foot = list.getBoundingClientRect().bottom;
      const drawn = [...list.querySelectorAll('.dup-card')];
      const last = Number(drawn[0]?.getAttribute('aria-setsize') ?? 0) - 1;
      return drawn.some((c) => c.getBoundingClientRect().bottom >= foot - 14 || Number(c.getAttribute('aria-posinset')) - 1 === last);
    }, { what: 'the cards of the next view drawn' });
  }
  await app.exec(() => { document.getElementById('dup-list').scrollTop = 0; });
  return [...seen.values()];
}

// The folder a row should name: its file's folder relative to the shared one.
const folderIn = (root, file) => path.relative(root, path.dirname(file)) || '(root)';

// Where the focus is: a shown element inside the Duplicates view, or what it is instead.
// Waits for it to be there (a wait that runs out names where it is instead).
const expectFocusInView = (app, what) => app.expect(() => {
  const a = document.activeElement;
  const view = document.getElementById('view-duplicates');
  const ok = a && a !== document.body && view.contains(a) && !a.closest('[hidden]') && a.getClientRects().length > 0;
  return ok ? 'in the view' : `${a ? a.tagName : 'nothing'}${a && a.id ? `#${a.id}` : ''}`;
}, 'in the view', { what: `the focus in the view ${what}` });

// Waits for `css` to be hidden (gone, hidden or not laid out) or shown, as `want` says.
const expectHidden = (app, css, want, what = `${css} ${want ? 'hidden' : 'shown'}`) =>
  app.expect((s) => { const e = document.querySelector(s); return !e || e.hidden || e.offsetParent === null; }, want, { args: [css], what });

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

export default [{
  name: 'keepers, a hidden group, the archive with its preview, History and Undo',
  async run(open) {
    const root = freshFolder('dv-flow-dup-');
    const hostile = DUP_HOSTILE;
    writeDuplicates(root);
    const before = tree(root);
    const app = await open();
    const store = path.join(app.dataDir, 'dismissed-dupes.json');
    try {
      await app.closeWelcome();
      await app.click('#tab-duplicates');
      await app.expectText('#dup-empty-title', 'Find duplicate files');
      await app.expectText('#dup-empty-action', 'Choose folder…');
      await app.queueDialogAnswers([root]);
      await app.click('#dup-empty-action');
      await scanned(app);
      await app.expectText('#dup-sub', `${root} · examined 6 files`);
      await app.expectText('#dup-count', '2 groups · 5 files');
      // Newest edited: plan (1).dwg. In the review group the copy is newer or as new; its
      // stripped "copy" loses only on a tie, so read the keeper the view chose.
      await expectCards(app, (c) => [c[0], c[1]?.key], [{
        key: 'plan', tier: 'likely duplicate',
        members: ['Plan_Final_v3.dwg: would be flagged', 'plan (1).dwg: keep', 'plan.dwg: would be flagged'],
      }, 'z img src x onerror window p 1']);
      assert.deepEqual(await app.exec(() => [typeof window.__p, document.querySelectorAll('#dup-list img').length]), ['undefined', 0]);
      assert.equal(await app.exec(() => document.getElementById('dup-archive').title),
        'Move the non-keepers from 1 likely-duplicate group into an _archive folder');
      await app.screenshot('duplicates-found');

      // Cleanest name: plan.dwg; Oldest (original): plan.dwg too (written first).
      await app.choose('#dup-policy', 'name');
      await expectCards(app, (c) => c[0].members,
        ['Plan_Final_v3.dwg: would be flagged', 'plan (1).dwg: would be flagged', 'plan.dwg: keep'], 'the keeper by the cleanest name');
      await app.choose('#dup-policy', 'created');
      await expectCards(app, (c) => c[0].members,
        ['Plan_Final_v3.dwg: would be flagged', 'plan (1).dwg: would be flagged', 'plan.dwg: keep'], 'the keeper by the oldest');
      // A hand pick: a click on the row's facts.
      await app.clickText('.dup-card[data-group="0"] .dup-member', 'Plan_Final_v3.dwg');
      await expectCards(app, (c) => c[0].members,
        ['Plan_Final_v3.dwg: keep', 'plan (1).dwg: would be flagged', 'plan.dwg: would be flagged'], 'the keeper picked by hand');
      assert.equal(await app.exec(() => document.querySelector('.dup-card[data-group="0"] input[aria-label="Keep Plan_Final_v3.dwg"]').checked), true);

      // Byte-identical only hides the review group without a rescan.
      await app.click('#dup-bytes');
      await app.expectText('#dup-count', '1 group · 3 files · 1 review group hidden');
      await app.click('#dup-bytes');
      await expectCards(app, (c) => c.length, 2, 'the review group back');

      // "Not a duplicate" on the review group: stored on disk, hidden, counted as hidden;
      // "Show hidden" brings it back.
      await app.click('.dup-card[data-group="1"] .dup-dismiss');
      await app.waitFor(() => !document.getElementById('dup-hidden').hidden
        && document.querySelectorAll('#dup-list > .dup-card').length === 1, { what: 'the group hidden' });
      await app.expectText('#dup-hidden-text', '1 group you marked “not a duplicate” hidden · ');
      const dismissed = JSON.parse(readFileSync(store, 'utf8')).dismissed;
      assert.equal(dismissed.length, 1);
      assert.equal(dismissed[0].root, root);
      assert.deepEqual(dismissed[0].members.map((p) => path.basename(p)).sort(), [`${hostile} copy.dwg`, `${hostile}.dwg`]);
      await app.click('#dup-show-hidden');
      await app.waitFor(() => document.getElementById('dup-hidden').hidden
        && document.querySelectorAll('#dup-list > .dup-card').length === 2, { what: 'the hidden group back' });
      assert.deepEqual(JSON.parse(readFileSync(store, 'utf8')), { dismissed: [] });

      // The archive: keep Plan_Final_v3.dwg, preview, then a later pick does not alter it.
      await app.clickText('.dup-card[data-group="0"] .dup-member', 'Plan_Final_v3.dwg');
      await app.click('#dup-archive');
      await app.waitFor(() => !document.getElementById('dup-preview').hidden
        && !document.getElementById('dup-archive-now').disabled, { what: 'the archive preview' });
      await app.expectText('#dup-preview-head', 'These files would move into _archive/ (keepers stay put):');
      assert.deepEqual((await app.exec(() => [...document.querySelectorAll('.dup-preview-move')].map((e) => e.textContent))).sort(),
        ['plan (1).dwg → _archive/plan (1).dwg', 'plan.dwg → _archive/plan.dwg']);
      await app.expectText('#dup-confirm-msg', /^Move 2 files into _archive\/\. .* Nothing moves until you confirm\.$/);
      await app.screenshot('duplicates-preview');
      await app.clickText('.dup-card[data-group="0"] .dup-member', 'plan.dwg');
      await app.click('#dup-archive-now');
      await app.waitFor(() => document.getElementById('dup-result-text').textContent.startsWith('Archived'), { what: 'the archive' });
      await app.expectText('#dup-result-text', 'Archived 2 files to _archive/.');
      assert.deepEqual(tree(root).filter((p) => p.startsWith('_archive')), ['_archive/', '_archive/plan (1).dwg', '_archive/plan.dwg']);
      assert.ok(existsSync(path.join(root, 'Plan_Final_v3.dwg')));
      // The rescan leaves _archive out, so the plan group is gone; Undo stays in reach.
      await app.waitFor(() => document.getElementById('dup-sub').textContent.endsWith('· examined 4 files'), { what: 'the rescan' });
      await expectCards(app, (c) => c.map((card) => card.key), ['z img src x onerror window p 1'], 'the plan group gone');
      await expectHidden(app, '#dup-undo', false);
      // "Archive now" went with its bar: the focus is on the outcome, never on Undo.
      assert.equal(await app.exec(() => document.activeElement?.id), 'dup-result-text');
      await app.screenshot('duplicates-archived');

      // History lists the archive batch.
      await app.click('#tab-history');
      await app.waitFor(() => document.querySelectorAll('#hist-list > .hist-row').length === 1, { what: 'the archive batch in History' });
      assert.deepEqual(await app.exec(() => [...document.querySelectorAll('#hist-list > .hist-row .hist-badge')].map((e) => e.textContent)), ['Archive', 'Applied']);

      // Undo from the strip: the folder back as it was, the group back.
      await app.click('#tab-duplicates');
      await undoInHistory(app, '#dup-undo', 'duplicates');
      await app.waitFor(() => document.getElementById('dup-result-text').textContent.startsWith('Archive undone'), { what: 'the undo' });
      await app.expectText('#dup-result-text', 'Archive undone — files restored to their original folders.');
      await expectHidden(app, '#dup-undo', true);
      await app.waitFor(() => document.querySelectorAll('#dup-list > .dup-card').length === 2, { what: 'the rescan after undo' });
      // The emptied _archive folder may stay; every file is back where it was.
      assert.deepEqual(tree(root).filter((p) => p !== '_archive/'), before);
      assert.equal(await app.exec(() => typeof window.__p), 'undefined');
    } finally {
      await app.close();
      rmSync(root, { recursive: true, force: true });
    }
  },
}, {
  name: 'the archive preview says why each copy stays: a name Windows cannot open, and a file already archived',
  async run(open) {
    const root = freshFolder('dv-flow-dup-reasons-');
    mkdirSync(path.join(root, '_archive'));
    writeFileSync(path.join(root, '_archive', 'sheet (1).dwg'), 'archived before');
    [['plan.dwg', 'the plan'], ['plan?.dwg', 'the plan'], ['sheet.dwg', 'the sheet'], ['sheet (1).dwg', 'the sheet']].forEach(([rel, text], i) => {
      writeFileSync(path.join(root, rel), text);
      // plan.dwg and sheet.dwg are the newest of their groups: the keepers.
      const t = 1_700_000_000 - (i % 2) * 100;
      utimesSync(path.join(root, rel), t, t);
    });
    const before = tree(root);
    const app = await open();
    try {
      await app.closeWelcome();
      await app.click('#tab-duplicates');
      await app.queueDialogAnswers([root]);
      await app.click('#dup-empty-action');
      await scanned(app);
      await app.click('#dup-archive');
      await app.waitFor(() => !document.getElementById('dup-preview').hidden, { what: 'the archive preview' });
      await app.expect(() => [...document.querySelectorAll('.dup-preview-move')].map((e) => [e.textContent, e.title]).sort(), [
        ['plan?.dwg → invalid name · held back',
          'plan?.dwg → invalid name · held back — invalid name: Windows can’t open a name on the new path; held back so everyone can still open the file'],
        ['sheet (1).dwg → name taken · held back',
          'sheet (1).dwg → name taken · held back — name taken: a file with this name is already in _archive; held back so nothing is overwritten'],
      ], { what: 'each copy left with its own reason' });
      await app.expectText('#dup-confirm-msg', 'Move 0 files into _archive/ · 2 held back: 1 invalid name, 1 name taken. Nothing moves until you confirm.');
      assert.equal(await app.exec(() => document.getElementById('dup-archive-now').disabled), true);
      assert.deepEqual(tree(root), before, 'a preview moves nothing');
    } finally {
      await app.close();
      rmSync(root, { recursive: true, force: true });
    }
  },
}, {
  name: 'the archive preview holds back a copy a link of the folder leads to, naming the link: archived, it would leave the link leading nowhere',
  async run(open) {
    const root = freshFolder('dv-flow-dup-link-');
    [['plan.dwg', 'the plan'], ['plan (1).dwg', 'the plan']].forEach(([rel, text], i) => {
      writeFileSync(path.join(root, rel), text);
      const t = 1_700_000_000 - i * 100;  // plan.dwg is the newest: the keeper
      utimesSync(path.join(root, rel), t, t);
    });
    mkdirSync(path.join(root, 'Links'));
    symlinkSync('../plan (1).dwg', path.join(root, 'Links', 'current.dwg'));
    const before = tree(root);
    const app = await open();
    try {
      await app.closeWelcome();
      await app.click('#tab-duplicates');
      await app.queueDialogAnswers([root]);
      await app.click('#dup-empty-action');
      await scanned(app);
      await app.click('#dup-archive');
      await app.waitFor(() => !document.getElementById('dup-preview').hidden, { what: 'the archive preview' });
      await app.expect(() => [...document.querySelectorAll('.dup-preview-move')].map((e) => [e.textContent, e.title]), [
        ['plan (1).dwg → breaks a link (“Links/current.dwg” leads here) · held back',
          'plan (1).dwg → breaks a link (“Links/current.dwg” leads here) · held back — breaks a link: the link “Links/current.dwg” leads to it and stays where it is, and would lead nowhere once it moved; held back'],
      ], { what: 'the copy held back with the link named' });
      await app.expectText('#dup-confirm-msg', 'Move 0 files into _archive/ · 1 held back: 1 breaks a link. Nothing moves until you confirm.');
      assert.equal(await app.exec(() => document.getElementById('dup-archive-now').disabled), true);
      assert.deepEqual(tree(root), before, 'a preview moves nothing');
    } finally {
      await app.close();
      rmSync(root, { recursive: true, force: true });
    }
  },
}, {
  name: '960×720, light and dark: the archive preview reads each copy’s folder and where it goes, or why it stays, whole however deep the folder',
  async run(open) {
    const root = freshFolder('dv-flow-dup-deep-');
    const deep = path.join('P-204 Harbourside Library Extension', 'Drawings', 'Superseded Issues 2023', 'Structural Coordination');
    mkdirSync(path.join(root, deep), { recursive: true });
    mkdirSync(path.join(root, '_archive', deep), { recursive: true });
    writeFileSync(path.join(root, '_archive', deep, 'Level 3 slab (1).dwg'), 'archived before');
    [['Level 3 slab.dwg', 'the slab'], [path.join(deep, 'Level 3 slab (1).dwg'), 'the slab'],
      ['Roof plan.dwg', 'the roof'], [path.join(deep, 'Roof plan (2).dwg'), 'the roof']].forEach(([rel, text], i) => {
      writeFileSync(path.join(root, rel), text);
      // The copies at the top are the newest of their groups: the keepers.
      const t = 1_700_000_000 - (i % 2) * 100;
      utimesSync(path.join(root, rel), t, t);
    });
    const app = await open();
    try {
      await app.closeWelcome();
      await at960(app);
      await app.click('#tab-duplicates');
      await app.queueDialogAnswers([root]);
      await app.click('#dup-empty-action');
      await scanned(app);
      await app.click('#dup-archive');
      await app.waitFor(() => !document.getElementById('dup-archive-now').disabled, { timeout: 60000, what: 'the archive preview' });
      await app.expect(() => [...document.querySelectorAll('.dup-preview-move')].map((e) => e.textContent).sort(), [
        'P-204 Harbourside Library Extension/Drawings/Superseded Issues 2023/Structural Coordination/Level 3 slab (1).dwg → name taken · held back',
        'P-204 Harbourside Library Extension/Drawings/Superseded Issues 2023/Structural Coordination/Roof plan (2).dwg → _archive/P-204 Harbourside Library Extension/Drawings/Superseded Issues 2023/Structural Coordination/Roof plan (2).dwg',
      ], { what: 'the moving copy and the one held back' });
      await inEachTheme(app, async (theme) => {
        await assertShownWhole(app, '#dup-preview .dup-preview-move', `where each copy goes, ${theme}`);
        await assertNothingCut(app, '#dup-preview', `the archive preview, ${theme}`);
        await app.screenshot(`duplicates-preview-deep-960-${theme}`);
      });
    } finally {
      await app.close();
      rmSync(root, { recursive: true, force: true });
    }
  },
}, {
  name: 'a copy saved over between the preview and “Archive now” stays where it is, named as changed since the search',
  async run(open) {
    const root = freshFolder('dv-flow-dup-changed-');
    ['plan.dwg', 'plan (1).dwg', 'plan (2).dwg'].forEach((rel, i) => {
      writeFileSync(path.join(root, rel), 'the same plan');
      // plan.dwg is the newest: the keeper.
      utimesSync(path.join(root, rel), 1_700_000_000 - i * 100, 1_700_000_000 - i * 100);
    });
    const app = await open();
    try {
      await app.closeWelcome();
      await app.click('#tab-duplicates');
      await app.queueDialogAnswers([root]);
      await app.click('#dup-empty-action');
      await scanned(app);
      await app.click('#dup-archive');
      await app.waitFor(() => !document.getElementById('dup-archive-now').disabled, { timeout: 60000, what: 'the archive preview' });
      // A colleague saves new work into one copy after the search and the preview.
      writeFileSync(path.join(root, 'plan (1).dwg'), 'the same plaN');
      await app.click('#dup-archive-now');
      await app.waitFor(() => document.getElementById('dup-result-text').textContent.startsWith('Archived')
        && /· examined \d+ files?$/.test(document.getElementById('dup-sub').textContent), { timeout: 60000, what: 'the archive and its rescan' });
      assert.deepEqual(await app.exec(outcomeShown, '#dup-result'), {
        head: 'Archived 1 of 2 files to _archive/.', sub: '1 file skipped:',
        files: ['plan (1).dwg — changed since the search: it no longer holds the same bytes as the file kept'], look: ['is-partial'],
      });
      assert.deepEqual(tree(root).filter((p) => !p.endsWith('/')), ['_archive/plan (2).dwg', 'plan (1).dwg', 'plan.dwg']);
      assert.equal(readFileSync(path.join(root, 'plan (1).dwg'), 'utf8'), 'the same plaN', 'the newer drawing stays');
    } finally {
      await app.close();
      rmSync(root, { recursive: true, force: true });
    }
  },
}, {
  name: 'the archive preview leaves out, with the reason, the copies the move would refuse: one open in CAD, one in a read-only folder; the archive refuses nothing',
  async run(open) {
    const root = freshFolder('dv-flow-dup-held-');
    mkdirSync(path.join(root, 'open'));
    mkdirSync(path.join(root, 'shut'));
    const copies = ['plan.dwg', 'open/plan (1).dwg', 'shut/plan (2).dwg', 'plan (3).dwg'];
    copies.forEach((rel, i) => {
      writeFileSync(path.join(root, rel), 'the same plan');
      // plan.dwg is the newest: the keeper.
      utimesSync(path.join(root, rel), 1_700_000_000 - i * 100, 1_700_000_000 - i * 100);
    });
    writeFileSync(path.join(root, 'open', 'PLAN (1).DWL'), 'lock');
    let unlock = () => {};
    const app = await open();
    try {
      unlock = lockFolder(path.join(root, 'shut'));
      await app.closeWelcome();
      await app.click('#tab-duplicates');
      await app.queueDialogAnswers([root]);
      await app.click('#dup-empty-action');
      await scanned(app);
      await app.click('#dup-archive');
      await app.waitFor(() => !document.getElementById('dup-archive-now').disabled, { timeout: 60000, what: 'the archive preview' });
      await app.expect(() => [...document.querySelectorAll('.dup-preview-move')].map((e) => [e.textContent, e.title]).sort(), [
        ['open/plan (1).dwg → in use · held back',
          'open/plan (1).dwg → in use · held back — in use: open in CAD, its lock file is beside it; held back so CAD keeps its drawing'],
        ['plan (3).dwg → _archive/plan (3).dwg', 'plan (3).dwg → _archive/plan (3).dwg'],
        ['shut/plan (2).dwg → read-only · held back',
          'shut/plan (2).dwg → read-only · held back — read-only: its folder or where it would go can’t be written; held back'],
      ], { what: 'each copy left with its reason' });
      await app.expectText('#dup-confirm-msg', /^Move 1 file into _archive\/ · 2 held back: 1 in use, 1 read-only\./);
      await app.click('#dup-archive-now');
      await app.waitFor(() => document.getElementById('dup-result-text').textContent.startsWith('Archived'), { timeout: 60000, what: 'the archive' });
      await app.expectText('#dup-result-text', 'Archived 1 file to _archive/.');
      assert.deepEqual(tree(root).filter((p) => !p.endsWith('/')),
        ['_archive/plan (3).dwg', 'open/PLAN (1).DWL', 'open/plan (1).dwg', 'plan.dwg', 'shut/plan (2).dwg']);
    } finally {
      unlock();
      await app.close();
      rmSync(root, { recursive: true, force: true });
    }
  },
}, {
  name: 'an archive with a copy in a locked folder takes the warning look and names it; its undo, with a name taken meanwhile, names that one; 960×720, light and dark',
  async run(open) {
    const root = freshFolder('dv-flow-dup-partial-');
    mkdirSync(path.join(root, 'shut'));
    const copies = ['plan.dwg', 'plan (1).dwg', 'plan (3).dwg', 'shut/plan (2).dwg'];
    copies.forEach((rel, i) => {
      writeFileSync(path.join(root, rel), 'the same plan');
      // plan.dwg is the newest: the keeper.
      utimesSync(path.join(root, rel), 1_700_000_000 - i * 100, 1_700_000_000 - i * 100);
    });
    let unlock = () => {};
    const app = await open();
    try {
      await app.closeWelcome();
      await at960(app);
      await app.click('#tab-duplicates');
      await app.queueDialogAnswers([root]);
      await app.click('#dup-empty-action');
      await scanned(app);
      await app.click('#dup-archive');
      await app.waitFor(() => !document.getElementById('dup-archive-now').disabled, { timeout: 60000, what: 'the archive preview' });
      unlock = lockFolder(path.join(root, 'shut'));
      await app.click('#dup-archive-now');
      await app.waitFor(() => document.getElementById('dup-result-text').textContent.startsWith('Archived')
        && /· examined \d+ files?$/.test(document.getElementById('dup-sub').textContent), { timeout: 60000, what: 'the archive and its rescan' });
      assert.deepEqual(await app.exec(outcomeShown, '#dup-result'), {
        head: 'Archived 2 of 3 files to _archive/.', sub: '1 file skipped:',
        files: ['shut/plan (2).dwg — read-only: the folder can’t be written'], look: ['is-partial'],
      });
      await expectHidden(app, '#dup-undo', false, 'Undo shown: the two archived can be undone');
      assert.deepEqual(tree(root).filter((p) => !p.endsWith('/')), ['_archive/plan (1).dwg', '_archive/plan (3).dwg', 'plan.dwg', 'shut/plan (2).dwg']);
      await inEachTheme(app, async (theme) => {
        await assertNothingCut(app, '#dup-result', `the partial archive, ${theme}`);
        await assertEachReadable(app, [['#dup-result-text', `the headline, ${theme}`], ['#dup-result .refused-files li', `the file left, ${theme}`]]);
        await assertEveryTextReadable(app, '#view-duplicates', `the partial archive, ${theme}`);
        await app.screenshot(`duplicates-partial-960-${theme}`);
      });
      unlock();
      unlock = () => {};

      // Another program saves a new plan (1).dwg where the archived one was.
      writeFileSync(path.join(root, 'plan (1).dwg'), 'saved meanwhile');
      await undoInHistory(app, '#dup-undo', 'duplicates');
      await app.waitFor(() => document.getElementById('dup-result-text').textContent.startsWith('Archive ')
        && /· examined \d+ files?$/.test(document.getElementById('dup-sub').textContent), { timeout: 60000, what: 'the undo and its rescan' });
      // The warning look and the count; the file is named as the core's answer names it
      // (its reason in the page's words, never the core's message).
      const undone = await app.exec(outcomeShown, '#dup-result');
      assert.deepEqual({ ...undone, files: [] }, {
        head: 'Archive partly undone — 1 of 2 files restored to their original folders.', sub: undone.files.length ? '1 file skipped:' : '1 file skipped.', files: [], look: ['is-partial'],
      });
      for (const line of undone.files) assert.equal(line, '_archive/plan (1).dwg — name taken: “plan (1).dwg” is taken by another file now');
      assert.equal(readFileSync(path.join(root, 'plan (1).dwg'), 'utf8'), 'saved meanwhile', 'nothing was replaced');
      assert.deepEqual(tree(root).filter((p) => !p.endsWith('/')), ['_archive/plan (1).dwg', 'plan (1).dwg', 'plan (3).dwg', 'plan.dwg', 'shut/plan (2).dwg']);
      await inEachTheme(app, async (theme) => {
        await assertNothingCut(app, '#dup-result', `the partial undo, ${theme}`);
        await app.screenshot(`duplicates-partial-undo-960-${theme}`);
      });
    } finally {
      unlock();
      await app.close();
      rmSync(root, { recursive: true, force: true });
    }
  },
}, {
  name: '960×720, light and dark: the archive preview shows six names or more before “Archive now” under a confirm grown by broken references and their acknowledgement',
  async run(open) {
    const root = freshFolder('dv-flow-dup-referenced-');
    writeReferencedCopies(root, 9);
    const app = await open();
    try {
      await app.closeWelcome();
      await at960(app);
      await app.click('#tab-duplicates');
      await app.queueDialogAnswers([root]);
      await app.click('#dup-empty-action');
      await scanned(app);
      await inEachTheme(app, async (theme) => {
        await app.click('#dup-archive');
        await app.waitFor(() => !document.getElementById('dup-ack').hidden, { timeout: 60000, what: 'the acknowledgement of broken references' });
        assert.equal(await app.exec(() => document.querySelectorAll('#dup-preview .dup-preview-name').length), 9);
        assert.ok(await app.exec(() => document.querySelectorAll('#dup-preview .is-referenced').length) >= 6, 'the referenced copies are marked');
        await assertRowsInSight(app, '#dup-preview', '.dup-preview-name', 6, `the archive preview under a breaking confirm, ${theme}`);
        // Every name in sight reads whole, or whole in its hover text where it is cut.
        await assertNothingCut(app, '#view-duplicates', `the breaking confirmation, ${theme}`);
        await app.screenshot(`duplicates-archive-breaking-960-${theme}`);
        await app.click('#dup-cancel');
        await app.waitFor(() => document.getElementById('dup-confirm').hidden, { what: 'the confirmation closed' });
      });
    } finally {
      await app.close();
      rmSync(root, { recursive: true, force: true });
    }
  },
}, {
  name: 'a damaged dismissed-dupes.json is set aside, not lost, and a folder that is gone says so',
  async run(open) {
    const root = freshFolder('dv-flow-dup-');
    writeFileSync(path.join(root, 'plan.dwg'), 'same');
    writeFileSync(path.join(root, 'plan (1).dwg'), 'same');
    const app = await open();
    try {
      await app.closeWelcome();
      // The data folder exists once the app has started; damage the store in it.
      const damaged = '{"dismissed": [ {"root": "/old", "members": ["/old/a", "/old/b"]}';
      writeFileSync(path.join(app.dataDir, 'dismissed-dupes.json'), damaged);
      await app.click('#tab-duplicates');
      await app.queueDialogAnswers([root]);
      await app.click('#dup-empty-action');
      await scanned(app);
      // The page says once that the store was set aside, naming the file kept.
      await app.waitFor(() => !document.getElementById('app-dialog-overlay').hidden
        && /dismissed-dupes\.json\.corrupt/.test(document.getElementById('app-dialog-msg').textContent),
      { what: 'the notice naming the file kept' });
      await app.click('#app-dialog-ok');
      await app.waitFor(() => document.getElementById('app-dialog-overlay').hidden, { what: 'the notice closed' });
      await app.click('.dup-card[data-group="0"] .dup-dismiss');
      await app.waitFor(() => !document.getElementById('dup-hidden').hidden, { what: 'the group hidden' });
      assert.equal(readFileSync(path.join(app.dataDir, 'dismissed-dupes.json.corrupt'), 'utf8'), damaged);

      // The folder goes away: the rescan says so on the empty face, whose button chooses a
      // folder (a search again cannot help).
      rmSync(root, { recursive: true, force: true });
      await app.click('#dup-rescan');
      await app.waitFor(() => document.getElementById('dup-empty-title').textContent === 'Folder not found', { what: 'the failed rescan' });
      await app.expectText('#dup-empty-sub', `Folder not found: ${root}. It may have been moved, renamed or taken offline — choose it where it is now.`);
      await app.expectText('#dup-empty-action', 'Choose folder…');
    } finally {
      await app.close();
      rmSync(root, { recursive: true, force: true });
    }
  },
}, {
  name: '960×720, light and dark, an office folder: the card list is the one scroller under a compact head, every card and row names its folder, the archive preview shows six names or more, nothing is cut, the filled buttons read at rest and under the pointer, and the focus stays in the view',
  async run(open) {
    const root = writeOffice(freshFolder('dv-flow-dup-office-'));
    const app = await open();
    try {
      await app.closeWelcome();
      await at960(app);
      await app.click('#tab-duplicates');
      await app.queueDialogAnswers([root]);
      await app.click('#dup-empty-action');
      await scanned(app);
      await expectFocusInView(app, 'after Find duplicates');
      assert.equal(await app.exec(() => [...document.querySelectorAll('#view-duplicates h2')]
        .filter((h) => h.getClientRects().length > 0).map((h) => h.textContent).join(' / ')), 'Duplicates', 'one heading');
      // The view fills the window: the options and the counts each on one line, the cards below
      // them the one scroller.
      await assertOneScroller(app, '#dup-list', 'Duplicates');
      await assertOneLine(app, '#dup-options', 'the options');
      await assertOneLine(app, '#dup-head', 'the counts and the archive button');

      // The same fee proposal in every project: one card over four folders, each row naming its own.
      let drawn = await everyPlace(app);
      assert.equal(drawn.length, await app.exec(() => Number(document.getElementById('dup-count').textContent.split(' ')[0])), 'every card read');
      const fee = drawn.find((c) => c.key === 'fee proposal');
      assert.ok(fee, `a card for the fee proposals among ${drawn.map((c) => c.key).join(', ')}`);
      assert.equal(fee.folder, '4 folders');
      assert.deepEqual(fee.rows.map((r) => r.folder).sort(),
        ['Café Élan fit-out/Admin', 'P-101 Riverside Offices/Admin', 'P-102 Harbour School/Admin', 'P-103 Mill Lane Housing/Admin']);
      for (const card of drawn) {
        for (const row of card.rows) assert.equal(row.folder, folderIn(root, row.path), `${card.key}: ${row.name}`);
        const folders = new Set(card.rows.map((r) => r.folder));
        assert.equal(card.folder, folders.size === 1 ? [...folders][0] : `${folders.size} folders`, card.key);
      }

      await app.screenshot('duplicates-office-960');

      // Same folder only: a "plan" card per project, each naming its Drawings folder.
      await app.click('#dup-same-folder');
      await app.waitFor(() => /· examined \d+ files?$/.test(document.getElementById('dup-sub').textContent)
        && document.querySelectorAll('#dup-list > .dup-card').length > 0, { timeout: 60000, what: 'the same-folder search' });
      drawn = await everyPlace(app);
      assert.equal(drawn.length, await app.exec(() => Number(document.getElementById('dup-count').textContent.split(' ')[0])), 'every card read');
      assert.deepEqual(drawn.filter((c) => c.key === 'plan').map((c) => c.folder).sort(),
        ['Café Élan fit-out/Drawings', 'P-101 Riverside Offices/Drawings', 'P-102 Harbour School/Drawings', 'P-103 Mill Lane Housing/Drawings']);
      for (const card of drawn) for (const row of card.rows) assert.equal(row.folder, card.folder, `${card.key}: ${row.name}`);

      // "Not a duplicate" takes its card away, "Show hidden" its own line: the focus stays in the view.
      await app.click('.dup-card[data-group="0"] .dup-dismiss');
      await app.waitFor(() => !document.getElementById('dup-hidden').hidden
        && /· examined \d+ files?$/.test(document.getElementById('dup-sub').textContent), { timeout: 60000, what: 'the group hidden' });
      await expectFocusInView(app, 'after Not a duplicate');
      await app.click('#dup-show-hidden');
      await app.waitFor(() => document.getElementById('dup-hidden').hidden
        && /· examined \d+ files?$/.test(document.getElementById('dup-sub').textContent), { timeout: 60000, what: 'the hidden group back' });
      await expectFocusInView(app, 'after Show hidden');

      await inEachTheme(app, async (theme) => {
        await assertNothingCut(app, '#view-duplicates', `Duplicates, ${theme}`);
        await assertOneScroller(app, '#dup-list', `Duplicates, ${theme}`);
        await app.screenshot(`duplicates-960-${theme}`);
        await assertReadableHovered(app, '#dup-archive', `Archive non-keepers…, ${theme}`);
        await app.click('#dup-archive');
        await app.waitFor(() => !document.getElementById('dup-preview').hidden
          && !document.getElementById('dup-archive-now').disabled, { timeout: 60000, what: 'the archive preview' });
        await assertNothingCut(app, '#view-duplicates', `the archive confirmation, ${theme}`);
        await assertHeadlineOverPlainDetail(app, '#dup-confirm-msg .confirm-head', '#dup-confirm-msg .confirm-detail', `the archive confirmation, ${theme}`);
        // The preview scrolls in the room the cards leave; the page itself still holds still.
        assert.equal(await app.exec(() => { const c = document.getElementById('canvas'); return c.scrollHeight <= c.clientHeight + 1; }), true,
          `the canvas holds still with the preview open, ${theme}`);
        await app.screenshot(`duplicates-archive-960-${theme}`);
        // The files about to move read before "Archive now": six names at least without scrolling.
        assert.ok(await app.exec(() => document.querySelectorAll('#dup-preview .dup-preview-name').length) >= 6, 'the office archives six files or more');
        await assertRowsInSight(app, '#dup-preview', '.dup-preview-name', 6, `the archive preview, ${theme}`);
        await assertReadableHovered(app, '#dup-archive-now', `Archive now, ${theme}`);
        await app.click('#dup-cancel');
        await app.waitFor(() => document.getElementById('dup-confirm').hidden, { what: 'the confirmation closed' });
      });

      // The archive with the focus kept inside the view, and its Undo.
      await app.click('#dup-archive');
      await app.waitFor(() => !document.getElementById('dup-archive-now').disabled, { timeout: 60000, what: 'the archive preview' });
      await app.click('#dup-archive-now');
      await app.waitFor(() => document.getElementById('dup-result-text').textContent.startsWith('Archived')
        && /· examined \d+ files?$/.test(document.getElementById('dup-sub').textContent), { timeout: 60000, what: 'the archive and its rescan' });
      await expectFocusInView(app, 'after Archive now');
      // The undo is confirmed in History, where its outcome takes the focus (undoInHistory).
      await undoInHistory(app, '#dup-undo', 'duplicates');
      await app.waitFor(() => document.getElementById('dup-result-text').textContent.startsWith('Archive undone')
        && /· examined \d+ files?$/.test(document.getElementById('dup-sub').textContent), { timeout: 60000, what: 'the undo and its rescan' });
    } finally {
      await app.close();
      rmSync(root, { recursive: true, force: true });
    }
  },
}, {
  name: '960×720: a name a Mac wrote decomposed titles its card with each accent on its letter, and “2 folders” beside a long title is shown whole',
  async run(open) {
    const root = freshFolder('dv-flow-dup-nfd-');
    // The same drawing saved in two buildings' folders, its name decomposed as a Mac writes it.
    const name = 'De\u0301tail fac\u0327ade entre\u0301e principale nord-est coupe verticale niveau rez-de-chausse\u0301e.dwg';
    for (const building of ['Ba\u0302timent A', 'Ba\u0302timent B']) {
      mkdirSync(path.join(root, building), { recursive: true });
      writeFileSync(path.join(root, building, name), 'the same bytes');
    }
    const app = await open();
    try {
      await app.closeWelcome();
      await at960(app);
      await app.click('#tab-duplicates');
      await app.queueDialogAnswers([root]);
      await app.click('#dup-empty-action');
      await scanned(app);
      await expectCards(app, (cards) => cards.map((c) => c.key),
        ['d\u00e9tail fa\u00e7ade entr\u00e9e principale nord est coupe verticale niveau rez de chauss\u00e9e']);
      // The count of folders is no path cut with a tooltip: every letter of it shows.
      await inEachTheme(app, async (theme) => {
        await app.expect(() => [...document.querySelectorAll('#dup-list .dup-card-folder')].map((n) => ({
          text: n.textContent, whole: n.scrollWidth <= n.clientWidth + 1,
        })), [{ text: '2 folders', whole: true }], { what: `the folders chip, ${theme}` });
        await assertNothingCut(app, '#dup-list', `the card, ${theme}`);
        await app.screenshot(`duplicates-decomposed-960-${theme}`);
      });
    } finally {
      await app.close();
      rmSync(root, { recursive: true, force: true });
    }
  },
}];
