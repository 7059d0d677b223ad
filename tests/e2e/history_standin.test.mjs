// The History view against a stand-in core, for answers a real journal rarely gives:
// interrupted batches, a partly undone batch, failed commands, slow and truncated searches.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, closeBrowser, holdReplies } from './page_fake_bridge.mjs';
import { pageEngine, recordStates, expectPageState, expectPageText } from '../support/expect.mjs';

after(closeBrowser);

const now = Math.floor(Date.now() / 1000);
const hit = (id, n, status = 'applied') => ({
  old_path: `/j/old ${n}.dwg`, new_path: `/j/NEW-${n}.dwg`, size: 0, batch_id: id, batch_kind: 'rename', batch_status: status, created_at: now,
});
const found = (rows, total = rows.length) => ({ rows, total, truncated: total > rows.length, cap: 500 });
const calls = (s, cmd) => s.calls.filter((c) => c.cmd === cmd);

// Waits as long as the page's own waits do: a busy machine is slow, not wrong.
async function waitFor(check, ms = 30000) {
  const end = Date.now() + ms;
  while (!check()) {
    if (Date.now() > end) throw new Error('timed out');
    await new Promise((r) => setTimeout(r, 20));
  }
}

async function openHistory(handlers) {
  const s = await openPage({ handlers });
  await s.page.click('#tab-history');
  return s;
}

test('Undo is offered for what undo can restore, and the preview counts only that', async () => {
  let previewFails = false;
  const s = await openHistory({
    list_batches: () => [
      { id: 4, root: '/j', created_at: now, status: 'planned', count: 3, kind: 'rename' },
      { id: 3, root: '', created_at: 0, status: 'planned', count: 2, kind: 'reorg' },
      { id: 2, root: '/j', created_at: now, status: 'partial', count: 5, kind: 'archive' },
      { id: 1, root: '/j', created_at: now, status: 'rolledback', count: 1, kind: 'weird' },
    ],
    preview_undo: ({ id }) => {
      if (previewFails) throw 'database is locked';
      if (id === 4) return found([hit(4, 2), hit(4, 1)]);
      if (id === 2) return found([hit(2, 9, 'partial')]);
      return found([]);
    },
    rollback_batch: () => { throw 'database is locked'; },
  });
  const { page } = s;
  try {
    await page.waitForFunction(() => document.querySelectorAll('#hist-list > .hist-row').length === 4);
    const rows = await page.$$eval('#hist-list > .hist-row', (els) => els.map((r) => ({
      id: r.dataset.batchId,
      folder: r.querySelector('.hist-folder').textContent,
      time: r.querySelector('.hist-time').textContent,
      badges: [...r.querySelectorAll('.hist-badge')].map((b) => [b.textContent, b.title !== '']),
      undo: Boolean(r.querySelector('.hist-undo')),
      keys: r.getAttribute('aria-keyshortcuts'),
    })));
    assert.deepEqual(rows.map((r) => [r.id, r.undo, r.keys]), [
      ['4', true, 'ArrowUp ArrowDown Enter'], ['3', false, 'ArrowUp ArrowDown'],
      ['2', true, 'ArrowUp ArrowDown Enter'], ['1', false, 'ArrowUp ArrowDown']]);
    assert.equal(rows[1].folder, '(unknown folder)');
    assert.equal(rows[1].time, '—');
    assert.deepEqual(rows[3].badges, [['weird', false], ['Undone', true]]);
    assert.equal(await page.getAttribute('#hist-list > .hist-row[data-batch-id="3"]', 'aria-label'),
      'Batch #3, Reorganize, Planned, 2 files, unknown folder, —');

    // A partly undone batch of 5: only the one row still renamed is counted and listed.
    await page.click('#hist-list > .hist-row[data-batch-id="2"] .hist-undo');
    await page.waitForSelector('.hist-undo-commit');
    assert.equal(await page.textContent('.hist-preview-head'), 'Undo this batch? 1 file will be moved back to its original folder.');
    assert.equal(await page.textContent('.hist-undo-commit'), 'Undo 1 file');
    assert.deepEqual(await page.$$eval('.hist-preview-row', (els) => els.map((e) => e.textContent)), ['NEW-9.dwg → old 9.dwg']);
    assert.doesNotMatch(await page.textContent('.hist-preview'), /null/, 'no stray text where the "more" line is absent');

    // A failed undo keeps the panel for a retry.
    await page.click('.hist-undo-commit');
    await page.waitForFunction(() => document.getElementById('hist-undo-msg').textContent.startsWith('Couldn’t undo'));
    assert.equal(await page.textContent('#hist-undo-msg'), 'Couldn’t undo that batch: database is locked');
    assert.equal(await page.$eval('#hist-undo-msg', (b) => b.classList.contains('is-error')), true, 'the failure look');
    assert.equal(await page.textContent('.hist-undo-commit'), 'Undo 1 file');
    assert.equal(await page.isEnabled('.hist-undo-commit'), true);

    // Another row's Undo closes this panel; a failed lookup falls back to the batch's count.
    previewFails = true;
    await page.click('#hist-list > .hist-row[data-batch-id="4"] .hist-undo');
    await page.waitForSelector('#hist-list > .hist-row[data-batch-id="4"] + .hist-preview .hist-undo-commit');
    assert.equal(await page.locator('.hist-preview').count(), 1);
    assert.equal(await page.textContent('.hist-preview-head'), 'Undo this batch? 3 files will be restored to their original names.');
    assert.equal(await page.locator('.hist-preview-row').count(), 0);
    assert.doesNotMatch(await page.textContent('.hist-preview'), /null/, 'no stray text without rows either');
    // Its own Undo again closes it.
    await page.click('#hist-list > .hist-row[data-batch-id="4"] .hist-undo');
    assert.equal(await page.locator('.hist-preview').count(), 0);
    assert.deepEqual(s.errors, []);
  } finally {
    await s.close();
  }
});

