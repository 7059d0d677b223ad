// An undo that could not restore every file, in each view that undoes a batch, against a
// stand-in core that hands back a partial undo: every view takes the warning look and names
// the files left behind under the folder, each with its reason in plain words (never the
// core's message or a full path), and none says everything came back. History lists the batch afresh
// when another view applies or undoes one.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, closeBrowser } from './page_fake_bridge.mjs';
import { expectPageState } from '../support/expect.mjs';

after(closeBrowser);

const root = '/jobs/x';
const partialUndo = {
  batch_id: 9, applied: 1, skipped: 2,
  messages: [`undo skipped (unexpected state): ${root}/_archive/plan (1).dwg`, `undo skipped (unexpected state): ${root}/_archive/plan (2).dwg`],
  not_done: [
    { old_path: `${root}/plan (1).dwg`, reason: 'name taken', later_batch: 0 },
    { old_path: `${root}/Sheets/plan (2).dwg`, reason: 'later batch', later_batch: 12 },
  ],
};
const LEFT = ['plan (1).dwg — name taken: “plan (1).dwg” is taken by another file now', 'Sheets/plan (2).dwg — later batch: changed by batch #12; undo that one first'];

// Waits for a result bar to say `want` under its headline ({ sub, files, look }).
function expectBarSays(page, bar, want) {
  return expectPageState(page, (css) => {
    const b = document.querySelector(css);
    return {
      sub: b.querySelector('.result-sub').textContent,
      files: [...b.querySelectorAll('.refused-files li')].map((li) => li.textContent),
      look: ['is-partial', 'is-error'].filter((c) => b.classList.contains(c)),
    };
  }, want, { args: [bar], what: `what ${bar} says under its headline` });
}
const WARNED = { sub: '2 files skipped:', files: LEFT, look: ['is-partial'] };
const now = Math.floor(Date.now() / 1000);
const calls = (s, cmd) => s.calls.filter((c) => c.cmd === cmd);

// A view's Undo opens History at the batch with its undo preview: the undo is confirmed
// there, then the view that asked is shown again (`back`, its tab).
async function undoInHistory(page, undo, back) {
  await page.click(undo);
  await page.waitForSelector('#view-history .hist-undo-commit:not([disabled])');
  await page.click('#view-history .hist-undo-commit');
  await page.waitForFunction(() => document.getElementById('hist-undo-text').textContent.startsWith('↩'));
  await page.click(back);
}
// The journal as History lists it: the one batch of kind `kind`, and its preview.
const journalOf = (kind, count = 2) => ({
  list_batches: () => [{ id: 9, root, created_at: now, status: 'applied', count, kind }],
  preview_undo: () => ({ rows: [], total: count, truncated: false, cap: 500, restorable: count }),
});

const move = (name, relNew) => ({
  old_path: `${root}/${name}`, new_path: `${root}/${relNew}/${name}`, rel_old: '(root)', rel_new: relNew,
  file_name: name, moves: true, collision: false, path_too_long: false,
});

test('Duplicates: a partial undo of the archive names the file it could not restore', async () => {
  const member = (name) => ({ name, path: `${root}/${name}`, size: 10, mtime: now, created: 0, stripped: 0, is_suggested_keeper: false });
  const plans = [move('plan (1).dwg', '_archive'), move('plan (2).dwg', '_archive')];
  const s = await openPage({
    handlers: {
      __dialog_open: () => root,
      find_duplicates: () => ({
        root, total: 3, groups: 1, dismissed: 0,
        duplicates: [{ key: 'plan', tier: 'high', members: [member('plan.dwg'), member('plan (1).dwg'), member('plan (2).dwg')] }],
      }),
      plan_archive_duplicates: () => ({ root, total: 2, plans }),
      xref_impact: () => ({ warnings: [], hosts_scanned: 0 }),
      apply_archive: () => ({ batch_id: 9, applied: 2, skipped: 0, messages: [] }),
      rollback_batch: () => partialUndo,
      ...journalOf('archive'),
    },
  });
  const { page } = s;
  try {
    await page.click('#tab-duplicates');
    await page.click('#dup-empty-action');
    await page.waitForSelector('#dup-head:not([hidden])');
    await page.selectOption('#dup-policy', 'name');  // keep plan.dwg
    await page.click('#dup-archive');
    await page.waitForSelector('#dup-archive-now:not([disabled])');
    // The preview under the bar lists the files about to move: the bar does not list them again.
    assert.equal(await page.isVisible('#dup-confirm .confirm-files'), false);
    await page.click('#dup-archive-now');
    await page.waitForSelector('#dup-undo:not([hidden])');
    await undoInHistory(page, '#dup-undo', '#tab-duplicates');
    await page.waitForFunction(() => document.getElementById('dup-result-text').textContent.startsWith('Archive partly undone'));
    assert.equal(await page.textContent('#dup-result-text'),
      'Archive partly undone — 1 of 3 files restored to their original folders.');
    await expectBarSays(page, '#dup-result', WARNED);
    assert.equal(await page.isVisible('#dup-undo'), false);
    assert.deepEqual(s.errors, []);
  } finally {
    await s.close();
  }
});

