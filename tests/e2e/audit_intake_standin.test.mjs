// A large scan answer handed to the page in parts (as the desktop window and the e2e bridge
// hand one): the first part is painted while the rest is held back, nothing that needs the
// whole list can be used until the rest is in, and then the page shows exactly what it shows
// for the same answer handed whole.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, closeBrowser } from './page_fake_bridge.mjs';
import { expectPageState } from '../support/expect.mjs';

after(closeBrowser);

// The answer, made afresh in the page for each scan (the page marks the proposals it takes).
// Its first part (600 proposals) leaves out what only the later ones tell: the file that
// wants the same name as the sixth (the 951st), the file whose name the eighth wants and that
// is renamed itself (the 961st, so the eighth is free to take it), and the file that keeps
// the name the seventh wants (a review row in the last part, so the seventh is held back).
function sampleAnswer() {
  const root = '/srv/jobs';
  const proposals = [];
  for (let i = 0; i < 1000; i += 1) {
    const old = `Level ${i} Plan.dwg`;
    const p = { old_name: old, new_name: `P100-${String(i).padStart(4, '0')}.dwg`, path: `${root}/job-a/${old}`,
      status: 'fix', reason: 'Does not match the pattern' };
    if (i === 5 || i === 950) p.new_name = 'P100-SAME.dwg';
    if (i === 6) { p.new_name = 'Keep.dwg'; p.taken_by = 'Keep.dwg'; }
    if (i === 7) { p.new_name = 'Level 960 Plan.dwg'; p.taken_by = 'Level 960 Plan.dwg'; }
    proposals.push(p);
  }
  proposals.push({ old_name: 'Keep.dwg', new_name: '', path: `${root}/job-a/Keep.dwg`, status: 'review', reason: 'No project code' });
  for (let i = 0; i < 20; i += 1) {
    const old = `sketch ${i}.dxf`;
    proposals.push({ old_name: old, new_name: '', path: `${root}/job-b/${old}`, status: 'review', reason: 'No project code' });
  }
  return { root, total: 1300, compliant: 279, proposals, unreadable: 0 };
}

// The same answer in three parts, the second and third held until the test gives them.
function partedAnswer() {
  const whole = window.__sample();
  const cuts = [0, 600, 900, whole.proposals.length];
  let give;
  const held = new Promise((resolve) => { give = resolve; });
  window.__giveParts = give;
  window.__partsAsked = 0;
  window.__partsGiven = 0;
  let at = 1;
  return {
    result: { ...whole, proposals: whole.proposals.slice(0, cuts[1]) },
    parts: cuts.length - 1,
    next: async () => {
      window.__partsAsked += 1;
      await held;
      window.__partsGiven += 1;
      if (at >= cuts.length - 1) return null;
      at += 1;
      return whole.proposals.slice(cuts[at - 1], cuts[at]);
    },
  };
}

// What the panel shows of a scan's answer: the status, the counts, Apply, the list's own
// controls and the first rows drawn, each with its box.
function panel() {
  const box = (id) => { const b = document.getElementById(id); return [b.checked, b.indeterminate, b.disabled]; };
  const apply = document.getElementById('apply');
  return {
    status: document.getElementById('app-status').textContent,
    counts: [...document.querySelectorAll('#counts .count')].map((e) => e.textContent),
    apply: [apply.textContent, apply.disabled],
    selectAll: box('select-all'),
    group: box('group-folder'),
    exportCsv: document.getElementById('export-csv').disabled,
    filter: document.getElementById('type-filter-wrap').hidden ? null
      : [...document.querySelectorAll('#type-filter option')].map((o) => o.textContent),
    rows: [...document.querySelectorAll('#list .row')].slice(0, 10).map((r) => {
      const check = r.querySelector('.row-check');
      return [r.getAttribute('aria-label'), check ? [check.checked, check.disabled] : null, r.textContent];
    }),
  };
}