test('the search sends its filters, drops stale replies, and words its outcomes', async () => {
  let failNext = false;
  let releaseSlow;
  const slowHeld = new Promise((r) => { releaseSlow = r; });
  const s = await openHistory({
    list_batches: () => [],
    search_changes: async ({ filters }) => {
      if (failNext) { failNext = false; throw 'no such table: renames'; }
      if (filters.text === 'slow') {
        await slowHeld;
        return found([hit(1, 1)]);
      }
      if (filters.text === 'many') return found(Array.from({ length: 500 }, (_, i) => hit(1, i)), 1200);
      return found([hit(2, 7), hit(2, 8)]);
    },
  });
  const { page } = s;
  try {
    await page.waitForSelector('#hist-empty:not([hidden])');
    assert.equal(await page.textContent('#hist-empty'),
      'No changes yet. Every batch you apply is recorded here, and each one is individually reversible, in any order.');

    await page.click('#hist-search-btn');
    assert.equal(await page.textContent('#hist-search-note'), 'Type a file name — or pick a filter — to find individual changes in the log.');
    assert.equal(calls(s, 'search_changes').length, 0);

    await page.fill('#hist-from', '2024-03-05');
    await page.fill('#hist-to', '2024-03-05');
    await page.waitForFunction(() => document.getElementById('hist-search-note').textContent === '2 matching changes.');
    const sent = calls(s, 'search_changes').at(-1).args.filters;
    const from = Math.floor(new Date(2024, 2, 5, 0, 0, 0).getTime() / 1000);
    assert.deepEqual(sent, { text: null, batch_id: null, kind: null, status: null, from, to: from + 86399 });

    const sentBefore = calls(s, 'search_changes').length;
    await page.selectOption('#hist-kind', 'reorg');
    await waitFor(() => calls(s, 'search_changes').length > sentBefore);
    assert.equal(calls(s, 'search_changes').at(-1).args.filters.kind, 'reorg');

    // A slow reply that comes back after a newer search does not paint over it.
    await page.fill('#hist-q', 'slow');
    await page.press('#hist-q', 'Enter');
    await waitFor(() => calls(s, 'search_changes').at(-1).args.filters.text === 'slow');
    await page.fill('#hist-q', 'fast');
    await page.press('#hist-q', 'Enter');
    await waitFor(() => calls(s, 'search_changes').at(-1).args.filters.text === 'fast');
    releaseSlow();
    await s.replies('search_changes');
    assert.deepEqual(await page.$$eval('#hist-results .hist-new', (els) => els.map((e) => e.textContent)), ['NEW-7.dwg', 'NEW-8.dwg']);

    await page.fill('#hist-q', 'many');
    await page.press('#hist-q', 'Enter');
    await page.waitForFunction(() => document.getElementById('hist-search-note').textContent.startsWith('Showing the first'));
    assert.equal(await page.textContent('#hist-search-note'), `Showing the first 500 of ${(1200).toLocaleString()} matching changes — narrow your search to see the rest.`);
    // The 500 hits are a virtual list: a few dozen rows drawn, End still reaches the 500th.
    await page.waitForSelector('#hist-results > .hist-row');
    assert.ok(await page.locator('#hist-results > .hist-row').count() < 100, 'only the rows near the viewport are drawn');
    await page.focus('#hist-results > .hist-row[tabindex="0"]');
    assert.equal(await page.getAttribute('#hist-results > .hist-row[tabindex="0"]', 'aria-posinset'), '1');
    await page.keyboard.press('End');
    await page.waitForFunction(() => document.activeElement?.getAttribute('aria-posinset') === '500');
    assert.equal(await page.evaluate(() => document.activeElement.getAttribute('aria-setsize')), '500');

    failNext = true;
    await page.click('#hist-search-btn');
    await page.waitForFunction(() => document.getElementById('hist-search-note').textContent.startsWith('Couldn’t'));
    assert.equal(await page.textContent('#hist-search-note'), 'Couldn’t search history: no such table: renames');
    assert.equal(await page.isHidden('#hist-results'), true);
    assert.match(await page.getAttribute('#hist-search-note', 'class'), /is-error/);

    // The hit of a batch the list does not hold asks for a Refresh.
    await page.click('#hist-search-btn');
    await page.waitForSelector('#hist-results .hist-show');
    await page.click('#hist-results .hist-show');
    assert.equal(await page.textContent('#hist-search-note'), 'That batch isn’t in the list — click Refresh to reload the history.');

    const before = calls(s, 'search_changes').length;
    await page.click('#hist-clear');
    assert.deepEqual(await page.evaluate(() => ['hist-q', 'hist-kind', 'hist-status', 'hist-from', 'hist-to'].map((id) => document.getElementById(id).value)),
      ['', '', '', '', '']);
    assert.equal(calls(s, 'search_changes').length, before);
    assert.equal(await page.isHidden('#hist-search-note'), true);
    assert.deepEqual(s.errors, []);
  } finally {
    await s.close();
  }
});