test('Reorganise: a partial undo of the moves names the file it could not restore', async () => {
  const plans = [move('A-101.dwg', 'Drawings'), move('B-102.dwg', 'Drawings'), { ...move('C.pdf', ''), moves: false, new_path: `${root}/C.pdf`, rel_new: '(root)' }];
  const s = await openPage({
    handlers: {
      __dialog_open: () => root,
      plan_reorg: () => ({ root, total: 3, plans }),
      xref_impact: () => ({ warnings: [], hosts_scanned: 2 }),
      apply_reorg: () => ({ batch_id: 9, applied: 2, skipped: 0, messages: [] }),
      rollback_batch: () => partialUndo,
      ...journalOf('reorg'),
    },
  });
  const { page } = s;
  try {
    await page.click('#tab-reorg');
    await page.click('#ro-empty-go');
    if (await page.isVisible('#ro-empty-go')) await page.click('#ro-empty-go');
    await page.waitForSelector('#ro-apply:not([disabled])');
    await page.click('#ro-apply');
    await page.waitForSelector('#ro-move-now:not([disabled])');
    assert.equal(await page.textContent('#ro-confirm-msg'),
      'Move 2 selected files into the layout’s folders? Empty source folders will be tidied up. Checked 2 drawings — none reference the selected files. Every move is logged and reversible — Undo restores the original locations.');
    await page.click('#ro-move-now');
    await page.waitForSelector('#ro-undo:not([hidden])');
    assert.equal(await page.textContent('#ro-result-text'), '✓ Moved 2 files.');
    await undoInHistory(page, '#ro-undo', '#tab-reorg');
    await page.waitForFunction(() => document.getElementById('ro-result-text').textContent.startsWith('↩'));
    assert.equal(await page.textContent('#ro-result-text'), '↩ Undid 1 of 3 moves.');
    await expectBarSays(page, '#ro-result', WARNED);
    assert.equal(await page.textContent('#ro-sub'), 'Restored 1 of 3. Preview again to re-check the folder.');
    assert.equal(await page.isVisible('#ro-undo'), false);
    assert.deepEqual(s.errors, []);
  } finally {
    await s.close();
  }
});

