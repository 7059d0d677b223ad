// The Duplicates view against a stand-in core, for what a real folder cannot stage: a slow
// reply overtaken by a newer scan or another folder, hundreds of groups in a virtual list, and
// an archive whose files other drawings still reference.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, closeBrowser } from './page_fake_bridge.mjs';
import { clippedIn } from '../flows/layout.mjs';

after(closeBrowser);

const member = (dir, name, fields = {}) => ({
  name, path: `${dir}/${name}`, size: 10, mtime: 1_700_000_000, created: 0, stripped: 0, is_suggested_keeper: false, ...fields,
});
const group = (dir, stem, tier = 'high') => ({
  key: stem, tier, members: [member(dir, `${stem}.dwg`), member(dir, `${stem} (1).dwg`, { stripped: 1 })],
});
const report = (root, groups, total = groups.length * 2) => ({ root, total, groups: groups.length, duplicates: groups, dismissed: 0 });

async function openDuplicates(handlers, folders, options = {}) {
  const answers = [...folders];
  const s = await openPage({ handlers: { __dialog_open: () => answers.shift() ?? null, ...handlers }, ...options });
  await s.page.click('#tab-duplicates');
  return s;
}

test('a reply older than the newest scan, or for a folder no longer shared, paints nothing', async () => {
  let releaseA;
  const slowA = new Promise((resolve) => { releaseA = resolve; });
  const s = await openDuplicates({
    find_duplicates: async ({ path }) => {
      if (path === '/jobs/A') { await slowA; return report('/jobs/A', [group('/jobs/A', 'old')]); }
      return report(path, [], 3);
    },
  }, ['/jobs/A', '/jobs/B']);
  try {
    const { page } = s;
    await page.click('#dup-empty-action');
    await page.waitForFunction(() => document.getElementById('dup-sub').textContent === '/jobs/A · looking for duplicates…');
    await page.click('#rc-folder');  // another folder while A's search still runs
    await page.waitForFunction(() => document.getElementById('dup-sub').textContent === '/jobs/B · examined 3 files');
    releaseA();
    await s.reply('find_duplicates', 2);
    assert.equal(await page.textContent('#dup-sub'), '/jobs/B · examined 3 files');
    assert.equal(await page.textContent('#dup-list'), 'No duplicate-looking files among 3 files.');
    assert.deepEqual(s.errors, []);
  } finally {
    await s.close();
  }
});

test('250 groups: only the cards near the view are drawn, the keys reach every one, and the archive takes the undrawn groups as suggested', async () => {
  const root = '/jobs/big';
  const groups = [];
  for (let i = 0; i < 250; i += 1) groups.push(group(root, `sheet${i}`));
  groups.push(group(root, 'review', 'review'));
  let sent = null;
  const s = await openDuplicates({
    find_duplicates: () => report(root, groups),
    plan_archive_duplicates: ({ paths }) => {
      sent = paths;
      return { root, total: 0, plans: [] };
    },
  }, [root]);
  try {
    const { page } = s;
    await page.click('#dup-empty-action');
    await page.waitForSelector('#dup-head:not([hidden])');
    const drawn = await page.locator('#dup-list > .dup-card').count();
    assert.ok(drawn > 0 && drawn < 100, `only the cards near the view are drawn (${drawn})`);
    assert.equal(await page.getAttribute('#dup-list > .dup-card >> nth=0', 'aria-setsize'), '251');
    // A hand pick in the first card; the undrawn cards keep their suggested keepers.
    await page.click('.dup-card[data-group="0"] .dup-member[data-member="1"]');
    assert.equal(await page.evaluate(() => document.activeElement.dataset.group), '0', 'a click on a card makes it the tab stop');
    await page.keyboard.press('End');
    assert.equal(await page.evaluate(() => document.activeElement.dataset.group), '250', 'End reaches the last group');
    await page.keyboard.press('Home');
    assert.equal(await page.evaluate(() => document.activeElement.dataset.group), '0');
    assert.equal(await page.isChecked('.dup-card[data-group="0"] .dup-member[data-member="1"] input'), true, 'the pick outlives the redraws');
    await page.click('#dup-archive');
    await page.waitForFunction(() => !document.getElementById('dup-confirm').hidden);
    assert.equal(sent.length, 250);
    assert.equal(sent[0], `${root}/sheet0.dwg`);
    assert.equal(sent[1], `${root}/sheet1 (1).dwg`);
    assert.ok(!sent.some((p) => p.includes('review')), 'review groups are never archived in bulk');
  } finally {
    await s.close();
  }
});