test('a failed list load and a failed export are told in words', async () => {
  const s = await openHistory({
    list_batches: () => { throw 'unable to open database file'; },
    __dialog_save: () => '/tmp/x/report.html',
    export_compliance_report: () => { throw 'write report: No such file or directory (os error 2)'; },
  });
  const { page } = s;
  try {
    await page.waitForFunction(() => document.getElementById('app-status').textContent.startsWith('Couldn’t load'));
    assert.equal(await page.textContent('#app-status'), 'Couldn’t load history: unable to open database file');
    await page.click('#hist-report-toggle');
    await page.fill('#report-project', '   ');
    await page.click('#report-save');
    await page.waitForFunction(() => document.getElementById('report-msg').textContent.startsWith('Couldn’t'));
    assert.equal(await page.textContent('#report-msg'), 'Couldn’t export the report: write report: No such file or directory (os error 2)');
    assert.equal(await page.isEnabled('#report-save'), true);
    assert.deepEqual(calls(s, 'export_compliance_report')[0].args,
      { path: '/tmp/x/report.html', firm: '', project: '', standard: 'Sample' });
    assert.equal(calls(s, 'open_path').length, 0);
  } finally {
    await s.close();
  }
});

test('Reveal and Copy act on the live path, relabel for a moment and come back; a cancelled report dialog does nothing', async () => {
  let revealFails = false;
  const s = await openHistory({
    list_batches: () => [{ id: 2, root: '/j', created_at: now, status: 'applied', count: 1, kind: 'rename' },
      { id: 1, root: '/j', created_at: now, status: 'rolledback', count: 1, kind: 'rename' }],
    search_changes: () => found([hit(2, 1), hit(1, 2, 'rolledback')]),
    reveal_path: () => { if (revealFails) throw 'not found'; return null; },
    __dialog_save: () => null,
  });
  const { page } = s;
  try {
    await page.waitForFunction(() => document.querySelectorAll('#hist-list > .hist-row').length === 2);
    await page.fill('#hist-q', 'NEW');
    await page.press('#hist-q', 'Enter');
    await page.waitForFunction(() => document.querySelectorAll('#hist-results > .hist-row').length === 2);
    assert.deepEqual(await page.$$eval('#hist-results .hist-live', (els) => els.map((e) => e.textContent)),
      ['/j/NEW-1.dwg', '/j/old 2.dwg'], 'an undone change lives at its old path');

    const reveal = page.locator('#hist-results .hist-reveal').nth(1);
    await reveal.click();
    await waitFor(() => calls(s, 'reveal_path').length === 1);
    assert.deepEqual(calls(s, 'reveal_path')[0].args, { path: '/j/old 2.dwg' });
    assert.equal(await reveal.textContent(), 'Show in folder');
    // A button's note stands only a moment, which a busy machine may outlast before a poll
    // looks: the button is waited for to have said it.
    const revealLabel = await recordStates(pageEngine(page), () => document.querySelectorAll('#hist-results .hist-reveal')[1].textContent);
    revealFails = true;
    await reveal.click();
    await revealLabel.saw('File not found');
    await reveal.click();  // a second failure while the note shows keeps the button's own label
    await page.waitForFunction(() => document.querySelectorAll('#hist-results .hist-reveal')[1].textContent === 'Show in folder');

    await page.evaluate(() => {
      Object.defineProperty(navigator, 'clipboard', { configurable: true, value: { writeText: async (t) => { window.__copied = t; } } });
    });
    const copy = page.locator('#hist-results .hist-copy').first();
    const copyLabel = await recordStates(pageEngine(page), () => document.querySelector('#hist-results .hist-copy').textContent);
    await copy.click();
    await copyLabel.saw('Copied ✓');
    assert.equal(await page.evaluate(() => window.__copied), '/j/NEW-1.dwg');
    await page.evaluate(() => {
      Object.defineProperty(navigator, 'clipboard', { configurable: true, value: { writeText: async () => { throw new Error('denied'); } } });
    });
    await copy.click();
    await copyLabel.saw('Couldn’t copy');
    await page.waitForFunction(() => document.querySelector('#hist-results .hist-copy').textContent === 'Copy path');

    await page.click('#hist-report-toggle');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'report-firm');
    await page.click('#report-save');
    await s.reply('__dialog_save', 1);
    assert.equal(calls(s, 'export_compliance_report').length, 0);
    assert.equal(await page.isVisible('#report-msg'), false);
    assert.equal(await page.isEnabled('#report-save'), true);
    assert.deepEqual(s.errors, []);
  } finally {
    await s.close();
  }
});