test('Audit: an undo that left files takes the warning look on the result line, never the done card', async () => {
  const names = ['plan (1)', 'plan (2)', 'plan (3)'];
  const s = await openPage({
    handlers: {
      __dialog_open: () => root,
      scan_folder: () => ({
        root, total: 3, compliant: 0, unreadable: 0,
        proposals: names.map((n) => ({ old_name: `${n}.dwg`, new_name: `${n.replace(/\W+/g, '-')}.dwg`, path: `${root}/${n}.dwg`, status: 'fix', reason: '' })),
      }),
      xref_impact: () => ({ warnings: [], hosts_scanned: 0 }),
      apply_renames: () => ({ batch_id: 9, applied: 3, skipped: 0, messages: [], not_done: [] }),
      rollback_batch: () => partialUndo,
      list_batches: () => [{ id: 9, root, created_at: now, status: 'applied', count: 3, kind: 'rename' }],
      preview_undo: () => ({ rows: [], total: 3, truncated: false, cap: 500, restorable: 3 }),
    },
  });
  const { page } = s;
  try {
    await page.click('#audit-choose');
    await page.waitForSelector('#results-head:not([hidden])');
    await page.click('#apply');
    await page.waitForSelector('#confirm-yes:not([disabled])');
    await page.click('#confirm-yes');
    await page.waitForSelector('#applied-undo:not([hidden])');
    // Undo is confirmed in History's preview of the batch.
    await page.click('#applied-undo');
    await page.waitForSelector('#view-history .hist-undo-commit:not([disabled])');
    await page.click('#view-history .hist-undo-commit');
    await page.waitForFunction(() => document.getElementById('hist-undo-text').textContent.startsWith('↩'));
    await page.click('#tab-audit');
    await page.waitForSelector('#result:not([hidden])');
    assert.equal(await page.isVisible('#audit-empty'), false, 'no “Undo complete” card');
    assert.deepEqual(await page.$eval('#result', (b) => ({
      head: b.querySelector('#result-msg').textContent,
      sub: b.querySelector('#result-sub').textContent,
      files: [...b.querySelectorAll('#result-files li')].map((li) => li.textContent),
      look: ['is-partial', 'is-error'].filter((c) => b.classList.contains(c)),
    })), { head: '↩ Undid 1 of 3 renames. Scan again to re-check the folder.', sub: WARNED.sub, files: LEFT, look: ['is-partial'] });
    assert.deepEqual(s.errors, []);
  } finally {
    await s.close();
  }
});

test('History: a partial undo names the file it could not restore, and the list follows other views’ batches', async () => {
  const batches = [{ id: 9, root, created_at: now, status: 'applied', count: 2, kind: 'reorg' }];
  const s = await openPage({
    handlers: {
      list_batches: () => batches,
      preview_undo: () => ({ rows: [], total: 3, truncated: false, cap: 500, restorable: 3 }),
      rollback_batch: () => partialUndo,
    },
  });
  const { page } = s;
  try {
    await page.click('#tab-history');
    await page.waitForSelector('#hist-list > .hist-row[data-batch-id="9"] .hist-undo');
    await page.click('#hist-list > .hist-row[data-batch-id="9"] .hist-undo');
    await page.waitForSelector('.hist-undo-commit');
    const listed = calls(s, 'list_batches').length;
    batches[0] = { ...batches[0], status: 'partial' };
    await page.click('.hist-undo-commit');
    await page.waitForFunction(() => document.getElementById('hist-undo-msg').textContent.startsWith('↩'));
    // The only batch in the journal: no "from an earlier batch".
    // A reorganisation's undo counts moves, as Reorganise does.
    assert.equal(await page.textContent('#hist-undo-text'), '↩ Undid 1 of 3 moves.');
    await expectBarSays(page, '#hist-undo-msg', WARNED);
    await page.waitForSelector('#hist-list > .hist-row[data-batch-id="9"] .hist-badge-status-partial');
    assert.ok(calls(s, 'list_batches').length > listed, 'the undo lists the batches afresh');
    assert.deepEqual(s.errors, []);
  } finally {
    await s.close();
  }
});