test('review groups only: no bulk archive', async () => {
  const root = '/jobs/review';
  const s = await openDuplicates({ find_duplicates: () => report(root, [group(root, 'plan', 'review')]) }, [root]);
  try {
    const { page } = s;
    await page.click('#dup-empty-action');
    await page.waitForSelector('#dup-head:not([hidden])');
    assert.equal(await page.isDisabled('#dup-archive'), true);
    assert.equal(await page.getAttribute('#dup-archive', 'title'),
      'Only same-name review groups found — archive those manually after checking them');
  } finally {
    await s.close();
  }
});

test('a referenced file is marked and "Archive now" waits for the acknowledgement', async () => {
  const root = '/jobs/x';
  const plans = [
    { old_path: `${root}/plan (1).dwg`, new_path: `${root}/_archive/plan (1).dwg`, rel_old: '(root)', rel_new: '_archive', file_name: 'plan (1).dwg', moves: true, collision: false, path_too_long: true },
  ];
  let applied = null;
  let checked = null;
  const s = await openDuplicates({
    find_duplicates: () => report(root, [group(root, 'plan')]),
    plan_archive_duplicates: () => ({ root, total: 1, plans }),
    xref_impact: (args) => {
      checked = args;
      return { warnings: [{ target_name: 'plan (1).dwg', hosts: [{ host_name: 'site.dxf' }] }], hosts_scanned: 1 };
    },
    apply_archive: (args) => { applied = args; return { batch_id: 7, applied: 1, skipped: 0, messages: [] }; },
  }, [root]);
  try {
    const { page } = s;
    await page.click('#dup-empty-action');
    await page.waitForSelector('#dup-head:not([hidden])');
    await page.selectOption('#dup-policy', 'name');  // keep plan.dwg
    await page.click('#dup-archive');
    await page.waitForSelector('#dup-ack:not([hidden])');
    assert.equal(await page.textContent('#dup-ack-text'),
      'I understand archiving this file will break 1 XREF reference — I’ll re-link it in my CAD app, or Undo.');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'dup-ack-box');
    assert.equal(await page.isDisabled('#dup-archive-now'), true);
    assert.deepEqual(await page.$$eval('.dup-preview-row .badge', (els) => els.map((e) => e.textContent)),
      ['⚠ referenced by a drawing', 'path too long']);
    assert.equal(await page.textContent('.dup-preview-move'), 'plan (1).dwg → _archive/plan (1).dwg');
    await page.check('#dup-ack-box');
    // Ticking keeps the focus on the box: a second Space unticks it, never archives.
    assert.equal(await page.evaluate(() => document.activeElement.id), 'dup-ack-box');
    assert.equal(await page.isDisabled('#dup-archive-now'), false);
    await page.click('#dup-archive-now');
    await page.waitForFunction(() => document.getElementById('dup-result-text').textContent.startsWith('Archived'));
    // Each copy goes with its keeper, whose bytes the core compares it with again before it moves.
    assert.deepEqual(applied, { root, items: [{ old_path: plans[0].old_path, new_path: plans[0].new_path, keeper: `${root}/plan.dwg` }] });
    assert.equal(await page.isVisible('#dup-undo'), true);
    // The check knows it judges an archive batch: only its own _archive sets drawings aside.
    assert.equal(checked.kind, 'archive');
  } finally {
    await s.close();
  }
});

test('an archive that moved nothing takes the failure look, names the file and why, and offers no Undo', async () => {
  const root = '/jobs/x';
  const core = archiveCore(root, new Map());
  core.apply_archive = () => ({
    batch_id: 9, applied: 0, skipped: 1, messages: [`skipped (cross-volume move not supported): ${root}/plan (1).dwg`],
    not_done: [{ old_path: `${root}/plan (1).dwg`, reason: 'cross-volume' }],
  });
  const s = await openDuplicates(core, [root]);
  try {
    const { page } = s;
    await page.click('#dup-empty-action');
    await page.waitForSelector('#dup-head:not([hidden])');
    await archiveNow(page);
    await page.waitForFunction(() => document.getElementById('dup-result-text').textContent === 'No files archived.');
    assert.deepEqual(await page.$eval('#dup-result', (b) => ({
      look: [...b.classList].filter((c) => c.startsWith('is-')),
      sub: b.querySelector('.result-sub').textContent,
      files: [...b.querySelectorAll('.refused-files li')].map((li) => li.textContent),
    })), { look: ['is-error'], sub: '1 file skipped:', files: ['plan (1).dwg — on another disk: its new folder is on another disk'] });
    assert.equal(await page.isVisible('#dup-undo'), false);
  } finally {
    await s.close();
  }
});