test('badges: applied in blue, and each batch kind in its own colour', async () => {
  const kinds = ['rename', 'reorg', 'archive'];
  const statuses = ['applied', 'partial', 'rolledback', 'planned'];
  const batches = [];
  kinds.forEach((kind, k) => statuses.forEach((status, i) => batches.push({ id: 1 + k * 4 + i, root: '/j', created_at: now, status, count: 1, kind })));
  const s = await openHistory({ list_batches: () => batches, preview_undo: () => found([]) });
  const { page } = s;
  try {
    await page.waitForFunction((n) => document.querySelectorAll('#hist-list > .hist-row').length === n, batches.length);
    const look = (cls) => page.$eval(`#hist-list .hist-badge-${cls}`, (b) => getComputedStyle(b).backgroundColor);
    const cases = [
      // badge, background (the blue, violet, amber and grey tints of the page's palette)
      ['status-applied', 'rgb(234, 241, 254)'],
      ['status-partial', 'rgb(251, 234, 228)'],
      ['status-rolledback', 'rgb(238, 241, 246)'],
      ['status-planned', 'rgb(238, 241, 246)'],
      ['kind-rename', 'rgb(238, 243, 251)'],
      ['kind-reorg', 'rgb(234, 241, 254)'],
      ['kind-archive', 'rgb(241, 236, 251)'],
    ];
    for (const [cls, background] of cases) assert.equal(await look(cls), background, cls);
    const kindColours = new Set(await Promise.all(kinds.map((k) => page.$eval(`#hist-list .hist-badge-kind-${k}`, (b) => getComputedStyle(b).color))));
    assert.equal(kindColours.size, 3, 'three kinds, three text colours');
  } finally {
    await s.close();
  }
});