// Each view's way to a batch it can undo, and where its undo says how many came back.
const UNDO_TWICE = [
  {
    view: 'Audit',
    handlers: {
      __dialog_open: () => root,
      scan_folder: () => ({
        root, total: 2, compliant: 0, unreadable: 0,
        proposals: ['a', 'b'].map((n) => ({ old_name: `${n}.dwg`, new_name: `${n.toUpperCase()}.dwg`, path: `${root}/${n}.dwg`, status: 'fix', reason: '' })),
      }),
      xref_impact: () => ({ warnings: [], hosts_scanned: 0 }),
      apply_renames: () => ({ batch_id: 9, applied: 2, skipped: 0, messages: [], not_done: [] }),
      list_batches: () => [{ id: 9, root, created_at: now, status: 'applied', count: 2, kind: 'rename' }],
      preview_undo: () => ({ rows: [], total: 2, truncated: false, cap: 500, restorable: 2 }),
    },
    // The Audit's Undo opens History's preview of the batch: the undo is its commit.
    async toUndo(page) {
      await page.click('#audit-choose');
      await page.waitForSelector('#results-head:not([hidden])');
      await page.click('#apply');
      await page.waitForSelector('#confirm-yes:not([disabled])');
      await page.click('#confirm-yes');
      await page.waitForSelector('#applied-undo:not([hidden])');
      await page.click('#applied-undo');
      await page.waitForSelector('#view-history .hist-undo-commit:not([disabled])');
      return '#view-history .hist-undo-commit';
    },
    said: (page) => page.textContent('#audit-empty-sub'),
    wanted: '2 files were restored to their original names. Scan again to re-check the folder.',
  },
  {
    view: 'Duplicates',
    handlers: {
      __dialog_open: () => root,
      find_duplicates: () => ({
        root, total: 2, groups: 1, dismissed: 0,
        duplicates: [{ key: 'plan', tier: 'high', members: ['plan.dwg', 'plan (1).dwg', 'plan (2).dwg'].map((name) => ({ name, path: `${root}/${name}`, size: 10, mtime: now, created: 0, stripped: 0, is_suggested_keeper: false })) }],
      }),
      plan_archive_duplicates: () => ({ root, total: 2, plans: [move('plan (1).dwg', '_archive'), move('plan (2).dwg', '_archive')] }),
      xref_impact: () => ({ warnings: [], hosts_scanned: 0 }),
      apply_archive: () => ({ batch_id: 9, applied: 2, skipped: 0, messages: [] }),
      ...journalOf('archive'),
    },
    // Its Undo, too, opens History's preview of the batch.
    async toUndo(page) {
      await page.click('#tab-duplicates');
      await page.click('#dup-empty-action');
      await page.waitForSelector('#dup-head:not([hidden])');
      await page.selectOption('#dup-policy', 'name');
      await page.click('#dup-archive');
      await page.waitForSelector('#dup-archive-now:not([disabled])');
      await page.click('#dup-archive-now');
      await page.waitForSelector('#dup-undo:not([hidden])');
      await page.click('#dup-undo');
      await page.waitForSelector('#view-history .hist-undo-commit:not([disabled])');
      return '#view-history .hist-undo-commit';
    },
    said: (page) => page.textContent('#dup-result-text'),
    wanted: 'Archive undone — files restored to their original folders.',
  },
];

test('a second press of Undo while the first undo runs sends nothing, in every view', async () => {
  for (const c of UNDO_TWICE) {
    // The first undo is held until the test lets it answer; a second would find the batch
    // already undone and restore nothing.
    let release;
    const held = new Promise((resolve) => { release = resolve; });
    const replies = [() => held, () => ({ batch_id: 9, applied: 0, skipped: 0, messages: [] })];
    const s = await openPage({ handlers: { ...c.handlers, rollback_batch: () => replies.shift()() } });
    const { page } = s;
    try {
      const undo = await c.toUndo(page);
      await page.click(undo);
      await page.waitForFunction(() => window.__asked.rollback_batch === 1);
      // Pressed as a user would press it, whether or not it is disabled meanwhile.
      await page.click(undo, { force: true });
      assert.equal(await page.evaluate(() => window.__asked.rollback_batch), 1, `${c.view}: the second press sent nothing`);
      release({ batch_id: 9, applied: 2, skipped: 0, messages: [] });
      await s.reply('rollback_batch', 1);
      await page.waitForFunction((w) => document.body.textContent.includes(w), c.wanted);
      assert.equal(await c.said(page), c.wanted, c.view);
      assert.equal(calls(s, 'rollback_batch').length, 1, c.view);
      assert.deepEqual(s.errors, [], c.view);
    } finally {
      await s.close();
    }
  }
});