async function session() {
  const s = await openPage({ handlers: { __dialog_open: () => '/srv/jobs' } });
  await s.page.evaluate((src) => { window.__sample = (0, eval)(`(${src})`); }, sampleAnswer.toString());
  return s;
}

// Scans and waits until the whole answer's type filter is drawn: the last thing a scan draws.
async function scanToEnd(page) {
  await page.click('#audit-choose');
  await page.waitForFunction(() => !document.getElementById('type-filter-wrap').hidden && document.getElementById('app-status').textContent.startsWith('Scanned '));
}

test('an answer in parts: its first part is painted with the rest held back, and ends as the same answer handed whole', async () => {
  const s = await session();
  try {
    const { page } = s;
    await s.setPageHandler('scan_folder', () => window.__sample());
    await scanToEnd(page);
    const whole = await page.evaluate(panel);
    // The whole answer's marks, told by files of the later parts: the sixth file waits for
    // the 951st, the seventh is held back, the eighth is free to take the 961st's name.
    assert.deepEqual(whole.counts, ['999 to fix', '1 held back', '21 need review', '279 compliant']);
    assert.deepEqual(whole.apply, ['Apply 997 of 999', false]);
    assert.match(whole.rows[5][2], /Level 950 Plan\.dwg/);
    assert.deepEqual(whole.rows[5][1], [false, false]);
    assert.match(whole.rows[6][0], /Level 6 Plan\.dwg — /);
    assert.match(whole.rows[7][0], /^Rename Level 7 Plan\.dwg to Level 960 Plan\.dwg$/);

    // The same answer in parts: the first frame comes while the second and third are held.
    await s.setPagePartsHandler('scan_folder', partedAnswer);
    await page.click('#rescan');
    await page.waitForFunction(() => window.__partsAsked === 1 && document.querySelector('#list .row') !== null);
    await s.frame();
    const taking = await page.evaluate(panel);
    assert.match(taking.status, /^Taking in the scan of 1,300 files… 33%$/);
    assert.deepEqual(taking.counts, ['Taking in the list…']);
    assert.deepEqual(taking.apply, ['Taking in the list…', true]);
    assert.deepEqual(taking.selectAll, [true, false, true]);
    assert.equal(taking.group[2], true);
    assert.equal(taking.exportCsv, true);
    assert.equal(taking.filter, null);
    // Every box shows the tick it is to get and none can be changed.
    assert.ok(taking.rows.every(([, check]) => check === null || check[1] === true), JSON.stringify(taking.rows));

    assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll('#list .row [data-action="edit"]')].filter((b) => !b.disabled).length), 0);

    // Nothing that needs the whole list runs on the part: Apply by key, the export by key,
    // Edit by Enter on a row, "Select all" and grouping changed by a script.
    await page.keyboard.press('Control+Enter');
    await page.keyboard.press('Control+e');
    await page.locator('#list .row').first().focus();
    await page.keyboard.press('Enter');
    await page.evaluate(() => {
      for (const id of ['select-all', 'group-folder']) {
        const b = document.getElementById(id);
        b.checked = !b.checked;
        b.dispatchEvent(new Event('change', { bubbles: true }));
      }
    });
    assert.deepEqual((await page.evaluate(panel)).selectAll, [true, false, true]);
    assert.equal(await page.evaluate(() => document.getElementById('group-folder').checked), false);

    await page.evaluate(() => window.__giveParts());
    await expectPageState(page, panel, whole, { what: 'the answer in parts, once all is in, as the whole one' });
    assert.equal(await page.evaluate(() => document.getElementById('edit-overlay').hidden), true);
    assert.equal(await page.locator('#confirm-yes').isVisible(), false);
    assert.deepEqual(s.calls.filter((c) => c.cmd === '__dialog_save' || c.cmd === 'apply_renames'), []);
    assert.deepEqual(s.errors, []);
  } finally {
    await s.close();
  }
});