// A stand-in core for one likely-duplicate group whose commands fail while `failing` names them.
function archiveCore(root, failing) {
  const plans = [{
    old_path: `${root}/plan (1).dwg`, new_path: `${root}/_archive/plan (1).dwg`, rel_old: '(root)', rel_new: '_archive',
    file_name: 'plan (1).dwg', moves: true, collision: false, path_too_long: false,
  }];
  const answer = (cmd, value) => () => {
    if (failing.has(cmd)) throw failing.get(cmd);
    return value;
  };
  return {
    find_duplicates: () => report(root, [group(root, 'plan'), group(root, 'grid', 'review')]),
    dismiss_duplicate_group: answer('dismiss_duplicate_group', null),
    restore_dismissed_duplicates: answer('restore_dismissed_duplicates', null),
    plan_archive_duplicates: answer('plan_archive_duplicates', { root, total: 1, plans }),
    xref_impact: () => ({ warnings: [], hosts_scanned: 0 }),
    apply_archive: answer('apply_archive', { batch_id: 9, applied: 1, skipped: 0, messages: [] }),
    rollback_batch: answer('rollback_batch', { batch_id: 9, applied: 1, skipped: 0, messages: [] }),
    list_batches: () => [{ id: 9, root, created_at: 0, status: 'applied', count: 1, kind: 'archive' }],
    preview_undo: () => ({ rows: [], total: 1, truncated: false, cap: 500, restorable: 1 }),
  };
}

// The archive's Undo opens History at the batch with its undo preview, where it is confirmed.
async function undoInHistory(page) {
  await page.click('#dup-undo');
  await page.waitForSelector('#view-history .hist-undo-commit:not([disabled])');
  await page.click('#view-history .hist-undo-commit');
}

const strip = (page) => page.evaluate(() => {
  const bar = document.getElementById('dup-result');
  return {
    shown: !bar.hidden,
    text: document.getElementById('dup-result-text').textContent,
    error: bar.classList.contains('is-error'),
    undo: !document.getElementById('dup-undo').hidden,
    background: getComputedStyle(bar).backgroundColor,
  };
});

async function archiveNow(page) {
  await page.click('#dup-archive');
  await page.waitForSelector('#dup-archive-now:not([disabled])');
  await page.click('#dup-archive-now');
}

test('a failed hide, restore, preview, archive or undo is drawn as a failure, a done archive as a result', async () => {
  const root = '/jobs/fail';
  const failing = new Map([
    ['dismiss_duplicate_group', 'the store is read-only'],
    ['restore_dismissed_duplicates', 'the store is read-only'],
    ['plan_archive_duplicates', 'folder gone'],
    ['apply_archive', 'disk full'],
    ['rollback_batch', 'file locked'],
  ]);
  const s = await openDuplicates(archiveCore(root, failing), [root]);
  try {
    const { page } = s;
    const says = async (text) => {
      await page.waitForFunction((t) => document.getElementById('dup-result-text').textContent === t, text);
      return strip(page);
    };
    await page.click('#dup-empty-action');
    await page.waitForSelector('#dup-head:not([hidden])');
    const failures = [];
    await page.click('.dup-card[data-group="1"] .dup-dismiss');
    failures.push(await says('Couldn’t hide that group: the store is read-only'));
    await page.evaluate(() => { document.getElementById('dup-hidden').hidden = false; });
    await page.click('#dup-show-hidden');
    failures.push(await says('Couldn’t restore hidden groups: the store is read-only'));
    await page.click('#dup-archive');
    failures.push(await says('Couldn’t build the archive preview: folder gone'));
    failing.delete('plan_archive_duplicates');
    await archiveNow(page);
    failures.push(await says('Couldn’t archive those files: disk full'));
    failing.delete('apply_archive');
    await archiveNow(page);
    const done = await says('Archived 1 file to _archive/.');
    assert.equal(done.error, false);
    assert.equal(done.undo, true);
    // A failed undo is told in History, where it was confirmed; the archive can still be undone.
    await undoInHistory(page);
    await page.waitForFunction(() => document.getElementById('hist-undo-text').textContent === 'Couldn’t undo that batch: file locked');
    assert.equal(await page.evaluate(() => document.getElementById('hist-undo-msg').classList.contains('is-error')), true);
    await page.click('#tab-duplicates');
    await page.waitForFunction(() => !document.getElementById('view-duplicates').hidden);
    assert.deepEqual(await strip(page).then((b) => [b.text, b.undo]), ['Archived 1 file to _archive/.', true]);
    for (const f of failures) {
      assert.equal(f.error, true, f.text);
      assert.notEqual(f.background, done.background, `${f.text}: not in the green of a done batch`);
    }
    assert.deepEqual(s.errors, []);
  } finally {
    await s.close();
  }
});