test('Reorganise: an apply that refused 100 files names five and opens on every one of them with its reason', async () => {
  const names = Array.from({ length: 102 }, (_, i) => `F${String(i).padStart(3, '0')}.dwg`);
  const plans = names.map((n) => move(n, 'Drawings'));
  const refused = names.slice(2).map((n) => ({ old_path: `${root}/${n}`, reason: 'read-only' }));
  const s = await openPage({
    handlers: {
      __dialog_open: () => root,
      plan_reorg: () => ({ root, total: plans.length, plans }),
      xref_impact: () => ({ warnings: [], hosts_scanned: 0 }),
      apply_reorg: () => ({ batch_id: 9, applied: 2, skipped: 100, messages: [], not_done: refused }),
    },
  });
  const { page } = s;
  try {
    await page.click('#tab-reorg');
    await page.click('#ro-empty-go');
    if (await page.isVisible('#ro-empty-go')) await page.click('#ro-empty-go');
    await page.waitForSelector('#ro-apply:not([disabled])');
    await page.click('#ro-apply');
    await page.waitForSelector('#ro-move-now:not([disabled])');
    await page.click('#ro-move-now');
    await page.waitForFunction(() => document.getElementById('ro-result-text').textContent.startsWith('Moved 2 of'));
    // The list's own lines: each file, or the summary of the rest.
    const first = await page.$$eval('#ro-result .refused-files > li', (els) => els.map((li) => li.querySelector('summary')?.textContent ?? li.textContent));
    assert.deepEqual(first.slice(0, 5), names.slice(2, 7).map((n) => `${n} — read-only: the folder can’t be written`));
    assert.deepEqual(first.slice(5), ['…and 95 more'], 'the rest under one line');
    assert.equal(await page.$eval('#ro-result .refused-all', (d) => d.open), false, 'closed until asked for');
    // The line opens, by keyboard, on every other refused file with its reason.
    await page.focus('#ro-result .refused-all > summary');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.querySelector('#ro-result .refused-all').open);
    const rest = await page.$$eval('#ro-result .refused-rest > li', (els) => els.map((li) => li.textContent));
    assert.deepEqual(rest, names.slice(7).map((n) => `${n} — read-only: the folder can’t be written`));
    assert.deepEqual(s.errors, []);
  } finally {
    await s.close();
  }
});

test('a later batch named in an answer is a link: Enter on it opens History on that batch’s row, with the focus', async () => {
  const plans = [move('A-101.dwg', 'Drawings'), move('B-102.dwg', 'Drawings')];
  const s = await openPage({
    handlers: {
      __dialog_open: () => root,
      plan_reorg: () => ({ root, total: 2, plans }),
      xref_impact: () => ({ warnings: [], hosts_scanned: 0 }),
      apply_reorg: () => ({ batch_id: 9, applied: 2, skipped: 0, messages: [] }),
      rollback_batch: () => partialUndo,
      list_batches: () => [
        { id: 12, root, created_at: now, status: 'applied', count: 1, kind: 'rename' },
        { id: 9, root, created_at: now, status: 'applied', count: 3, kind: 'reorg' },
      ],
      preview_undo: () => ({ rows: [], total: 2, truncated: false, cap: 500, restorable: 2 }),
    },
  });
  const { page } = s;
  try {
    await page.click('#tab-reorg');
    await page.click('#ro-empty-go');
    if (await page.isVisible('#ro-empty-go')) await page.click('#ro-empty-go');
    await page.waitForSelector('#ro-apply:not([disabled])');
    await page.click('#ro-apply');
    await page.waitForSelector('#ro-move-now:not([disabled])');
    await page.click('#ro-move-now');
    await page.waitForSelector('#ro-undo:not([hidden])');
    await undoInHistory(page, '#ro-undo', '#tab-reorg');
    await page.waitForFunction(() => document.getElementById('ro-result-text').textContent.startsWith('↩'));
    const link = await page.$eval('#ro-result .batch-link', (b) => ({ tag: b.tagName, text: b.textContent, line: b.closest('li').textContent }));
    assert.deepEqual(link, { tag: 'BUTTON', text: '#12', line: LEFT[1] });
    await page.focus('#ro-result .batch-link');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.activeElement?.matches('#hist-list > .hist-row[data-batch-id="12"]'));
    assert.equal(await page.isVisible('#view-history'), true);
    assert.equal(await page.textContent('#hist-list > .hist-row[data-batch-id="12"] .hist-id'), '#12');
    assert.deepEqual(s.errors, []);
  } finally {
    await s.close();
  }
});