test('the undo preview counts what undo can restore and marks every row it must leave before the user confirms', async () => {
  const held = (n, blocked, extra = {}) => ({ ...hit(1, n), blocked, ...extra });
  const rows = [
    ...Array.from({ length: 7 }, (_, i) => held(i, 'later batch', { later_batch: 2 })),
    held(7, 'name taken'),
    hit(1, 8),
  ];
  const s = await openHistory({
    list_batches: () => [
      { id: 3, root: '/j', created_at: now, status: 'applied', count: 2, kind: 'reorg' },
      { id: 2, root: '/j', created_at: now, status: 'applied', count: 7, kind: 'rename' },
      { id: 1, root: '/j', created_at: now, status: 'applied', count: 9, kind: 'rename' },
    ],
    preview_undo: ({ id }) => (id === 1
      ? { ...found(rows), restorable: 1 }
      : { ...found([{ ...hit(3, 0), blocked: 'missing' }, { ...hit(3, 1), blocked: 'name taken' }]), restorable: 0 }),
  });
  const { page } = s;
  try {
    await page.waitForFunction(() => document.querySelectorAll('#hist-list > .hist-row').length === 3);
    assert.deepEqual(await page.$$eval('#hist-list .hist-id', (els) => els.map((e) => e.textContent)), ['#3', '#2', '#1']);
    await page.click('#hist-list > .hist-row[data-batch-id="1"] .hist-undo');
    await page.waitForSelector('.hist-undo-commit');
    assert.equal(await page.textContent('.hist-preview-head'),
      'Undo this batch? 1 file will be restored to its original name. 8 more can’t be undone now — see why below.');
    assert.equal(await page.textContent('.hist-undo-commit'), 'Undo 1 file');
    const marks = await page.$$eval('.hist-preview-row', (els) => els.map((e) => [e.classList.contains('is-held'), e.querySelector('.hist-preview-later')?.textContent ?? '']));
    assert.deepEqual(marks, [
      ...Array.from({ length: 7 }, () => [true, ' — later batch: changed by batch #2; undo that one first']),
      [true, ' — name taken: “old 7.dwg” is taken by another file now'],
      [false, ''],
    ]);
    // The later batch's number is a link to its row, reached by keyboard.
    await page.focus('.hist-preview .batch-link');
    await page.keyboard.press('Enter');
    await page.waitForFunction(() => document.activeElement?.matches('#hist-list > .hist-row[data-batch-id="2"]'));

    // Every row held: no undo is offered that can do nothing.
    await page.click('#hist-list > .hist-row[data-batch-id="3"] .hist-undo');
    await page.waitForFunction(() => document.querySelector('.hist-preview-head')?.textContent.startsWith('Nothing'));
    assert.equal(await page.textContent('.hist-preview-head'), 'Nothing in this batch can be undone now: all 2 files are held — see why below.');
    assert.deepEqual(await page.$eval('.hist-undo-commit', (b) => [b.textContent, b.disabled]), ['Nothing can be undone now', true]);
    assert.equal(await page.evaluate(() => document.activeElement.className), 'hist-preview-head');
    assert.deepEqual(s.errors, []);
  } finally {
    await s.close();
  }
});

test('a reload of the list keeps the preview opened on a row drawn before it, and the focus in it', async () => {
  const batches = [{ id: 4, root: '/j', created_at: now, status: 'applied', count: 1, kind: 'rename' }];
  const s = await openHistory({ list_batches: () => batches, preview_undo: () => found([hit(4, 1)]) });
  const { page } = s;
  try {
    await page.waitForSelector('#hist-list > .hist-row[data-batch-id="4"] .hist-undo');
    await s.replies('list_batches');
    // Opening History again reloads its list: its reply is held while Undo is pressed.
    const reload = holdReplies();
    s.setHandler('list_batches', reload.wrap(() => batches));
    await page.click('#tab-audit');
    await page.click('#tab-history');
    await reload.held();
    await page.click('#hist-list > .hist-row[data-batch-id="4"] .hist-undo');
    // The preview takes the focus on its heading.
    await page.waitForFunction(() => document.activeElement?.classList.contains('hist-preview-head'));
    reload.release();
    await s.replies('list_batches');
    const after = await page.evaluate(() => ({
      previews: document.querySelectorAll('.hist-preview').length,
      under: document.querySelector('.hist-preview')?.previousElementSibling?.dataset.batchId,
      focus: document.activeElement.className,
      undoEnabled: !document.querySelector('#hist-list > .hist-row[data-batch-id="4"] .hist-undo').disabled,
    }));
    assert.deepEqual(after, { previews: 1, under: '4', focus: 'hist-preview-head', undoEnabled: true });
    // The row's Undo still closes the preview it opened.
    await page.click('#hist-list > .hist-row[data-batch-id="4"] .hist-undo');
    assert.equal(await page.locator('.hist-preview').count(), 0);
    assert.deepEqual(s.errors, []);
  } finally {
    await s.close();
  }
});