test('the strip says only what still holds: hiding a group, showing hidden ones or a new search clears the last archive’s line', async () => {
  const root = '/jobs/stale';
  const s = await openDuplicates(archiveCore(root, new Map()), [root]);
  try {
    const { page } = s;
    await page.click('#dup-empty-action');
    await page.waitForSelector('#dup-head:not([hidden])');
    const cases = [
      ['“Not a duplicate”', () => page.click('.dup-card[data-group="1"] .dup-dismiss')],
      ['“Show hidden”', async () => {
        await page.evaluate(() => { document.getElementById('dup-hidden').hidden = false; });
        await page.click('#dup-show-hidden');
      }],
      ['Rescan', () => page.click('#dup-rescan')],
    ];
    let searches = 1;  // each archive, undo and case below searches again
    for (const [what, act] of cases) {
      await archiveNow(page);
      await s.reply('find_duplicates', searches += 1);
      await undoInHistory(page);
      await s.reply('find_duplicates', searches += 1);
      await page.click('#tab-duplicates');
      assert.equal((await strip(page)).text, 'Archive undone — files restored to their original folders.');
      await act();
      await s.reply('find_duplicates', searches += 1);
      assert.equal((await strip(page)).shown, false, `${what} leaves no line about the undone archive`);
    }
  } finally {
    await s.close();
  }
});

test('a long folder is cut with an ellipsis on its card and rows, and the tooltip holds the whole of it', async () => {
  const root = '/jobs/long';
  const deep = 'Projects 2024/P-101 Riverside Offices — Phase 2 — Tender issue/Drawings/Superseded/Old revisions kept for the client/Sheets';
  const s = await openDuplicates({
    find_duplicates: () => report(root, [group(`${root}/${deep}`, 'Ground floor general arrangement plan'), group(root, 'grid')]),
  }, [root], { viewport: { width: 960, height: 720 } });
  try {
    const { page } = s;
    await page.click('#dup-empty-action');
    await page.waitForSelector('#dup-head:not([hidden])');
    const folders = await page.$$eval('.dup-card[data-group="0"] .dup-card-folder, .dup-card[data-group="0"] .dup-folder',
      (els) => els.map((e) => ({ text: e.textContent, title: e.title, cut: e.scrollWidth > e.clientWidth })));
    assert.equal(folders.length, 3, 'the card and its two rows');
    for (const f of folders) assert.deepEqual(f, { text: deep, title: deep, cut: true });
    assert.deepEqual(await page.$$eval('.dup-card[data-group="1"] .dup-folder', (els) => els.map((e) => e.textContent)), ['(root)', '(root)']);
    assert.deepEqual(await page.evaluate(clippedIn, '#view-duplicates'), []);
  } finally {
    await s.close();
  }
});

// A folder gone since it was chosen: a search again cannot help, so the face says the folder
// is not found and its button chooses one.
test('a folder not found says so and offers to choose a folder, not another search', async () => {
  const s = await openDuplicates({ find_duplicates: ({ path }) => { throw `Folder not found: ${path}`; } }, ['/jobs/gone', '/jobs/B']);
  try {
    const { page } = s;
    await page.click('#dup-empty-action');
    await page.waitForFunction(() => document.getElementById('dup-empty-action').textContent === 'Choose folder…'
      && document.getElementById('dup-empty-title').textContent === 'Folder not found');
    const searched = s.calls.filter((c) => c.cmd === 'find_duplicates').length;
    await page.click('#dup-empty-action');
    await page.waitForFunction(() => document.getElementById('rail-folder-text').textContent === '/jobs/B');
    assert.equal(s.calls.filter((c) => c.cmd === 'find_duplicates' && c.args.path === '/jobs/gone').length, searched, 'the folder gone was not searched again');
  } finally {
    await s.close();
  }
});