test('Reorganise: a batch that moved nothing is told so over its outcome too, never "Done."', async () => {
  const plans = [move('A-101.dwg', 'Drawings')];
  const s = await openPage({
    handlers: {
      __dialog_open: () => root,
      plan_reorg: () => ({ root, total: 1, plans }),
      xref_impact: () => ({ warnings: [], hosts_scanned: 0 }),
      apply_reorg: () => ({ batch_id: 0, applied: 0, skipped: 1, messages: [], not_done: [{ old_path: `${root}/A-101.dwg`, reason: 'read-only' }] }),
    },
  });
  const { page } = s;
  try {
    await page.click('#tab-reorg');
    await page.click('#ro-empty-go');
    if (await page.isVisible('#ro-empty-go')) await page.click('#ro-empty-go');
    await page.waitForSelector('#ro-apply:not([disabled])');
    await page.click('#ro-apply');
    await page.waitForSelector('#ro-move-now:not([disabled])');
    await page.click('#ro-move-now');
    await page.waitForFunction(() => document.getElementById('ro-result-text').textContent === 'No files moved.');
    assert.equal(await page.textContent('#ro-sub'), 'Nothing was moved. Preview again to re-check the folder.');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'ro-result-text');
    assert.deepEqual(s.errors, []);
  } finally {
    await s.close();
  }
});

// An apply that stopped after files moved (a full disk, the change log taken by another
// program) answers an error that says how far it got. Each view that moves files tells that,
// never "Couldn’t move" as if nothing had changed, and its Undo opens the stopped batch's undo
// preview in History.
const STOPPED = 'Moved 1 of 2 files, then stopped. The disk is full. The 1 moved files can be put back: undo batch #12 in History.';
const STOPPED_VIEWS = [
  {
    view: 'Reorganise',
    handlers: {
      plan_reorg: () => ({ root, total: 2, plans: [move('A-101.dwg', 'Drawings'), move('B-102.dwg', 'Drawings')] }),
      apply_reorg: () => { throw STOPPED; },
    },
    async apply(page) {
      await page.click('#tab-reorg');
      await page.click('#ro-empty-go');
      if (await page.isVisible('#ro-empty-go')) await page.click('#ro-empty-go');
      await page.waitForSelector('#ro-apply:not([disabled])');
      await page.click('#ro-apply');
      await page.waitForSelector('#ro-move-now:not([disabled])');
      await page.click('#ro-move-now');
    },
    bar: '#ro-result', undo: '#ro-undo', tab: '#tab-reorg',
  },
  {
    view: 'Duplicates',
    handlers: {
      find_duplicates: () => ({
        root, total: 3, groups: 1, dismissed: 0,
        duplicates: [{ key: 'plan', tier: 'high', members: ['plan.dwg', 'plan (1).dwg', 'plan (2).dwg'].map((name) => ({ name, path: `${root}/${name}`, size: 10, mtime: now, created: 0, stripped: 0, is_suggested_keeper: false })) }],
      }),
      plan_archive_duplicates: () => ({ root, total: 2, plans: [move('plan (1).dwg', '_archive'), move('plan (2).dwg', '_archive')] }),
      apply_archive: () => { throw STOPPED; },
    },
    async apply(page) {
      await page.click('#tab-duplicates');
      await page.click('#dup-empty-action');
      await page.waitForSelector('#dup-head:not([hidden])');
      await page.selectOption('#dup-policy', 'name');
      await page.click('#dup-archive');
      await page.waitForSelector('#dup-archive-now:not([disabled])');
      await page.click('#dup-archive-now');
    },
    bar: '#dup-result', undo: '#dup-undo', tab: '#tab-duplicates',
  },
];

