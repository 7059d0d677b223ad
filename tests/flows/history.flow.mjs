// The History view with the real core over real folders and a real journal: batches applied
// from the core and from the audit, the search, undo from History with its preview, the
// compliance report written and opened, the 50-row bound, the keyboard and hostile names.
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, readdirSync, rmSync, symlinkSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { freshFolder, writeOffice } from './fixtures.mjs';
import { assertEveryTextReadable, assertNothingCut, assertShownWhole, at960, inEachTheme, tabGoesOn } from './layout.mjs';

function folderWith(names) {
  const root = freshFolder('dv-flow-hist-');
  for (const name of names) writeFileSync(path.join(root, name), name);
  return root;
}

const listing = (root) => readdirSync(root).sort();
// Each waits for the state it names; a wait that runs out names what the page showed.
const expectCount = (app, css, n) => app.expect((s) => document.querySelectorAll(s).length, n, { args: [css], what: `${n} of ${css}` });
const expectHidden = (app, css) => app.expect((s) => { const e = document.querySelector(s); return !e || e.hidden || e.offsetParent === null; }, true,
  { args: [css], what: `${css} hidden` });
const expectFocusOn = (app, text) => app.expect(() => document.activeElement.textContent, text, { what: `the focus on “${text}”` });
// Resolves once the page has drawn two more frames: every scroll asked for before is done.
const settled = (app) => app.exec(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(() => done(true)))));

async function showHistory(app, rows) {
  await app.click('#tab-history');
  await app.waitFor((n) => document.querySelectorAll('#hist-list > .hist-row').length === n, { args: [rows], what: `${rows} batches listed` });
}

async function search(app, text) {
  await app.type('#hist-q', text);
  await app.press('Enter');
}

// Where the text of each element under `css` breaks onto a new line, as "2|4" (the letters
// either side); read once the list is drawn at the width the test set.
const lineBreaks = (app, css) => app.exec((s) => [...document.querySelectorAll(s)].map((n) => {
  const range = document.createRange();
  const breaks = [];
  const walker = document.createTreeWalker(n, NodeFilter.SHOW_TEXT);
  let last = null;
  for (let t = walker.nextNode(); t; t = walker.nextNode()) {
    for (let i = 0; i < t.length; i += 1) {
      range.setStart(t, i);
      range.setEnd(t, i + 1);
      const top = Math.round(range.getBoundingClientRect().top);
      if (last && top > last.top + 2) breaks.push(`${last.ch}|${t.data[i]}`);
      last = { top, ch: t.data[i] };
    }
  }
  return breaks;
}), css);