test('a batch partly rolled back says so, its changes read Reverted or Applied, and its refusals carry their reasons', async () => {
  const s = await openHistory({
    list_batches: () => [
      { id: 6, root: '/j', created_at: now, status: 'partial', count: 3, kind: 'rename', done: 1, undone: 2, refused: 0 },
      { id: 5, root: '/j', created_at: now, status: 'applied', count: 5, kind: 'rename', done: 3, undone: 0, refused: 2,
        refusals: [{ reason: 'name taken', count: 1 }, { reason: 'in use', count: 1 }] },
    ],
    search_changes: () => found([{ ...hit(6, 1, 'partial'), status: 'rolledback' }, { ...hit(6, 2, 'partial'), status: 'done' }]),
  });
  const { page } = s;
  try {
    await page.waitForFunction(() => document.querySelectorAll('#hist-list > .hist-row').length === 2);
    const rows = await page.$$eval('#hist-list > .hist-row', (els) => els.map((r) => {
      const badge = r.querySelector('.hist-badge:nth-child(2)');
      return [badge.textContent, badge.title, r.querySelector('.hist-count').textContent];
    }));
    assert.deepEqual(rows, [
      ['Partly rolled back', 'Some changes were undone; the rest still stand and can be undone once what blocks them is undone.', '3 renamed · 2 undone'],
      ['Partially applied', 'Applied, but some files were skipped (for example, a name clash) — those were left as they were. What was changed is still reversible.', '3 renamed · 2 skipped: 1 in use, 1 name taken'],
    ]);
    await page.fill('#hist-q', 'old');
    await page.press('#hist-q', 'Enter');
    await page.waitForFunction(() => document.querySelectorAll('#hist-results > .hist-row').length === 2);
    const hits = await page.$$eval('#hist-results > .hist-row', (els) => els.map((r) => [
      r.querySelector('.hist-row-meta .hist-badge:nth-child(3)').textContent, r.querySelector('.hist-live').textContent]));
    assert.deepEqual(hits, [['Reverted', '/j/old 1.dwg'], ['Applied', '/j/NEW-2.dwg']]);
    assert.deepEqual(s.errors, []);
  } finally {
    await s.close();
  }
});

test('a large batch’s undo preview lists the rows it will leave first, and “…and N more” opens on every other row', async () => {
  // 278 rows in the order undo takes them, the four it must leave at positions 274–277.
  const reasons = ['in use', 'name taken', 'missing', 'in use'];
  const rows = Array.from({ length: 278 }, (_, i) => (i >= 274 ? { ...hit(1, i), blocked: reasons[i - 274] } : hit(1, i)));
  const heldAhead = [...rows.slice(274), ...rows.slice(0, 274)];
  const cores = [
    // what the core answers for a cap, and how often the page must ask
    { what: 'a core that answers in the undo’s order, under its cap of 500', answer: (cap = 500) => rows.slice(0, cap), asks: 1 },
    { what: 'a core that answers the held rows first, under a cap of 100', answer: (cap = 100) => heldAhead.slice(0, cap), asks: 2 },
  ];
  for (const core of cores) {
    const s = await openHistory({
      list_batches: () => [{ id: 1, root: '/j', created_at: now, status: 'applied', count: 278, kind: 'rename', done: 278, undone: 0, refused: 0 }],
      preview_undo: ({ cap }) => ({ ...found(core.answer(cap), 278), restorable: 274 }),
    });
    const { page } = s;
    try {
      await page.click('#hist-list > .hist-row[data-batch-id="1"] .hist-undo');
      await page.waitForSelector('.hist-undo-commit');
      assert.equal(await page.textContent('.hist-preview-head'),
        'Undo this batch? 274 files will be restored to their original names. 4 more can’t be undone now — see why below.', core.what);
      const first = await page.$$eval('.hist-preview > .hist-preview-list > li', (els) => els.map((e) => [e.querySelector('.name-old').textContent, e.classList.contains('is-held')]));
      assert.equal(first.length, 40, core.what);
      assert.deepEqual(first.slice(0, 5), [['NEW-274.dwg', true], ['NEW-275.dwg', true], ['NEW-276.dwg', true], ['NEW-277.dwg', true], ['NEW-0.dwg', false]], core.what);
      assert.equal(await page.textContent('.hist-preview-all > summary'), '…and 238 more', core.what);

      // Opened by keyboard, the rest lists every other row once.
      await page.focus('.hist-preview-all > summary');
      await page.keyboard.press('Enter');
      await page.waitForFunction(() => document.querySelectorAll('.hist-preview-rest > .hist-preview-row').length === 238);
      const listed = await page.$$eval('.hist-preview .hist-preview-row .name-old', (els) => els.map((e) => e.textContent));
      assert.deepEqual([...listed].sort(), rows.map((r) => r.new_path.slice(3)).sort(), core.what);
      const asked = calls(s, 'preview_undo').map((c) => c.args);
      assert.equal(asked.length, core.asks, core.what);
      if (core.asks > 1) assert.deepEqual(asked.at(-1), { id: 1, cap: 278 }, core.what);
      assert.deepEqual(s.errors, []);
    } finally {
      await s.close();
    }
  }
});