test('an apply that stopped part-way says how far it got, and its Undo opens that batch’s preview, in every view that moves files', async () => {
  for (const c of STOPPED_VIEWS) {
    const s = await openPage({
      handlers: {
        __dialog_open: () => root,
        xref_impact: () => ({ warnings: [], hosts_scanned: 0 }),
        list_batches: () => [{ id: 12, root, created_at: now, status: 'stopped', count: 2, kind: c.view === 'Duplicates' ? 'archive' : 'reorg', done: 1 }],
        preview_undo: () => ({ rows: [{ old_path: `${root}/A-101.dwg`, new_path: `${root}/Drawings/A-101.dwg` }], total: 1, truncated: false, cap: 500, restorable: 1 }),
        ...c.handlers,
      },
    });
    const { page } = s;
    try {
      await c.apply(page);
      await expectPageState(page, (bar, undo) => {
        const b = document.querySelector(bar);
        return {
          head: b.querySelector('.result-msg').textContent,
          sub: b.querySelector('.result-sub').textContent,
          look: ['is-partial', 'is-error'].filter((k) => b.classList.contains(k)),
          undo: !document.querySelector(undo).hidden,
        };
      }, {
        head: 'Moved 1 of 2 files, then stopped.',
        sub: 'The disk is full. The 1 moved files can be put back: undo batch #12 in History.',
        look: ['is-partial'], undo: true,
      }, { args: [c.bar, c.undo], what: `${c.view}: the stopped apply` });
      await page.click(c.undo);
      await page.waitForSelector('#hist-list > .hist-row[data-batch-id="12"] + .hist-preview .hist-undo-commit:not([disabled])');
      assert.equal(calls(s, 'rollback_batch').length, 0, `${c.view}: nothing undone before the preview is confirmed`);
      assert.equal(await page.textContent('#hist-list > .hist-row[data-batch-id="12"] .hist-badge:nth-child(2)'), 'Stopped part-way: 1 moved');
      assert.deepEqual(s.errors, [], c.view);
    } finally {
      await s.close();
    }
  }
});

// An undo that left files names each one where it is now, the name the batch gave it, not the
// name it would have gone back to and no longer has: in History, where the undo was confirmed,
// and in the view that applied the batch.
test('a part-way undo names each file it left by the name it has on disk now', async () => {
  const was = `${root}/Structural/WIP/NFB-S-269 Level 2 rev P4.dwg`;
  const now_ = `${root}/Structural/WIP/nfb-s-269-level-2-rev-p4.dwg`;
  const back = `${root}/Structural/WIP/A-100 Site.dwg`;
  const s = await openPage({
    handlers: {
      __dialog_open: () => root,
      scan_folder: () => ({
        root, total: 2, compliant: 0, unreadable: 0,
        proposals: [[was, 'nfb-s-269-level-2-rev-p4.dwg'], [back, 'a-100-site.dwg']].map(([p, n]) => ({ old_name: p.split('/').pop(), new_name: n, path: p, status: 'fix', reason: '' })),
      }),
      xref_impact: () => ({ warnings: [], hosts_scanned: 0 }),
      apply_renames: () => ({ batch_id: 9, applied: 2, skipped: 0, messages: [], not_done: [] }),
      list_batches: () => [{ id: 9, root, created_at: now, status: 'applied', count: 2, kind: 'rename' }],
      preview_undo: () => ({
        rows: [{ old_path: was, new_path: now_ }, { old_path: back, new_path: `${root}/Structural/WIP/a-100-site.dwg` }],
        total: 2, truncated: false, cap: 500, restorable: 2,
      }),
      rollback_batch: () => ({ batch_id: 9, applied: 1, skipped: 1, messages: [], not_done: [{ old_path: was, reason: 'in use', later_batch: 0 }] }),
    },
  });
  const { page } = s;
  try {
    await page.click('#audit-choose');
    await page.waitForSelector('#results-head:not([hidden])');
    await page.click('#apply');
    await page.waitForSelector('#confirm-yes:not([disabled])');
    await page.click('#confirm-yes');
    await page.waitForSelector('#applied-undo:not([hidden])');
    await page.click('#applied-undo');
    await page.waitForSelector('#view-history .hist-undo-commit:not([disabled])');
    await page.click('#view-history .hist-undo-commit');
    const left = 'Structural/WIP/nfb-s-269-level-2-rev-p4.dwg — in use: open in CAD or another program';
    await expectPageState(page, () => [...document.querySelectorAll('#hist-undo-msg .refused-files li')].map((li) => li.textContent), [left],
      { what: 'History names the file left' });
    await page.click('#tab-audit');
    await expectPageState(page, () => [...document.querySelectorAll('#result-files li')].map((li) => li.textContent), [left],
      { what: 'the Audit names the file left' });
    assert.deepEqual(s.errors, []);
  } finally {
    await s.close();
  }
});