export default [{
  name: 'two batches: search finds a row, undo from History hides the audit bar, the report is written and opened',
  async run(open) {
    const root = folderWith(['Site Plan.dwg', 'Level 1 Plan.dwg', 'Level 2 Plan.dwg', 'keep-me.dwg']);
    const reportDir = freshFolder('dv-flow-report-');
    const app = await open();
    try {
      // The first batch straight through the core.
      const first = await app.invoke('apply_renames', { items: [{ old_path: path.join(root, 'Site Plan.dwg'), new_name: 'site-plan.dwg' }] });
      assert.equal(first.applied, 1);

      // The second from the audit view, so that its applied bar is showing.
      await app.closeWelcome();
      await app.queueDialogAnswers([root]);
      await app.click('#audit-choose');
      await app.waitFor(() => !document.getElementById('results-head').hidden, { timeout: 60000, what: 'the scan' });
      await app.click('#apply');
      await app.waitFor(() => { const b = document.getElementById('confirm-yes'); return b && !b.disabled && b.offsetParent !== null; },
        { what: 'the confirmation' });
      await app.click('#confirm-yes');
      await app.waitFor(() => !document.getElementById('applied-bar').hidden, { timeout: 60000, what: 'the apply' });
      assert.deepEqual(listing(root), ['keep-me.dwg', 'level-1-plan.dwg', 'level-2-plan.dwg', 'site-plan.dwg']);

      await showHistory(app, 2);
      await app.expectText('#hist-list-label', 'Recent batches · 2 total');
      const rows = await app.exec(() => [...document.querySelectorAll('#hist-list > .hist-row')].map((r) => ({
        id: r.dataset.batchId,
        folder: r.querySelector('.hist-folder').textContent,
        badges: [...r.querySelectorAll('.hist-badge')].map((b) => b.textContent),
        count: r.querySelector('.hist-count').textContent,
        undo: Boolean(r.querySelector('.hist-undo')),
        tab: r.tabIndex,
      })));
      assert.deepEqual(rows, [
        { id: '2', folder: root, badges: ['Rename', 'Applied'], count: '2 renamed', undo: true, tab: 0 },
        { id: '1', folder: root, badges: ['Rename', 'Applied'], count: '1 renamed', undo: true, tab: -1 },
      ]);

      // Search: a piece of the old name finds the row and shows where the file lives now.
      await search(app, '  Site Plan ');
      await app.waitFor(() => document.querySelector('#hist-results > .hist-row'), { what: 'a search hit' });
      await app.expectText('#hist-search-note', '1 matching change.');
      assert.deepEqual(await app.exec(() => [...document.querySelectorAll('#hist-results > .hist-row')].map((r) => [
        r.querySelector('.hist-old').textContent, r.querySelector('.hist-new').textContent, r.querySelector('.hist-live').textContent])),
      [['Site Plan.dwg', 'site-plan.dwg', path.join(root, 'site-plan.dwg')]]);
      await app.screenshot('history-search');
      await app.click('#hist-results .hist-reveal');

      // Undo the audit's batch from History: preview, commit, the audit's applied bar goes.
      await app.click('#hist-list > .hist-row[data-batch-id="2"] .hist-undo');
      await app.waitFor(() => document.querySelector('.hist-preview .hist-undo-commit'), { what: 'the undo preview' });
      await app.expectText('.hist-preview-head', 'Undo this batch? 2 files will be restored to their original names.');
      assert.deepEqual((await app.exec(() => [...document.querySelectorAll('.hist-preview-row')].map((e) => e.textContent))).sort(),
        ['level-1-plan.dwg → Level 1 Plan.dwg', 'level-2-plan.dwg → Level 2 Plan.dwg']);
      // The focus is on the heading, which presses nothing; the commit is the next Tab stop.
      await expectFocusOn(app, 'Undo this batch? 2 files will be restored to their original names.');
      await app.click('.hist-undo-commit');
      await app.waitFor(() => document.getElementById('hist-undo-msg').textContent.startsWith('↩'), { what: 'the undo' });
      // The newest batch: no "from an earlier batch".
      await app.expectText('#hist-undo-msg', '↩ Undid 2 renames.');
      // The line stands where the user is looking, not in a strip scrolled away.
      await app.waitFor(() => {
        const box = document.getElementById('hist-undo-msg').getBoundingClientRect();
        const view = document.querySelector('#history-body .hist-scroll').getBoundingClientRect();
        return box.height > 0 && box.top >= view.top - 0.5 && box.bottom <= Math.min(view.bottom, window.innerHeight) + 0.5;
      }, { what: 'the undo line in view' });
      await app.click('#hist-refresh');
      await app.waitFor(() => document.getElementById('hist-undo-msg').hidden, { what: 'the line cleared by Refresh' });
      assert.equal(await app.exec(() => document.getElementById('applied-bar').hidden), true);
      assert.deepEqual(listing(root), ['Level 1 Plan.dwg', 'Level 2 Plan.dwg', 'keep-me.dwg', 'site-plan.dwg']);
      await app.waitFor(() => document.querySelector('#hist-list > .hist-row[data-batch-id="2"] .hist-badge:nth-child(2)')?.textContent === 'Undone',
        { what: 'the batch marked undone' });
      await expectCount(app, '#hist-list > .hist-row[data-batch-id="2"] .hist-undo', 0);
      await expectCount(app, '.hist-preview', 0);

      // The undone rows are found by the status filter alone.
      await app.type('#hist-q', '');
      await app.choose('#hist-status', 'rolledback');
      await app.waitFor(() => document.getElementById('hist-search-note').textContent === '2 matching changes.', { what: 'the status filter' });
      await expectCount(app, '#hist-results > .hist-row.is-undone', 2);

      // The compliance report, saved through the dialog and opened.
      const target = path.join(reportDir, 'audit trail.html');
      await app.click('#hist-report-toggle');
      assert.equal(await app.exec(() => document.activeElement.id), 'report-firm');
      await app.type('#report-firm', '  Smith & <Co>  ');
      await app.queueDialogAnswers([target]);
      await app.click('#report-save');
      await app.waitFor(() => document.getElementById('report-msg').textContent.startsWith('✓'), { what: 'the report' });
      await app.expectText('#report-msg', '✓ Wrote 3 operations to the report. Opening it — then Print → Save as PDF.');
      const html = readFileSync(target, 'utf8');
      assert.ok(html.startsWith('<!doctype html>\n'));
      assert.ok(html.includes('<tr><th>Organization</th><td>Smith &amp; &lt;Co&gt;</td></tr>'));
      assert.ok(html.includes('<span class="pill pill-rolledback">Rolled back</span>'));
      assert.deepEqual(readdirSync(reportDir), ['audit trail.html'], 'no temporary file is left beside the report');
      await app.screenshot('history-report');
      const log = await app.openerLog();
      assert.deepEqual(log.filter((e) => e.op === 'open_path'), [{ op: 'open_path', target }]);
      assert.deepEqual(log.filter((e) => e.op === 'reveal_path').map((e) => e.target), [path.join(root, 'site-plan.dwg')]);
      if (app.extras.dialogRequests) {
        const save = (await app.extras.dialogRequests()).find((r) => r.kind === 'save');
        assert.equal(save.options.title, 'Export compliance report');
        assert.equal(save.options.defaultPath, 'dravolint-compliance-report.html');
        assert.deepEqual(save.options.filters, [{ name: 'HTML', extensions: ['html'] }]);
      }
      // Refused commands (the audit's reference check has no core here) log their HTTP status;
      // nothing else may reach the console.
      if (app.extras.consoleErrors) assert.deepEqual(app.extras.consoleErrors().filter((m) => !m.startsWith('Failed to load resource')), []);
    } finally {
      await app.close();
      rmSync(root, { recursive: true, force: true });
      rmSync(reportDir, { recursive: true, force: true });
    }
  },
}, {
  name: '51 batches: 50 drawn with the overflow line; a hit in the oldest asks for Refresh; hostile names stay text',
  async run(open) {
    const hostile = '<img src=x onerror=window.__p=1>.dwg';
    const names = [hostile];
    for (let i = 0; i < 50; i += 1) names.push(`file ${i}.dwg`);
    const root = folderWith(names);
    const app = await open();
    try {
      for (const name of names) {
        const r = await app.invoke('apply_renames', { items: [{ old_path: path.join(root, name), new_name: `X-${name.replace(/[<>= ]/g, '_')}` }] });
        assert.equal(r.applied, 1, name);
      }
      await app.closeWelcome();
      await showHistory(app, 50);
      await app.expectText('#hist-list-label', 'Recent batches · 51 total');
      await app.expectText('#hist-more', 'Showing the 50 most recent. 1 older batch is in the log — search above to find a specific file or batch.');

      // Keyboard: the single tab stop moves with the arrows, End and Home.
      await app.exec(() => document.querySelector('#hist-list > .hist-row[data-batch-id="51"]').focus());
      const expectFocusOnBatch = (id) => app.expect(() => document.activeElement.dataset.batchId, id, { what: `the focus on batch ${id}` });
      await app.press('ArrowDown');
      await expectFocusOnBatch('50');
      await app.press('End');
      await expectFocusOnBatch('2');
      await expectCount(app, '#hist-list > .hist-row[tabindex="0"]', 1);
      await app.press('Home');
      await app.press('Enter');
      await app.waitFor(() => document.querySelector('.hist-preview .hist-undo-commit'), { what: 'the undo preview' });
      await app.click('.hist-undo-cancel');
      await expectCount(app, '.hist-preview', 0);
      await expectFocusOn(app, 'Undo');

      await search(app, 'onerror');
      await app.waitFor(() => document.querySelector('#hist-results > .hist-row'), { what: 'a search hit' });
      await app.expectText('#hist-results .hist-old', hostile);
      await expectCount(app, '#hist-results img', 0);
      assert.equal(await app.exec(() => typeof window.__p), 'undefined');
      await app.click('#hist-results .hist-show');
      await app.expectText('#hist-search-note', 'That batch isn’t in the list — click Refresh to reload the history.');

      await search(app, 'file 49');
      await app.waitFor(() => document.getElementById('hist-search-note').textContent === '1 matching change.', { what: 'the second search' });
      // The flash stands 1.7 s, which a busy machine may take before a poll looks: it is
      // recorded from before the click and waited for as seen.
      const flash = await app.record(() => Boolean(document.querySelector('#hist-list > .hist-row.row-flash[data-batch-id="51"]')));
      await app.click('#hist-results .hist-show');
      await flash.saw(true, { what: 'the batch flashed' });

      // Clear empties the search and sends nothing.
      await app.click('#hist-clear');
      await expectHidden(app, '#hist-results');
      await expectHidden(app, '#hist-search-note');
      assert.equal(existsSync(path.join(root, hostile)), false);
    } finally {
      await app.close();
      rmSync(root, { recursive: true, force: true });
    }
  },
}, {
  name: '960×720, light and dark, an office folder with a batch applied and a search shown: History cuts nothing short',
  async run(open) {
    const root = writeOffice(freshFolder('dv-flow-hist-office-'));
    const app = await open();
    try {
      const drawings = path.join(root, 'P-101 Riverside Offices', 'Drawings');
      const items = readdirSync(drawings).filter((n) => /\.dwg$/i.test(n)).slice(0, 3)
        .map((n) => ({ old_path: path.join(drawings, n), new_name: `renamed-${n.toLowerCase().replace(/[^a-z0-9.]+/g, '-')}` }));
      assert.equal((await app.invoke('apply_renames', { items })).applied, 3);
      await app.closeWelcome();
      await at960(app);
      await showHistory(app, 1);
      // Ctrl+6 from another view lands the focus on the view's heading, in sight.
      await app.press('Control+1');
      await app.press('Control+6');
      await app.waitFor(() => {
        const a = document.activeElement;
        const box = a.getBoundingClientRect();
        return a.closest('#view-history') && a.tagName === 'H2' && box.height > 0 && box.top >= 0 && box.bottom <= window.innerHeight;
      }, { what: 'the History heading focused and in view' });
      // An unset date filter reads "Any date" (never a date the engine stands in), a set one
      // its date; Clear unsets it again.
      const datesShown = () => app.exec(() => ['hist-from', 'hist-to'].map((id) => {
        const input = document.getElementById(id);
        const word = input.parentElement.querySelector('.hist-date-empty');
        return word && word.getClientRects().length > 0 ? word.textContent : input.value;
      }));
      assert.deepEqual(await datesShown(), ['Any date', 'Any date']);
      await app.exec(() => {
        const input = document.getElementById('hist-from');
        input.value = '2020-01-02';
        input.dispatchEvent(new Event('input', { bubbles: true }));
        input.dispatchEvent(new Event('change', { bubbles: true }));
      });
      await app.waitFor(() => document.getElementById('hist-search-note').textContent === '3 matching changes.', { what: 'the date search' });
      assert.deepEqual(await datesShown(), ['2020-01-02', 'Any date']);
      await app.click('#hist-clear');
      assert.deepEqual(await datesShown(), ['Any date', 'Any date']);
      await search(app, 'renamed');
      await app.waitFor(() => document.getElementById('hist-search-note').textContent === '3 matching changes.', { what: 'the search' });
      await inEachTheme(app, async (theme) => {
        await assertNothingCut(app, '#view-history', 'History');
        await app.screenshot(`history-960-${theme}`);
        await app.click('#hist-report-toggle');
        await assertNothingCut(app, '#view-history', 'History with the report panel');
        await app.screenshot(`history-report-960-${theme}`);
        await app.click('#hist-report-toggle');
      });
      // The batch undone here: the hits shown are asked for again and read Undone.
      await app.click('#hist-list > .hist-row .hist-undo');
      await app.waitFor(() => document.querySelector('.hist-preview .hist-undo-commit'), { what: 'the undo preview' });
      await app.click('.hist-undo-commit');
      await app.waitFor(() => {
        const hits = [...document.querySelectorAll('#hist-results > .hist-row')];
        return hits.length === 3 && hits.every((r) => r.classList.contains('is-undone'));
      }, { what: 'the hits shown as undone' });
      await app.expectText('#hist-search-note', '3 matching changes.');
    } finally {
      await app.close();
      rmSync(root, { recursive: true, force: true });
    }
  },
}, {
  name: '960×720: a batch reads what it changed apart from what it refused; undoing the oldest by keyboard keeps its row and the answer in view',
  async run(open) {
    const names = [];
    for (let i = 0; i < 14; i += 1) names.push(`sheet ${i}.dwg`);
    const root = folderWith(names);
    // The oldest batch has a rename refused when its turn came: its folder is reached through
    // a link, which a batch never follows.
    mkdirSync(path.join(root, 'real'));
    writeFileSync(path.join(root, 'real', 'linked.dwg'), 'x');
    symlinkSync(path.join(root, 'real'), path.join(root, 'via'));
    const app = await open();
    try {
      const oldest = await app.invoke('apply_renames', { items: [
        { old_path: path.join(root, 'sheet 0.dwg'), new_name: 'sheet-0.dwg' },
        { old_path: path.join(root, 'via', 'linked.dwg'), new_name: 'linked-x.dwg' },
      ] });
      assert.deepEqual([oldest.applied, oldest.skipped], [1, 1]);
      for (let i = 1; i < names.length; i += 1) {
        const r = await app.invoke('apply_renames', { items: [{ old_path: path.join(root, names[i]), new_name: `sheet-${i}.dwg` }] });
        assert.equal(r.applied, 1);
      }
      await app.closeWelcome();
      await at960(app);
      await showHistory(app, names.length);
      const oldestRow = `#hist-list > .hist-row[data-batch-id="${oldest.batch_id}"]`;
      await app.expectText(`${oldestRow} .hist-count`, '1 renamed · 1 skipped: 1 outside the folder');
      await app.expectText('#hist-list > .hist-row .hist-count', '1 renamed');
      assert.match(await app.exec((s) => document.querySelector(s).getAttribute('aria-label'), oldestRow), /^Batch #\d+, Rename, Partially applied, 1 renamed · 1 skipped: 1 outside the folder, /);

      await app.exec((s) => document.querySelector(`${s} .hist-undo`).focus(), oldestRow);
      await app.press('Enter');
      await app.waitFor(() => document.activeElement?.classList.contains('hist-preview-head'), { what: 'the undo preview, the focus on its heading' });
      await app.press('Tab');
      await expectFocusOn(app, 'Undo 1 file');
      await app.press('Enter');
      // The answer stands under the batch's row and has the focus: nothing a second Enter presses.
      await app.waitFor((s) => document.activeElement?.id === 'hist-undo-text' && document.getElementById('hist-undo-msg').previousElementSibling?.matches(s)
        && document.getElementById('hist-undo-msg').textContent.startsWith('↩'),
      { args: [oldestRow], what: 'the focus on the answer under the batch’s row' });
      await settled(app);
      await app.expectText('#hist-undo-msg', '↩ Undid 1 rename from an earlier batch.');
      const seen = await app.exec((s) => {
        const pane = document.getElementById('canvas').getBoundingClientRect();
        const top = Math.max(pane.top, 0);
        const bottom = Math.min(pane.bottom, window.innerHeight);
        const inView = (e) => { const b = e.getBoundingClientRect(); return b.height > 0 && b.top >= top - 0.5 && b.bottom <= bottom + 0.5; };
        return { row: inView(document.querySelector(s)), answer: inView(document.getElementById('hist-undo-msg')) };
      }, oldestRow);
      assert.deepEqual(seen, { row: true, answer: true });
      await app.screenshot('history-undo-oldest-960');
      await app.expectText(`${oldestRow} .hist-badge:nth-child(2)`, 'Undone');
      // Refresh takes the answer away and puts its line back over the list.
      // The line hides at the click; it goes back over the list when the list is drawn again,
      // once the journal has answered.
      await app.click('#hist-refresh');
      await app.waitFor(() => {
        const line = document.getElementById('hist-undo-msg');
        return line.hidden && line.nextElementSibling?.id === 'hist-list-label';
      }, { what: 'the line cleared and back over the list drawn again' });
      assert.ok(listing(root).includes('sheet 0.dwg'));
    } finally {
      await app.close();
      rmSync(root, { recursive: true, force: true });
    }
  },
}, {
  name: '960×720: the undo preview of a batch low in the list opens at its heading with the rows it will leave in view; Enter there presses nothing, the commit is one Tab away',
  async run(open) {
    const names = Array.from({ length: 45 }, (_, i) => `Sheet ${String(i).padStart(2, '0')}.dwg`);
    const root = folderWith([...names, ...Array.from({ length: 12 }, (_, i) => `later ${i}.dwg`)]);
    const app = await open();
    try {
      const oldest = await app.invoke('apply_renames', { items: names.map((n) => ({ old_path: path.join(root, n), new_name: n.toLowerCase().replace(' ', '-') })) });
      assert.equal(oldest.applied, names.length);
      for (let i = 0; i < 12; i += 1) {
        const r = await app.invoke('apply_renames', { items: [{ old_path: path.join(root, `later ${i}.dwg`), new_name: `later-${i}.dwg` }] });
        assert.equal(r.applied, 1);
      }
      // New files at three old names: the undo must leave those three where they are.
      for (const n of names.slice(40, 43)) writeFileSync(path.join(root, n), 'saved since');
      await app.closeWelcome();
      await at960(app);
      await showHistory(app, 13);
      const oldestRow = `#hist-list > .hist-row[data-batch-id="${oldest.batch_id}"]`;
      await app.exec((s) => document.querySelector(`${s} .hist-undo`).focus(), oldestRow);
      await app.press('Enter');
      await app.waitFor(() => document.activeElement?.classList.contains('hist-preview-head'), { what: 'the undo preview, the focus on its heading' });
      await app.expectText('.hist-preview-head', 'Undo this batch? 42 files will be restored to their original names. 3 more can’t be undone now — see why below.');
      await settled(app);
      // The heading, the commit and the rows it will leave stand in the window.
      const seen = await app.exec(() => {
        const pane = document.getElementById('canvas').getBoundingClientRect();
        const top = Math.max(pane.top, 0);
        const bottom = Math.min(pane.bottom, window.innerHeight);
        const inView = (e) => { const b = e.getBoundingClientRect(); return b.height > 0 && b.top >= top - 0.5 && b.bottom <= bottom + 0.5; };
        return {
          head: inView(document.querySelector('.hist-preview-head')),
          commit: inView(document.querySelector('.hist-undo-commit')),
          held: [...document.querySelectorAll('.hist-preview-row.is-held')].map(inView),
        };
      });
      assert.deepEqual(seen, { head: true, commit: true, held: [true, true, true] });
      await app.screenshot('history-undo-preview-at-heading-960');
      // Enter on the heading presses nothing; Tab reaches the commit, still as it was.
      await app.press('Enter');
      await app.press('Tab');
      await expectFocusOn(app, 'Undo 42 files');
      assert.deepEqual(await app.exec(() => { const b = document.querySelector('.hist-undo-commit'); return [b.textContent, b.disabled]; }), ['Undo 42 files', false]);
      assert.ok(listing(root).includes('sheet-00.dwg'), 'nothing was undone');
      await app.press('Enter');
      await app.waitFor(() => document.getElementById('hist-undo-msg').textContent.startsWith('↩'), { timeout: 60000, what: 'the undo' });
      assert.ok(listing(root).includes('Sheet 00.dwg'));
    } finally {
      await app.close();
      rmSync(root, { recursive: true, force: true });
    }
  },
}, {
  name: 'a move batch: rows name the folders it moved between; Undo by keyboard lands the focus on its answer under the batch’s row',
  async run(open) {
    const root = freshFolder('dv-flow-hist-move-');
    mkdirSync(path.join(root, 'incoming'));
    writeFileSync(path.join(root, 'incoming', 'Pier model.dxf'), 'x');
    const app = await open();
    try {
      const moved = await app.invoke('apply_reorg', {
        root, items: [{ old_path: path.join(root, 'incoming', 'Pier model.dxf'), new_path: path.join(root, 'dxf', 'Pier model.dxf') }],
      });
      assert.equal(moved.applied, 1);
      await app.closeWelcome();
      await showHistory(app, 1);
      await search(app, 'Pier');
      await app.waitFor(() => document.querySelector('#hist-results > .hist-row'), { what: 'a search hit' });
      assert.deepEqual(await app.exec(() => [...document.querySelectorAll('#hist-results > .hist-row')].map((r) => [
        r.querySelector('.hist-old').textContent, r.querySelector('.hist-new').textContent])),
      [['incoming/Pier model.dxf', 'dxf/Pier model.dxf']]);

      await app.exec(() => document.querySelector('#hist-list > .hist-row .hist-undo').focus());
      await app.press('Enter');
      await app.waitFor(() => document.activeElement?.classList.contains('hist-preview-head'), { what: 'the undo preview, the focus on its heading' });
      assert.deepEqual(await app.exec(() => [...document.querySelectorAll('.hist-preview-row')].map((e) => e.textContent)),
        ['dxf/Pier model.dxf → incoming/Pier model.dxf']);
      await app.screenshot('history-move-preview');
      await app.press('Tab');
      await expectFocusOn(app, 'Undo 1 file');
      await app.press('Enter');
      await app.waitFor(() => document.getElementById('hist-undo-msg').textContent.startsWith('↩'), { what: 'the undo' });
      await app.waitFor(() => document.activeElement?.id === 'hist-undo-text', { what: 'the focus on the answer' });
      // A move batch's undo counts moves, as Reorganise does.
      await app.expectText('#hist-undo-text', '↩ Undid 1 move.');
      assert.equal(await app.exec(() => document.getElementById('hist-undo-msg').previousElementSibling.querySelector('.hist-badge:nth-child(2)').textContent), 'Undone');
      await tabGoesOn(app);
      assert.deepEqual(listing(path.join(root, 'incoming')), ['Pier model.dxf']);
    } finally {
      await app.close();
      rmSync(root, { recursive: true, force: true });
    }
  },
}, {
  name: 'an older batch undone after every later one: its answer claims no later batch still stands',
  async run(open) {
    const root = folderWith(['one.dwg', 'two.dwg', 'three.dwg']);
    const rename = (from, to) => app.invoke('apply_renames', { items: [{ old_path: path.join(root, from), new_name: to }] });
    const app = await open();
    try {
      const ids = [];
      for (const [from, to] of [['one.dwg', 'ONE.dwg'], ['two.dwg', 'TWO.dwg'], ['three.dwg', 'THREE.dwg']]) {
        const done = await rename(from, to);
        assert.equal(done.applied, 1);
        ids.push(done.batch_id);
      }
      // The newest is undone before the list is drawn; the middle one still stands.
      assert.equal((await app.invoke('rollback_batch', { id: ids[2] })).applied, 1);
      await app.closeWelcome();
      await showHistory(app, 3);
      const undoFromHistory = async (id) => {
        await app.click(`#hist-list > .hist-row[data-batch-id="${id}"] .hist-undo`);
        await app.waitFor(() => { const b = document.querySelector('.hist-preview .hist-undo-commit'); return b && !b.disabled; }, { what: 'the undo preview' });
        await app.click('.hist-undo-commit');
        await app.waitFor(() => document.getElementById('hist-undo-msg').textContent.startsWith('↩'), { what: 'the undo' });
      };
      // The oldest goes while the middle one stands: it is an earlier batch.
      await undoFromHistory(ids[0]);
      await app.expectText('#hist-undo-msg', '↩ Undid 1 rename from an earlier batch.');
      await app.waitFor((id) => document.querySelector(`#hist-list > .hist-row[data-batch-id="${id}"] .hist-badge:nth-child(2)`)?.textContent === 'Undone',
        { args: [ids[0]], what: 'the oldest batch marked undone' });
      // The middle one: the only later batch is undone already, so nothing stands after it.
      await undoFromHistory(ids[1]);
      await app.expectText('#hist-undo-msg', '↩ Undid 1 rename.');
      assert.deepEqual(listing(root), ['one.dwg', 'three.dwg', 'two.dwg']);
    } finally {
      await app.close();
      rmSync(root, { recursive: true, force: true });
    }
  },
}, {
  name: 'an older batch whose name a later batch reused: its preview names the later batch and offers no undo that can do nothing; undone newest first, the folder is as it was',
  async run(open) {
    const root = folderWith(['old-a.dwg', 'old-b.dwg']);
    const rename = (from, to) => app.invoke('apply_renames', { items: [{ old_path: path.join(root, from), new_name: to }] });
    const app = await open();
    try {
      const ids = [];
      for (const [from, to] of [['old-a.dwg', 'A-101.dwg'], ['A-101.dwg', 'A-101-GA.dwg'], ['old-b.dwg', 'A-101.dwg']]) {
        const done = await rename(from, to);
        assert.equal(done.applied, 1);
        ids.push(done.batch_id);
      }
      await app.closeWelcome();
      await showHistory(app, 3);
      await app.click(`#hist-list > .hist-row[data-batch-id="${ids[0]}"] .hist-undo`);
      await app.waitFor(() => document.querySelector('.hist-preview .hist-undo-commit'), { what: 'the undo preview' });
      assert.deepEqual(await app.exec(() => [...document.querySelectorAll('.hist-preview-row')].map((e) => e.textContent)),
        [`A-101.dwg → old-a.dwg — later batch: changed by batch #${ids[2]}; undo that one first`]);
      // Its one file is held: the preview says so, and its button undoes nothing.
      await app.expectText('.hist-preview-head', 'Nothing in this batch can be undone now: its file is held — see why below.');
      assert.deepEqual(await app.exec(() => { const b = document.querySelector('.hist-undo-commit'); return [b.textContent, b.disabled]; }),
        ['Nothing can be undone now', true]);
      // Drawing B stays where the later batch put it.
      assert.equal(readFileSync(path.join(root, 'A-101.dwg'), 'utf8'), 'old-b.dwg');
      assert.deepEqual(listing(root), ['A-101-GA.dwg', 'A-101.dwg']);

      for (const id of [...ids].reverse()) {
        const undone = await app.invoke('rollback_batch', { id });
        assert.equal(undone.skipped, 0, JSON.stringify(undone.messages));
      }
      assert.deepEqual(listing(root), ['old-a.dwg', 'old-b.dwg']);
      assert.equal(readFileSync(path.join(root, 'old-a.dwg'), 'utf8'), 'old-a.dwg');
    } finally {
      await app.close();
      rmSync(root, { recursive: true, force: true });
    }
  },
}, {
  name: '960×720, light and dark: a long folder path breaks only after a “/”; the undo preview’s held rows and the undo’s refusals read at 4.5:1, every text of the view',
  async run(open) {
    const top = freshFolder('dv-flow-hist-paths-');
    const root = path.join(top, 'Projects', '2401 Riverside Offices', '2402 Mill Lane Housing', 'Drawings', 'Issued for Construction');
    mkdirSync(root, { recursive: true });
    for (const name of ['Sheet A.dwg', 'Sheet B.dwg', 'Sheet C.dwg']) writeFileSync(path.join(root, name), name);
    const app = await open();
    try {
      const batch = await app.invoke('apply_renames', { items: ['A', 'B', 'C'].map((x) => ({ old_path: path.join(root, `Sheet ${x}.dwg`), new_name: `sheet-${x.toLowerCase()}.dwg` })) });
      assert.equal(batch.applied, 3);
      // A new file at one old name: the undo must leave that row where it is.
      writeFileSync(path.join(root, 'Sheet B.dwg'), 'made meanwhile');
      await app.closeWelcome();
      await at960(app);
      await showHistory(app, 1);
      await search(app, 'sheet-');
      await app.waitFor(() => document.querySelectorAll('#hist-results > .hist-row').length === 3, { what: 'three search hits' });
      // The folder column and the live paths break between folders, never inside a name.
      for (const css of ['#hist-list .hist-folder', '#hist-results .hist-live']) {
        const breaks = await lineBreaks(app, css);
        assert.ok(breaks.every((b) => b.length > 0), `${css}: each path takes more than one line`);
        assert.deepEqual(breaks.flat().filter((b) => !b.startsWith('/|')), [], `${css}: breaks not after a “/”`);
      }
      await app.expectText('#hist-list .hist-folder', root);

      await app.click('#hist-list > .hist-row .hist-undo');
      await app.waitFor(() => document.querySelector('.hist-preview .hist-undo-commit'), { what: 'the undo preview' });
      await app.expectText('.hist-preview-head', 'Undo this batch? 2 files will be restored to their original names. 1 more can’t be undone now — see why below.');
      await app.expectText('.hist-preview-row.is-held', 'sheet-b.dwg → Sheet B.dwg — name taken: “Sheet B.dwg” is taken by another file now');
      await inEachTheme(app, async (theme) => {
        await assertEveryTextReadable(app, '#view-history', `History with the undo preview, ${theme}`);
        await app.screenshot(`history-preview-held-960-${theme}`);
      });
      await app.click('.hist-undo-commit');
      await app.waitFor(() => document.getElementById('hist-undo-msg').textContent.startsWith('↩'), { what: 'the undo' });
      await app.expectText('#hist-undo-msg .refused-files', 'sheet-b.dwg — name taken: “Sheet B.dwg” is taken by another file now');
      await inEachTheme(app, async (theme) => {
        await assertEveryTextReadable(app, '#view-history', `History after an undo that left a file, ${theme}`);
        await app.screenshot(`history-undo-refused-960-${theme}`);
      });
      assert.deepEqual(listing(root), ['Sheet A.dwg', 'Sheet B.dwg', 'Sheet C.dwg', 'sheet-b.dwg']);
    } finally {
      await app.close();
      rmSync(top, { recursive: true, force: true });
    }
  },
}, {
  name: 'by keyboard at 960×720: from History’s heading one Tab and Enter reach the newest batch; the next Tab after the skip is the report, then the search and its filters',
  async run(open) {
    const root = folderWith(['sheet 1.dwg', 'sheet 2.dwg']);
    const app = await open();
    try {
      let newest = 0;
      for (const [i, name] of ['sheet 1.dwg', 'sheet 2.dwg'].entries()) {
        const r = await app.invoke('apply_renames', { items: [{ old_path: path.join(root, name), new_name: `sheet-${i + 1}.dwg` }] });
        assert.equal(r.applied, 1);
        newest = r.batch_id;
      }
      await app.closeWelcome();
      await at960(app);
      await showHistory(app, 2);
      const toHeading = async () => {
        await app.press('Control+1');
        await app.press('Control+6');
        await app.waitFor(() => document.activeElement.closest('#view-history') && document.activeElement.tagName === 'H2', { what: 'the History heading focused' });
      };
      await toHeading();
      await app.press('Tab');
      await expectFocusOn(app, 'Skip to the batches');
      await inEachTheme(app, async (theme) => {
        await assertNothingCut(app, '#view-history', `the skip link shown, ${theme}`);
        await assertEveryTextReadable(app, '#hist-skip', `the skip link, ${theme}`);
      });
      await app.screenshot('history-skip-960');
      await app.press('Enter');
      await app.expect(() => document.activeElement.dataset.batchId, String(newest), { what: 'the focus on the newest batch' });
      // The skip costs the filters nothing: Tab on from it goes through the view in its order.
      await toHeading();
      await app.press('Tab');
      await expectFocusOn(app, 'Skip to the batches');
      await app.press('Tab');
      await app.expect(() => document.activeElement.id, 'hist-report-toggle', { what: 'the focus on the report button' });
      assert.equal(await app.exec(() => document.getElementById('hist-skip').getBoundingClientRect().width <= 1), true, 'the skip link leaves when the focus does');
      for (const id of ['hist-refresh', 'hist-q', 'hist-search-btn', 'hist-kind']) {
        await app.press('Tab');
        await app.expect(() => document.activeElement.id, id, { what: `the focus on #${id}` });
      }
    } finally {
      await app.close();
      rmSync(root, { recursive: true, force: true });
    }
  },
}, {
  name: '960×720: the footer reads whole in every view, and its Help link is in reach',
  async run(open) {
    const app = await open();
    try {
      await app.closeWelcome();
      await at960(app);
      for (const view of ['audit', 'duplicates', 'reorg', 'xref', 'watch', 'history']) {
        await app.click(`#tab-${view}`);
        await app.waitFor((v) => !document.getElementById(`view-${v}`).hidden, { args: [view], what: `the ${view} view` });
        await assertShownWhole(app, '#foot, #foot p', `the footer in the ${view} view`);
        await assertNothingCut(app, '#foot', `the footer in the ${view} view`);
      }
      assert.deepEqual(await app.exec(() => [...document.querySelectorAll('#foot a')].map((a) => a.textContent)), ['Help', 'What’s new']);
    } finally {
      await app.close();
    }
  },
}];