test('a scan started while an answer is taken in drops the rest of it', async () => {
  const s = await session();
  try {
    const { page } = s;
    await s.setPagePartsHandler('scan_folder', partedAnswer);
    await page.click('#audit-choose');
    await page.waitForFunction(() => window.__partsAsked === 1 && document.querySelector('#list .row') !== null);
    // Another scan starts (as a standard picked in the rail starts one; Rescan itself waits
    // for the answer), and its answer comes whole.
    await s.setPagePartsHandler('scan_folder', null);
    await s.setPageHandler('scan_folder', () => ({ root: '/srv/jobs', total: 2, compliant: 1, unreadable: 0,
      proposals: [{ old_name: 'a.dwg', new_name: 'P100-A.dwg', path: '/srv/jobs/a.dwg', status: 'fix', reason: 'Does not match the pattern' }] }));
    await page.evaluate(() => document.getElementById('rescan').removeAttribute('disabled'));
    await page.click('#rescan');
    const newer = () => ({
      status: document.getElementById('app-status').textContent,
      counts: [...document.querySelectorAll('#counts .count')].map((e) => e.textContent),
      apply: [document.getElementById('apply').textContent, document.getElementById('apply').disabled],
      rows: [...document.querySelectorAll('#list .row')].map((r) => r.getAttribute('aria-label')),
      rescan: document.getElementById('rescan').disabled,
    });
    const want = { status: 'Scanned 2 files · 1 already compliant.', counts: ['1 to fix', '1 compliant'],
      apply: ['Apply 1 fix', false], rows: ['Rename a.dwg to P100-A.dwg'], rescan: false };
    await expectPageState(page, newer, want);
    // The held parts, given now, change nothing: the list stays the newer scan's.
    await page.evaluate(() => window.__giveParts());
    await page.waitForFunction(() => window.__partsGiven === 1);
    await s.frame();
    assert.deepEqual(await page.evaluate(newer), want);
    assert.deepEqual(s.errors, []);
  } finally {
    await s.close();
  }
});

// The same answer whose second part never comes: the window no longer holds it (two newer
// results took its place), or the connection broke.
function brokenAnswer() {
  const whole = window.__sample();
  window.__partsAsked = 0;
  return {
    result: { ...whole, proposals: whole.proposals.slice(0, 600) },
    parts: 3,
    next: async () => {
      window.__partsAsked += 1;
      throw 'That part of the result is no longer held.';
    },
  };
}

// Whether the list painted from the first part went with the failure: the part replaced the
// answer that was on screen, so no list is left to show again, and a fragment shown as the
// folder's list (its boxes free, its counts still "taking in") would be no answer at all.
test('a part that never comes leaves the failure on the panel, not the first part', async () => {
  const face = () => ({
    results: !document.getElementById('audit-results').hidden,
    title: document.getElementById('audit-empty-title').textContent,
    sub: document.getElementById('audit-empty-sub').textContent,
    status: document.getElementById('app-status').textContent,
    rescan: document.getElementById('rescan').disabled,
  });
  const want = { results: false, title: 'Couldn’t scan that folder', sub: 'That part of the result is no longer held.',
    status: 'Couldn’t scan that folder.', rescan: false };
  for (const before of ['none', 'a whole answer']) {
    const s = await session();
    try {
      const { page } = s;
      await s.setPageHandler('scan_folder', () => window.__sample());
      if (before !== 'none') await scanToEnd(page);
      await s.setPagePartsHandler('scan_folder', brokenAnswer);
      await page.click(before === 'none' ? '#audit-choose' : '#rescan');
      await page.waitForFunction(() => window.__partsAsked === 1);
      await expectPageState(page, face, want, { what: `the failed intake after ${before}` });
      // A scan after it is answered as any other.
      await s.setPagePartsHandler('scan_folder', null);
      await page.click('#audit-choose');
      await page.waitForFunction(() => document.getElementById('app-status').textContent.startsWith('Scanned '));
      assert.deepEqual((await page.evaluate(panel)).counts, ['999 to fix', '1 held back', '21 need review', '279 compliant'], before);
      assert.deepEqual(s.errors, [], before);
    } finally {
      await s.close();
    }
  }
});