// A batch whose files may have moved never reads "planned": the journal's "underway" (still
// running, or never settled) and "stopped", and an older build's "planned" with files moved,
// say how far they got, offer Undo, and have their own filter; an undo counts in its kind's
// words.
test('a batch that stopped part-way says how far it got, offers Undo and has its filter', async () => {
  const s = await openHistory({
    list_batches: () => [
      { id: 5, root: '/j', created_at: now, status: 'underway', count: 1813, kind: 'rename', done: 511, undone: 0, refused: 0 },
      { id: 4, root: '/j', created_at: now, status: 'stopped', count: 9, kind: 'reorg', done: 3, undone: 0, refused: 6,
        refusals: [{ reason: 'stopped', count: 6 }] },
      { id: 3, root: '/j', created_at: now, status: 'planned', count: 4, kind: 'archive' },
      { id: 2, root: '/j', created_at: now, status: 'planned', count: 2, kind: 'rename' },
    ],
    preview_undo: ({ id }) => {
      if (id === 3) return found([hit(3, 1), hit(3, 2)]);
      if (id === 4) return { ...found([hit(4, 1), hit(4, 2), hit(4, 3)]), restorable: 3 };
      return found([]);
    },
    rollback_batch: ({ id }) => ({ batch_id: id, applied: 2, skipped: 1, messages: [], not_done: [{ old_path: '/j/old 3.dwg', reason: 'in use', later_batch: 0 }] }),
    search_changes: () => found([hit(4, 1, 'stopped')]),
  });
  const { page } = s;
  try {
    await expectPageState(page, () => [...document.querySelectorAll('#hist-list > .hist-row')].map((r) => {
      const badge = r.querySelector('.hist-badge:nth-child(2)');
      return [r.dataset.batchId, badge.textContent, /nothing on disk/.test(badge.title), r.querySelector('.hist-count').textContent, Boolean(r.querySelector('.hist-undo'))];
    }), [
      ['5', 'Stopped part-way: 511 renamed', false, '511 renamed', true],
      ['4', 'Stopped part-way: 3 moved', false, '3 moved · 6 not tried', true],
      ['3', 'Stopped part-way: 2 moved', false, '4 files', true],
      ['2', 'Planned', true, '2 files', false],
    ], { what: 'the batches’ badges, counts and Undo' });
    assert.match(await page.getAttribute('#hist-list > .hist-row[data-batch-id="5"]', 'aria-label'), /^Batch #5, Rename, Stopped part-way: 511 renamed, 511 renamed,/);
    // In the warning look, as a batch partly done reads; never the grey of one planned.
    const look = (id) => page.$eval(`#hist-list > .hist-row[data-batch-id="${id}"] .hist-badge:nth-child(2)`, (b) => getComputedStyle(b).backgroundColor);
    assert.notEqual(await look('5'), await look('2'));

    // Its filter asks the journal for the stopped batches; their changes read the same.
    await page.selectOption('#hist-status', 'stopped');
    await expectPageState(page, () => [...document.querySelectorAll('#hist-results > .hist-row .hist-row-meta .hist-badge:nth-child(3)')].map((b) => b.textContent),
      ['Stopped part-way'], { what: 'the stopped batch’s change' });
    assert.equal(calls(s, 'search_changes').at(-1).args.filters.status, 'stopped');

    // Its undo counts moves, as the view that moved them does.
    await page.click('#hist-list > .hist-row[data-batch-id="4"] .hist-undo');
    await page.waitForSelector('.hist-undo-commit:not([disabled])');
    await page.click('.hist-undo-commit');
    await expectPageText(page, '#hist-undo-text', '↩ Undid 2 of 3 moves from an earlier batch.');
    assert.deepEqual(s.errors, []);
  } finally {
    await s.close();
  }
});

// An apply that stopped before its first change (the journal taken by another program) left a
// batch that changed nothing: the core reads it not applied, every file not tried. It reads
// so here, with no Undo and never as planned work, and the status filter has an option that
// finds it, its files shown where they still are.
test('a batch that changed nothing reads Not applied with its reason, and the status filter finds it', async () => {
  const s = await openHistory({
    list_batches: () => [
      { id: 7, root: '/j', created_at: now, status: 'notapplied', count: 338, kind: 'rename', done: 0, undone: 0, refused: 338,
        refusals: [{ reason: 'stopped', count: 338 }] },
      { id: 6, root: '/j', created_at: now, status: 'notapplied', count: 2, kind: 'rename', done: 0, undone: 0, refused: 2,
        refusals: [{ reason: 'in use', count: 2 }] },
    ],
    search_changes: () => found([hit(7, 1, 'notapplied')]),
    reveal_path: () => ({}),
  });
  const { page } = s;
  try {
    await expectPageState(page, () => [...document.querySelectorAll('#hist-list > .hist-row')].map((r) => {
      const badge = r.querySelector('.hist-badge:nth-child(2)');
      return [r.dataset.batchId, badge.textContent, /nothing on disk changed/.test(badge.title), r.querySelector('.hist-count').textContent, Boolean(r.querySelector('.hist-undo'))];
    }), [
      ['7', 'Not applied', true, '338 not tried', false],
      ['6', 'Not applied', true, '2 skipped: 2 in use', false],
    ], { what: 'the batches that changed nothing' });
    assert.deepEqual(await page.$$eval('#hist-status option', (os) => os.map((o) => [o.value, o.textContent])), [
      ['', 'Any'], ['applied', 'Applied'], ['rolledback', 'Undone'], ['stopped', 'Stopped part-way'], ['notapplied', 'Not applied'],
    ]);
    await page.selectOption('#hist-status', 'notapplied');
    await expectPageState(page, () => [...document.querySelectorAll('#hist-results > .hist-row .hist-row-meta .hist-badge:nth-child(3)')].map((b) => b.textContent),
      ['Not applied'], { what: 'the not-applied batch’s file' });
    assert.equal(calls(s, 'search_changes').at(-1).args.filters.status, 'notapplied');
    // Its file never moved: Show in folder shows it where it was.
    await page.click('#hist-results > .hist-row .hist-reveal');
    await waitFor(() => calls(s, 'reveal_path').length === 1);
    assert.equal(calls(s, 'reveal_path')[0].args.path, '/j/old 1.dwg');
    assert.deepEqual(s.errors, []);
  } finally {
    await s.close();
  }
});

// A batch near the foot of the list whose undo preview is taller than the window (960×720):
// the preview opened at its heading used to be scrolled to its top edge, which took the
// batch's own row out of sight, so the user read a list of files under no batch. The row
// stays in view with the heading under it, the heading has the focus, and the commit is the
// next Tab stop.
test('a tall undo preview keeps its batch’s row in view above its heading, which has the focus', async () => {
  const batches = Array.from({ length: 12 }, (_, i) => ({ id: 12 - i, root: '/j', created_at: now, status: 'applied', count: 60, kind: 'rename' }));
  const s = await openPage({
    viewport: { width: 960, height: 720 },
    handlers: {
      list_batches: () => batches,
      preview_undo: ({ id }) => found(Array.from({ length: 60 }, (_, n) => hit(id, n)), 60),
    },
  });
  const { page } = s;
  // Whether each element is wholly inside the window and every box that scrolls it.
  const inSight = (selectors) => selectors.map((css) => {
    const node = document.querySelector(css);
    if (!node) return `${css}: missing`;
    const r = node.getBoundingClientRect();
    const boxes = [{ top: 0, bottom: window.innerHeight }];
    for (let p = node.parentElement; p; p = p.parentElement) {
      if (/(auto|scroll)/.test(getComputedStyle(p).overflowY)) boxes.push(p.getBoundingClientRect());
    }
    return boxes.every((b) => r.top >= b.top - 1 && r.bottom <= b.bottom + 1) ? 'in sight' : `${css}: out of sight`;
  });
  try {
    await page.click('#tab-history');
    await page.waitForFunction(() => document.querySelectorAll('#hist-list > .hist-row').length === 12);
    for (const id of ['2', '5']) {
      await page.click(`#hist-list > .hist-row[data-batch-id="${id}"] .hist-undo`);
      await expectPageState(page, () => document.activeElement?.className, 'hist-preview-head', { what: `the focus on batch #${id}’s preview` });
      await expectPageState(page, inSight, ['in sight', 'in sight', 'in sight'],
        { args: [[`#hist-list > .hist-row[data-batch-id="${id}"]`, '.hist-preview-head', '.hist-undo-commit']], what: `batch #${id}’s row and preview heading` });
      await page.keyboard.press('Tab');
      await expectPageState(page, () => document.activeElement?.classList.contains('hist-undo-commit'), true, { what: 'the commit next' });
      await page.click('.hist-undo-cancel');
    }
    assert.deepEqual(s.errors, []);
  } finally {
    await s.close();
  }
});
