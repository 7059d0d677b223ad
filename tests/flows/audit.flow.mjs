// The audit road with the real core over real temporary folders and the default standard
// ("Lowercase-dashed (general)": lower-case words joined by "-"; a name with no usable
// characters needs review): scans with progress and counts, every fix applied, the folder
// checked on disk and undone byte for byte; skips flagged and kept; the edit drawer; the CSV
// export; hostile names shown as text.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import http from 'node:http';
import { lstatSync, mkdirSync, readdirSync, readFileSync, rmSync, symlinkSync, unlinkSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { buildDir, freshFolder, lockFolder, writeOffice, writeReferencedCopies } from './fixtures.mjs';
import { assertEachReadable, assertEveryTextReadable, assertHeadlineOverPlainDetail, assertNoSidewaysScroll, assertNothingCut, at960, inEachTheme } from './layout.mjs';

function fixture(files) {
  const root = freshFolder('dv-flow-audit-');
  for (const rel of files) {
    const full = path.join(root, rel);
    mkdirSync(path.dirname(full), { recursive: true });
    writeFileSync(full, `contents of ${rel}`);
  }
  return root;
}

function listTree(root) {
  const out = [];
  const walk = (dir) => {
    for (const e of readdirSync(dir, { withFileTypes: true })) {
      const full = path.join(dir, e.name);
      if (e.isDirectory()) walk(full); else out.push(path.relative(root, full));
    }
  };
  walk(root);
  return out.sort();
}

// Every file under `root` with its bytes, names kept as raw bytes (one is not UTF-8).
function snapshot(root) {
  const out = [];
  const walk = (dir) => {
    for (const name of readdirSync(dir, { encoding: 'buffer' })) {
      const full = Buffer.concat([Buffer.from(dir), Buffer.from('/'), name]);
      if (lstatSync(full).isDirectory()) walk(full);
      else out.push(`${full.subarray(root.length + 1).toString('hex')}:${readFileSync(full).toString('hex')}`);
    }
  };
  walk(Buffer.from(root));
  return out.sort();
}

async function scan(app, root) {
  await app.queueDialogAnswers([root]);
  await app.click('#audit-choose');
  // A scan ends on one of these status lines.
  await app.waitFor(() => /^(Scanned |✓ All |No files found|Couldn’t scan)/.test(document.getElementById('app-status').textContent),
    { timeout: 60000, what: 'the scan to end' });
}

async function applyAll(app) {
  await app.click('#apply');
  await app.waitFor(() => { const b = document.getElementById('confirm-yes'); return b && !b.disabled && b.offsetParent !== null; },
    { timeout: 60000, what: 'the confirmation' });
  await app.click('#confirm-yes');
  // "Done.", or what an apply that renamed nothing says in its place.
  await app.waitFor(() => /^(Done|No files renamed)\.$/.test(document.getElementById('app-status').textContent), { timeout: 60000, what: 'the apply' });
}

// History shown, with `rows` batches listed.
async function showHistoryOf(app, rows) {
  await app.click('#tab-history');
  await app.waitFor((n) => document.querySelectorAll('#hist-list > .hist-row').length === n, { args: [rows], what: `${rows} batches listed` });
}

// The Audit's Undo: History shows the batch's undo preview, the undo is confirmed there,
// and the Audit is shown again once History tells what the undo did.
async function undoFromAudit(app) {
  await app.click('#applied-undo');
  await app.waitFor(() => { const b = document.querySelector('#view-history .hist-undo-commit'); return b && !b.disabled && b.offsetParent !== null; },
    { timeout: 60000, what: 'History’s undo preview of the batch' });
  await app.click('#view-history .hist-undo-commit');
  await app.waitFor(() => document.getElementById('hist-undo-text').textContent.startsWith('↩'), { timeout: 60000, what: 'the undo' });
  await app.click('#tab-audit');
  await app.waitFor(() => !document.getElementById('view-audit').hidden, { what: 'the Audit shown again' });
}

// Waits for the counts over the list to be `want`.
const expectCounts = (app, want, what = 'the counts') =>
  app.expect(() => [...document.querySelectorAll('#counts .count')].map((e) => e.textContent), want, { what });
// The names the list shows, in order; read once the list is the one the test waited for.
const namesShown = (app) => app.exec(() => [...document.querySelectorAll('#list .name-old')].map((e) => e.textContent));
// Waits for the names the list shows, in any order, to be `want`.
const expectNamesShown = (app, want, what = 'the names listed') =>
  app.expect(() => [...document.querySelectorAll('#list .name-old')].map((e) => e.textContent).sort(), [...want].sort(), { what });

// The same scan from a fresh core process, with the standard the page has in use.
async function scanFromShell(app, root) {
  const store = await app.invoke('list_rulesets');
  const ruleset = store.rulesets.find((r) => r.name === store.active) || store.rulesets[0];
  const out = execFileSync(path.join(buildDir, 'dravolint-invoke'), ['scan_folder', '-'], {
    input: JSON.stringify({ path: root, ruleset }),
    env: { ...process.env, XDG_DATA_HOME: app.dataHome },
  });
  return JSON.parse(out.toString('utf8'));
}

// Runs `body` with a fresh app whose welcome is closed, then closes the app and removes `folders`.
// A stand-in for a local Ollama on loopback: every chat request is answered with `reply` as
// the model's tool input.
async function mockOllama(reply) {
  const server = http.createServer((req, res) => {
    req.resume();
    req.on('end', () => {
      res.setHeader('content-type', 'application/json');
      res.end(JSON.stringify({ message: { role: 'assistant', content: JSON.stringify(reply) }, done: true }));
    });
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return { url: `http://127.0.0.1:${server.address().port}`, close: () => new Promise((r) => server.close(r)) };
}

const ISO = 'ISO 19650 (UK) file naming — AEC(UK) protocol';
const NCS = 'NCS-compatible Sheet Identification (U.S. National CAD Standard — UDS Module 1)';

// The standard note's badge for `name`: its word and its colours.
async function badgeOf(app, name) {
  await app.choose('#rs-select', name);
  await app.waitFor((n) => document.getElementById('rs-name').value === n && document.querySelector('#rs-kind-note .rs-badge'),
    { args: [name], what: `the note of ${name}` });
  return app.exec(() => {
    const badge = document.querySelector('#rs-kind-note .rs-badge');
    const s = getComputedStyle(badge);
    return { word: badge.textContent, colours: `${s.color} on ${s.backgroundColor}, border ${s.borderTopColor}` };
  });
}

async function withApp(open, folders, body) {
  const app = await open();
  try {
    await app.closeWelcome();
    await body(app);
  } finally {
    await app.close();
    for (const f of folders) rmSync(f, { recursive: true, force: true });
  }
}

export default [{
  name: 'the rail’s Standard box takes a pointer’s click: the click lands on its select, and another standard is chosen',
  async run(open) {
    const app = await open();
    try {
      await app.closeWelcome();
      const { names, first } = await app.exec(() => {
        const select = document.getElementById('rail-standard');
        return { names: [...select.options].map((o) => o.value), first: select.value };
      });
      assert.ok(names.length > 1, 'standards to choose from');
      // What a pointer meets in the middle of the box, drawn as the chosen name, is the select.
      assert.equal(await app.exec(() => {
        const r = document.getElementById('rail-standard-name').getBoundingClientRect();
        return document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2)?.id;
      }), 'rail-standard');
      // A real click at the box's middle (refused by either engine while something lies over it).
      await app.click('#rail-standard');
      await app.waitFor(() => document.activeElement?.id === 'rail-standard', { what: 'the select to take the click' });
      const other = names.find((n) => n !== first);
      await app.choose('#rail-standard', other);
      await app.waitFor((o) => document.getElementById('rail-standard-name').textContent === o, { args: [other], what: 'the other standard chosen' });
    } finally {
      await app.close();
    }
  },
}, {
  name: '960×720, light and dark: a scan with unsaved edits names the unsaved draft in the rail and the results head',
  async run(open) {
    const root = writeOffice(freshFolder('dv-flow-audit-draft-'));
    const app = await open();
    try {
      await app.closeWelcome();
      await at960(app);
      await app.queueDialogAnswers([root]);
      await app.click('#rc-folder');
      await app.waitFor(() => !document.getElementById('results-head').hidden, { timeout: 60000, what: 'the scan' });
      const saved = await app.exec(() => document.getElementById('rail-standard').value);
      await app.expectText('#rail-standard-name', saved);
      await app.click('#rc-standard-edit');
      await app.waitFor(() => !document.getElementById('config-overlay').hidden, { what: 'the setup' });
      if (!(await app.exec(() => document.getElementById('rs-details').open))) await app.click('#rs-details summary');
      await app.type('#rs-name', 'Office draft');
      await app.waitFor(() => document.getElementById('rail-standard-name').textContent === 'Unsaved draft of “Office draft”', { what: 'the rail naming the draft' });
      await app.click('#scan');
      await app.waitFor(() => document.getElementById('audit-subtitle').textContent.endsWith(' · unsaved draft of “Office draft”'), { timeout: 60000, what: 'the results head naming the draft' });
      await inEachTheme(app, async (theme) => {
        await assertNothingCut(app, '.rail', 'the rail');
        await app.screenshot(`audit-draft-960-${theme}`);
      });
    } finally {
      await app.close();
      rmSync(root, { recursive: true, force: true });
    }
  },
}, {
  name: 'after its own undo the list and counts are the disk’s again, or the list says it is out of date when the page cannot know',
  run: (open) => {
    const files = ['a/Fine One.dwg', 'a/Fine Two.dwg', 'a/___.dwg', 'ok-1.dwg'];
    // What happens to the disk around the apply and the undo; whether the page can still say
    // where every row stands after the undo.
    const cases = [
      { name: 'every rename undone', known: true },
      // A row the apply refused: the name that stopped it may be free once the undo ran.
      { name: 'a refused row', known: false, beforeApply: (root) => writeFileSync(path.join(root, 'a/fine-two.dwg'), 'arrived later') },
      // The undo cannot give one file its name back.
      { name: 'an undo that skips a file', known: false, beforeUndo: (root) => writeFileSync(path.join(root, 'a/Fine One.dwg'), 'made meanwhile') },
    ];
    const roots = cases.map(() => fixture(files));
    return withApp(open, roots, async (app) => {
      for (const [i, c] of cases.entries()) {
        const root = roots[i];
        // Each folder in turn, chosen in the rail: the list on screen is the last one's.
        await app.queueDialogAnswers([root]);
        await app.click('#rc-folder');
        await app.waitFor((n) => document.getElementById('audit-subtitle').textContent.startsWith(`${n} · `),
          { args: [path.basename(root)], timeout: 60000, what: `the scan of ${c.name}` });
        const counted = ['2 to fix', '1 need review', '1 compliant'];
        await expectCounts(app, counted, `the counts (${c.name})`);
        const names = await namesShown(app);
        c.beforeApply?.(root);
        await applyAll(app);
        c.beforeUndo?.(root);
        await undoFromAudit(app);
        await app.expect(() => !document.getElementById('audit-stale').hidden, !c.known, { what: `the list marked out of date or not (${c.name})` });
        if (c.known) {
          await expectCounts(app, counted, `the counts after the undo (${c.name})`);
          await expectNamesShown(app, names, `the names after the undo (${c.name})`);
          await app.expectText('#result-msg', '↩ Undid 2 renames.', { what: `the undo's line (${c.name})` });
        } else {
          await app.expectText('#audit-stale .stale-text', 'These results are out of date — files in this folder were renamed or moved since the scan.');
          await app.click('#audit-stale-rescan');
          await app.waitFor(() => document.getElementById('app-status').textContent.startsWith('Scanned '), { timeout: 60000, what: 'the rescan' });
          await app.expect(() => document.getElementById('audit-stale').hidden, true, { what: `the out-of-date strip gone (${c.name})` });
        }
        // Either way the counts on screen are the core's for the folder as it is now.
        const core = await scanFromShell(app, root);
        // A fix whose new name a file there keeps is one the apply would refuse: held back.
        const held = core.proposals.filter((p) => p.status === 'fix' && (p.held || p.taken_by)).length;
        const fix = core.proposals.filter((p) => p.status === 'fix').length - held;
        const review = core.proposals.filter((p) => p.status === 'review').length;
        const want = [fix && `${fix} to fix`, held && `${held} held back`, review && `${review} need review`, core.compliant && `${core.compliant} compliant`].filter(Boolean);
        await expectCounts(app, want, `the core's counts (${c.name})`);
      }
    });
  },
}, {
  name: 'the results head names the folder its list belongs to; a folder chosen in the rail from another view marks the list as another folder’s until it is scanned',
  run: (open) => {
    const first = fixture(['Plan One.dwg', 'ok-1.dwg']);
    const second = fixture(['Plan Two.dwg', 'Plan Three.dwg']);
    return withApp(open, [first, second], async (app) => {
      await scan(app, first);
      await app.expectText('#audit-subtitle', new RegExp(`^${path.basename(first)} · 2 files · `));
      assert.equal(await app.exec(() => document.getElementById('audit-stale').hidden), true);
      await applyAll(app);
      // Another view, and another folder chosen in the rail.
      await app.click('#tab-history');
      await app.queueDialogAnswers([second]);
      await app.click('#rc-folder');
      await app.waitFor((f) => document.getElementById('rail-folder-text').textContent === f, { args: [second], what: 'the rail showing the new folder' });
      await app.click('#tab-audit');
      await app.waitFor(() => !document.getElementById('audit-stale').hidden, { what: 'the list marked as another folder’s' });
      await app.expectText('#audit-stale .stale-text', `These results are for “${path.basename(first)}”, not the folder now chosen, “${path.basename(second)}”.`);
      await app.expectText('#audit-stale-rescan', 'Scan the new folder');
      await app.expectText('#audit-subtitle', new RegExp(`^${path.basename(first)} · `));
      await app.click('#audit-stale-rescan');
      await app.waitFor((f) => document.getElementById('audit-subtitle').textContent.startsWith(`${f} · 2 files · `),
        { args: [path.basename(second)], timeout: 60000, what: 'the new folder scanned' });
      assert.equal(await app.exec(() => document.getElementById('audit-stale').hidden), true);
      await expectCounts(app, ['2 to fix']);
    });
  },
}, {
  name: '2,500 files: scan with progress and counts, apply every fix, undo restores the folder exactly',
  run: (open) => {
    const files = [];
    for (let i = 0; i < 2100; i += 1) files.push(`part${i % 5}/Plan ${i}.dwg`);
    for (let i = 0; i < 350; i += 1) files.push(`part${i % 5}/ok-${i}.dwg`);
    for (let i = 0; i < 50; i += 1) files.push(`part${i % 5}/${'_'.repeat(1 + Math.floor(i / 5))}.dwg`);
    const root = fixture(files);
    const before = listTree(root);
    return withApp(open, [root], async (app) => {
      // Counts are grouped with a comma every three digits in every engine and locale, as the
      // core writes them.
      const [n2100, n2500, n2000, n2150, n2450] = ['2,100', '2,500', '2,000', '2,150', '2,450'];
      // The page says it is scanning before it asks; the progress comes as events at the
      // bridge's door the page listens at, and may come after the answer (each has a channel
      // of its own), so what the page painted in between proves nothing: the events it was
      // sent do.
      await app.exec(async () => {
        window.__statuses = [];
        new MutationObserver(() => window.__statuses.push(document.getElementById('app-status').textContent))
          .observe(document.getElementById('app-status'), { childList: true, characterData: true, subtree: true });
        window.__progress = [];
        await window.__DRAVOLINT__.listen('scan:progress', (event) => {
          const p = event.payload;
          window.__progress.push(`${p.phase} ${p.done}/${p.total}`);
        });
      });
      await scan(app, root);
      assert.ok((await app.exec(() => window.__statuses)).includes('Scanning…'));
      // The last event a scan sends is every file checked.
      await app.waitFor(() => window.__progress.includes('checking 2500/2500'), { what: 'the last progress event' });
      const progress = await app.exec(() => window.__progress);
      assert.ok(progress.includes('discovering 2000/0'), progress.join(' | '));
      const checked = progress.filter((p) => p.startsWith('checking ')).map((p) => Number(p.split(' ')[1].split('/')[0]));
      assert.ok(checked.some((n) => n > 0 && n < 2500), progress.join(' | '));
      assert.deepEqual(checked, [...checked].sort((a, b) => a - b), `the checks climb: ${progress.join(' | ')}`);
      await expectCounts(app, [`${n2100} to fix`, '50 need review', '350 compliant']);
      await app.expectText('#app-status', `Scanned ${n2500} files · 350 already compliant.`);
      await app.expectText('.cap-note', new RegExp(`^Showing the first ${n2000} of ${n2150} items\\.`));
      await app.expectText('#apply', `Apply ${n2100} fixes`, { what: 'rows past the cap are selected too' });

      await applyAll(app);
      await app.expectText('#applied-msg', `${n2100} files renamed to match the standard.`);
      const after = listTree(root);
      assert.equal(after.filter((f) => /^part\d\/plan-\d+\.dwg$/.test(f)).length, 2100);
      assert.equal(after.length, 2500);
      await expectCounts(app, ['50 need review', `${n2450} compliant`], 'the renamed files count as compliant');

      await undoFromAudit(app);
      assert.deepEqual(listTree(root), before);
      await app.expectText('#result', `↩ Undid ${n2100} renames.`);
      await expectCounts(app, [`${n2100} to fix`, '50 need review', '350 compliant'], 'the restored rows are back');
    });
  },
}, {
  name: 'a folder of CAD files: counts as the core gives them, hostile and non-UTF-8 names, apply all, undo back to the same bytes',
  run: (open) => {
    const names = [];
    for (let i = 0; i < 24; i += 1) names.push(`Sheets/Level ${i} Plan.dwg`);
    for (let i = 0; i < 8; i += 1) names.push(`xrefs/base-${i}.dwg`);
    names.push('<img src=x onerror=window.__p=1>.dwg', 'quo"te\nline.dwg', 'Café Façade.DWG', 'Sheets/___.dwg');
    const root = fixture(names);
    // A name that is not UTF-8 is shown for review and never renamed.
    writeFileSync(Buffer.concat([Buffer.from(`${root}/Sheets/bad-`), Buffer.from([0xff, 0xfe]), Buffer.from('.dwg')]), 'x');
    const before = snapshot(root);
    return withApp(open, [root], async (app) => {
      await scan(app, root);
      await app.screenshot('audit-scanned');
      const core = await scanFromShell(app, root);
      const fix = core.proposals.filter((p) => p.status === 'fix').length;
      const review = core.proposals.filter((p) => p.status === 'review').length;
      await expectCounts(app, [`${fix} to fix`, `${review} need review`, `${core.compliant} compliant`]);
      await app.expectText('#app-status', `Scanned ${core.total} files · ${core.compliant} already compliant.`);

      const shown = await namesShown(app);
      assert.ok(shown.includes('<img src=x onerror=window.__p=1>.dwg'));
      assert.ok(shown.includes('quo"te\nline.dwg'));
      assert.deepEqual(await app.exec(() => [typeof window.__p, document.querySelectorAll('#list img').length]), ['undefined', 0]);

      await applyAll(app);
      await app.screenshot('audit-applied');
      const renamed = readdirSync(path.join(root, 'Sheets')).filter((n) => /^level-\d+-plan\.dwg$/.test(n));
      assert.equal(renamed.length, 24);
      assert.ok(readdirSync(root).includes('img-src-x-onerror-window-p-1.dwg'));
      await app.expectText('#applied-msg', `${fix} files renamed to match the standard.`);

      await undoFromAudit(app);
      await app.screenshot('audit-undone');
      assert.deepEqual(snapshot(root), before);
      assert.equal(await app.exec(() => typeof window.__p), 'undefined');
    });
  },
}, {
  name: 'a file that takes a target after the scan is skipped, flagged and kept; a vanished file is flagged missing',
  run: (open) => {
    const root = fixture(['a/Taken.dwg', 'a/Gone.dwg', 'a/Fine One.dwg', 'b/Fine Two.dwg']);
    return withApp(open, [root], async (app) => {
      await scan(app, root);
      writeFileSync(path.join(root, 'a/taken.dwg'), 'arrived later');
      unlinkSync(path.join(root, 'a/Gone.dwg'));
      await applyAll(app);
      const rows = await app.exec(() => [...document.querySelectorAll('#list .row')].map((r) => [r.dataset.path, r.querySelector('.badge')?.textContent,
        r.querySelector('.reason')?.textContent, r.querySelector('.row-check').disabled]));
      assert.deepEqual(rows.map(([p, b, , d]) => [path.relative(root, p), b, d]).sort(), [
        ['a/Gone.dwg', 'missing', true],
        ['a/Taken.dwg', 'name taken', true],
      ]);
      assert.equal(rows.find(([p]) => p.endsWith('Taken.dwg'))[2],
        'Skipped — name taken: “taken.dwg” already exists here. Edit the name to choose another.');
      await app.expectText('#applied-msg', '2 files renamed to match the standard.');
      assert.deepEqual(listTree(root), ['a/Taken.dwg', 'a/fine-one.dwg', 'a/taken.dwg', 'b/fine-two.dwg']);
      assert.equal(readFileSync(path.join(root, 'a/taken.dwg'), 'utf8'), 'arrived later', 'nothing was replaced');
    });
  },
}, {
  name: 'a drawing open in CAD is one skipped file with one reason in the counts, its row, the outcome, History, the undo preview and the report',
  run: (open) => {
    const root = fixture(['Plan A.dwg', 'Plan B.dwg']);
    const report = path.join(freshFolder('dv-flow-audit-report-'), 'report.html');
    return withApp(open, [root, path.dirname(report)], async (app) => {
      await scan(app, root);
      // CAD opens Plan B after the scan: its lock stands beside it when the apply comes.
      writeFileSync(path.join(root, 'Plan B.dwl'), 'lock');
      await applyAll(app);
      const held = 'in use: open in CAD, “Plan B.dwl” is beside it; if nobody has it open, delete that file and try again';
      await expectCounts(app, ['1 skipped', '1 compliant']);
      await app.expect(() => [...document.querySelectorAll('#list .row')].map((r) => [r.querySelector('.badge')?.textContent, r.querySelector('.reason')?.textContent]),
        [['in use', `Skipped — ${held}.`]], { what: 'the skipped row' });
      await app.expectText('#applied-sub', 'Recorded in the change log — individually reversible. 1 skipped — see the flagged row below.');
      assert.deepEqual(await app.exec(() => [...document.querySelectorAll('#applied-files li')].map((li) => li.textContent)), [`Plan B.dwg — ${held}`]);

      // History heads the batch as the report does, and counts the file by the same reason.
      await app.click('#tab-history');
      await app.waitFor(() => document.querySelectorAll('#hist-list > .hist-row').length === 1, { what: 'the batch listed' });
      await app.expect(() => [...document.querySelectorAll('#hist-list > .hist-row .hist-badge')].map((b) => b.textContent), ['Rename', 'Partially applied'],
        { what: 'the batch’s badges' });
      await app.expectText('#hist-list > .hist-row .hist-count', '1 renamed · 1 skipped: 1 in use');
      // CAD opens the renamed drawing too: the undo preview names the same reason.
      writeFileSync(path.join(root, 'plan-a.dwl'), 'lock');
      await app.click('#hist-list > .hist-row .hist-undo');
      await app.expect(() => [...document.querySelectorAll('.hist-preview-row')].map((e) => e.textContent),
        ['plan-a.dwg → Plan A.dwg — in use: open in CAD or another program'], { what: 'the undo preview' });
      await app.click('.hist-undo-cancel');

      assert.equal(await app.invoke('export_compliance_report', { path: report, firm: '', project: '', standard: '' }), 2);
      const html = readFileSync(report, 'utf8');
      assert.ok(html.includes('<span class="pill pill-partial">Partially applied</span>'), 'the report heads the batch as History does');
      assert.ok(html.includes('<span class="op op-failed">Skipped: in use</span>'), 'and names the reason as History does');
      assert.deepEqual(listTree(root), ['Plan B.dwg', 'Plan B.dwl', 'plan-a.dwg', 'plan-a.dwl']);
    });
  },
}, {
  name: 'an apply that partly fails in a read-only folder: renamed rows leave, each refused row is flagged in plain words, Apply offers what is left; an undo in History marks the list out of date',
  run: (open) => {
    const root = fixture(['open/Plan A.dwg', 'open/Plan B.dwg', 'open/Plan E.dwg', 'locked (2)/Plan C.dwg', 'locked (2)/Plan D.dwg', 'ok-1.dwg']);
    let unlock = () => {};
    return withApp(open, [root], async (app) => {
      try {
        await scan(app, root);
        await expectCounts(app, ['5 to fix', '1 compliant']);
        // Plan E is left for later.
        await app.exec((p) => document.querySelector(`#list .row[data-path="${CSS.escape(p)}"] .row-check`).click(), path.join(root, 'open/Plan E.dwg'));
        await app.expectText('#apply', 'Apply 4 of 5');
        unlock = lockFolder(path.join(root, 'locked (2)'));
        await applyAll(app);
        const rows = await app.exec(() => [...document.querySelectorAll('#list .row')].map((r) => [r.dataset.path, r.querySelector('.badge')?.textContent ?? '',
          r.querySelector('.reason')?.textContent ?? '', r.querySelector('.row-check').disabled, r.querySelector('.row-check').checked]));
        assert.deepEqual(rows.map(([p, ...rest]) => [path.relative(root, p), ...rest]).sort(), [
          ['locked (2)/Plan C.dwg', 'read-only', 'Skipped — read-only: the folder can’t be written.', true, false],
          ['locked (2)/Plan D.dwg', 'read-only', 'Skipped — read-only: the folder can’t be written.', true, false],
          ['open/Plan E.dwg', '', 'will fix: Name format', false, false],
        ]);
        await expectCounts(app, ['1 to fix', '2 skipped', '3 compliant']);
        await app.expectText('#apply', 'Apply 0 of 1');
        assert.equal(await app.exec(() => document.getElementById('apply').disabled), true, 'nothing ticked is left to apply');
        await app.expectText('#applied-msg', '2 files renamed to match the standard.');
        await app.expectText('#applied-sub', 'Recorded in the change log — individually reversible. 2 skipped — see the flagged rows below.');
        assert.deepEqual(await app.exec(() => [...document.querySelectorAll('#applied-files li')].map((li) => li.textContent)),
          ['locked (2)/Plan C.dwg — read-only: the folder can’t be written', 'locked (2)/Plan D.dwg — read-only: the folder can’t be written']);
        assert.equal(await app.exec(() => document.getElementById('applied-bar').classList.contains('is-partial')), true, 'the warning look');
        assert.deepEqual(listTree(root), ['locked (2)/Plan C.dwg', 'locked (2)/Plan D.dwg', 'ok-1.dwg', 'open/Plan E.dwg', 'open/plan-a.dwg', 'open/plan-b.dwg']);
        await at960(app);
        await inEachTheme(app, async (theme) => {
          await assertNothingCut(app, '#results-bar', 'the partial apply');
          await app.screenshot(`audit-partial-apply-960-${theme}`);
        });

        // Pressing Apply again sends only Plan E.
        await app.click('#list .row:not(.is-blocked) .row-check');
        await app.expectText('#apply', 'Apply 1 fix');
        await applyAll(app);
        assert.deepEqual(listTree(root), ['locked (2)/Plan C.dwg', 'locked (2)/Plan D.dwg', 'ok-1.dwg', 'open/plan-a.dwg', 'open/plan-b.dwg', 'open/plan-e.dwg']);
        await app.expectText('#applied-msg', '1 file renamed to match the standard.');
        assert.equal(await app.exec(() => document.getElementById('applied-bar').classList.contains('is-partial')), false, 'the done look');
        assert.equal(await app.exec(() => document.getElementById('audit-stale').hidden), true, 'its own apply leaves the list current');

        // The first batch undone in History: the list no longer says where the files are.
        await app.click('#tab-history');
        await app.waitFor(() => document.querySelectorAll('#hist-list > .hist-row .hist-undo').length === 2, { what: 'two batches listed' });
        await app.click('#hist-list > .hist-row[data-batch-id="1"] .hist-undo');
        await app.waitFor(() => document.querySelector('.hist-preview .hist-undo-commit'), { what: 'the undo preview' });
        await app.click('.hist-undo-commit');
        await app.waitFor(() => document.getElementById('hist-undo-msg').textContent.startsWith('↩'), { what: 'the undo' });
        await app.click('#tab-audit');
        await app.waitFor(() => !document.getElementById('audit-stale').hidden, { what: 'the out-of-date strip' });
        await app.expectText('#audit-stale .stale-text', 'These results are out of date — files in this folder were renamed or moved since the scan.');
        unlock();
        unlock = () => {};
        await app.click('#audit-stale-rescan');
        await app.waitFor(() => document.getElementById('app-status').textContent.startsWith('Scanned '), { timeout: 60000, what: 'the rescan' });
        assert.equal(await app.exec(() => document.getElementById('audit-stale').hidden), true);
        await expectCounts(app, ['4 to fix', '2 compliant']);
      } finally {
        unlock();
      }
    });
  },
}, {
  name: 'files the apply would refuse are marked by the scan, unticked with their reason: a drawing open in CAD (its lock in capitals) and a read-only folder; the confirmation counts and checks only the files it tries',
  run: (open) => {
    const root = fixture(['open/Plan B.dwg', 'issued/Plan C.dwg']);
    // Sheet A references "Grid (1).dxf", which is open in CAD: its rename would break that
    // reference, but it will not be tried.
    writeReferencedCopies(root, 1);
    writeFileSync(path.join(root, 'Xrefs', 'GRID (1).DWL'), 'lock');
    let unlock = () => {};
    return withApp(open, [root], async (app) => {
      try {
        unlock = lockFolder(path.join(root, 'issued'));
        await scan(app, root);
        await expectCounts(app, ['3 to fix', '2 held back']);
        const held = await app.exec(() => [...document.querySelectorAll('#list .row.is-blocked')].map((r) => [r.dataset.path,
          r.querySelector('.reason')?.textContent ?? '', r.querySelector('.row-check').disabled, r.querySelector('.row-check').checked]));
        assert.deepEqual(held.map(([p, ...rest]) => [path.relative(root, p), ...rest.slice(1)]).sort(),
          [['Xrefs/Grid (1).dxf', true, false], ['issued/Plan C.dwg', true, false]]);
        const reasons = Object.fromEntries(held.map(([p, reason]) => [path.relative(root, p), reason]));
        assert.match(reasons['Xrefs/Grid (1).dxf'], /open in CAD, “GRID \(1\)\.DWL” is beside it/);
        // Nothing was tried yet: the row says what the apply will do.
        assert.equal(reasons['issued/Plan C.dwg'], 'Will skip — read-only: the folder can’t be written.');
        assert.match(reasons['Xrefs/Grid (1).dxf'], /^Will skip — in use: /);
        await app.expectText('#apply', 'Apply 3 fixes');

        await app.click('#apply');
        await app.waitFor(() => { const b = document.getElementById('confirm-yes'); return b && !b.disabled && b.offsetParent !== null; },
          { timeout: 60000, what: 'the confirmation, with nothing to acknowledge' });
        await app.expectText('#confirm-msg .confirm-head', 'Rename 3 selected files to match the standard?');
        assert.equal(await app.exec(() => document.getElementById('confirm-ack').hidden), true, 'no reference of a file left as it is');
        await app.click('#confirm-yes');
        await app.waitFor(() => document.getElementById('app-status').textContent === 'Done.', { timeout: 60000, what: 'the apply' });
        await app.expectText('#applied-msg', '3 files renamed to match the standard.');
        assert.equal(await app.exec(() => document.getElementById('applied-bar').classList.contains('is-partial')), false, 'nothing refused');
        assert.deepEqual(listTree(root), ['Drawings/sheet-a.dxf', 'Xrefs/GRID (1).DWL', 'Xrefs/Grid (1).dxf', 'Xrefs/grid.dxf', 'issued/Plan C.dwg', 'open/plan-b.dwg']);
      } finally {
        unlock();
      }
    });
  },
}, {
  name: 'files held back before the confirm are counted apart from a file the apply skipped, which the list, the outcome and History count alike',
  run: (open) => {
    const root = fixture(['open/Plan A.dwg', 'issued/Plan B.dwg', 'Plan C.dwg', 'Plan D.dwg']);
    writeFileSync(path.join(root, 'open', 'Plan A.dwl'), 'lock');
    let unlock = () => {};
    return withApp(open, [root], async (app) => {
      try {
        unlock = lockFolder(path.join(root, 'issued'));
        await scan(app, root);
        await expectCounts(app, ['2 to fix', '2 held back']);
        // Plan C goes after the confirm: the apply skips it.
        unlinkSync(path.join(root, 'Plan C.dwg'));
        await applyAll(app);
        await expectCounts(app, ['2 held back', '1 skipped', '1 compliant']);
        await app.expectText('#applied-sub', 'Recorded in the change log — individually reversible. 1 skipped — see the flagged row below.');
        await showHistoryOf(app, 1);
        await app.expectText('#hist-list > .hist-row .hist-count', '1 renamed · 1 skipped: 1 missing');
      } finally {
        unlock();
      }
    });
  },
}, {
  name: 'the confirmation names each file under its folder, two of one name apart, and its “…and N more” opens on the rest; the undo preview names them so too',
  run: (open) => {
    const root = fixture(['Drawings/Elevations.dwg', 'Drawings/Old/Elevations.dwg', 'Site Plan.dwg',
      'Drawings/Sheet A.dwg', 'Drawings/Sheet B.dwg', 'Drawings/Sheet C.dwg', 'Drawings/Sheet D.dwg', 'Drawings/Sheet E.dwg']);
    return withApp(open, [root], async (app) => {
      await scan(app, root);
      await expectCounts(app, ['8 to fix']);
      await app.click('#apply');
      await app.waitFor(() => { const b = document.getElementById('confirm-yes'); return b && !b.disabled && b.offsetParent !== null; },
        { timeout: 60000, what: 'the confirmation' });
      const lines = () => app.exec(() => [...document.querySelectorAll('#confirm .confirm-files > li')]
        .map((li) => li.querySelector('summary')?.textContent ?? li.textContent));
      const listed = await lines();
      assert.equal(listed.length, 6, listed.join(' | '));
      assert.equal(listed[5], '…and 3 more');
      // The rest opens on every file left, each under its folder too.
      await app.click('#confirm .confirm-all > summary');
      await app.waitFor(() => document.querySelectorAll('#confirm .confirm-rest > li').length === 3, { what: 'the rest listed' });
      const rest = await app.exec(() => [...document.querySelectorAll('#confirm .confirm-rest > li')].map((li) => li.textContent));
      assert.deepEqual([...listed.slice(0, 5), ...rest].sort(), [
        'Drawings/Elevations.dwg → elevations.dwg',
        'Drawings/Old/Elevations.dwg → elevations.dwg',
        'Drawings/Sheet A.dwg → sheet-a.dwg',
        'Drawings/Sheet B.dwg → sheet-b.dwg',
        'Drawings/Sheet C.dwg → sheet-c.dwg',
        'Drawings/Sheet D.dwg → sheet-d.dwg',
        'Drawings/Sheet E.dwg → sheet-e.dwg',
        'Site Plan.dwg → site-plan.dwg',
      ]);
      await app.click('#confirm-yes');
      await app.waitFor(() => document.getElementById('app-status').textContent === 'Done.', { timeout: 60000, what: 'the apply' });

      // History's undo preview names each file where it is now, under the batch's folder.
      await showHistoryOf(app, 1);
      await app.click('#hist-list > .hist-row .hist-undo');
      await app.waitFor(() => document.querySelector('.hist-preview .hist-undo-commit'), { what: 'the undo preview' });
      assert.deepEqual((await app.exec(() => [...document.querySelectorAll('.hist-preview-row')].map((e) => e.textContent))).sort(), [
        'Drawings/Old/elevations.dwg → Elevations.dwg',
        'Drawings/elevations.dwg → Elevations.dwg',
        'Drawings/sheet-a.dwg → Sheet A.dwg',
        'Drawings/sheet-b.dwg → Sheet B.dwg',
        'Drawings/sheet-c.dwg → Sheet C.dwg',
        'Drawings/sheet-d.dwg → Sheet D.dwg',
        'Drawings/sheet-e.dwg → Sheet E.dwg',
        'site-plan.dwg → Site Plan.dwg',
      ]);
    });
  },
}, {
  name: 'two drawings proposed one name wait unticked, each saying which other wants it; the user ticks the one that gets it, and a name an existing file keeps is taken',
  run: (open) => {
    // "Site Plan.dwg" (an old copy) and "Site_Plan.dwg" both become "site-plan.dwg"; the copy
    // in Old is another folder's. "Grid.dwg" would become "grid.dwg", which a compliant file
    // already is.
    const root = fixture(['Drawings/Site Plan.dwg', 'Drawings/Site_Plan.dwg', 'Drawings/Old/Site Plan.dwg', 'Drawings/Roof Plan.dwg',
      'Drawings/Grid.dwg', 'Drawings/grid.dwg']);
    return withApp(open, [root], async (app) => {
      const copy = path.join(root, 'Drawings/Site Plan.dwg');
      const other = path.join(root, 'Drawings/Site_Plan.dwg');
      const rowOf = (p) => `#list .row[data-path="${p}"]`;
      // Each row of the two: its badge, its tick, whether the tick can be changed, its line.
      const pair = () => app.exec((paths) => paths.map((p) => {
        const row = document.querySelector(`#list .row[data-path="${p}"]`);
        const box = row.querySelector('.row-check');
        return [[...row.querySelectorAll('.badge')].map((b) => b.textContent).join(' '), box.checked, box.disabled,
          [...row.querySelectorAll('.reason')].map((r) => r.textContent).pop()];
      }), [copy, other]);
      await scan(app, root);
      await expectCounts(app, ['4 to fix', '1 held back', '1 compliant']);
      await app.waitFor((p) => document.querySelector(`#list .row[data-path="${p}"] .badge`), { args: [copy], what: 'the row of the old copy' });
      assert.deepEqual(await pair(), [
        ['wanted twice', false, false, 'wanted twice: “Site_Plan.dwg” is proposed “site-plan.dwg” too; tick the one file that should have it'],
        ['wanted twice', false, false, 'wanted twice: “Site Plan.dwg” is proposed “site-plan.dwg” too; tick the one file that should have it'],
      ]);
      assert.match(await app.exec((p) => document.querySelector(`#list .row[data-path="${p}"] .reason`).textContent, path.join(root, 'Drawings/Grid.dwg')),
        /name taken: “grid\.dwg” already exists here/);
      await app.expectText('#apply', 'Apply 2 of 4');

      // The user gives the name to the other drawing: the old copy waits while it is ticked.
      await app.click(`${rowOf(other)} .row-check`);
      await app.expect((p) => document.querySelector(`#list .row[data-path="${p}"] .row-check`).disabled, true,
        { args: [copy], what: 'the old copy waiting' });
      assert.deepEqual(await pair(), [
        ['wanted twice', false, true, 'wanted twice: “site-plan.dwg” goes to “Site_Plan.dwg”, ticked; untick that file to give the name to this one'],
        ['wanted twice', true, false, 'wanted twice: “Site Plan.dwg” is proposed “site-plan.dwg” too; tick the one file that should have it'],
      ]);
      await app.expectText('#apply', 'Apply 3 fixes');

      await app.click('#apply');
      await app.waitFor(() => { const b = document.getElementById('confirm-yes'); return b && !b.disabled && b.offsetParent !== null; },
        { timeout: 60000, what: 'the confirmation' });
      await app.expectText('#confirm-msg .confirm-head', 'Rename 3 selected files to match the standard?');
      await app.click('#confirm-yes');
      await app.waitFor(() => document.getElementById('app-status').textContent === 'Done.', { timeout: 60000, what: 'the apply' });
      await app.expectText('#applied-msg', '3 files renamed to match the standard.');
      assert.equal(await app.exec(() => document.getElementById('applied-bar').classList.contains('is-partial')), false, 'nothing refused');
      assert.deepEqual(listTree(root), ['Drawings/Grid.dwg', 'Drawings/Old/site-plan.dwg', 'Drawings/Site Plan.dwg', 'Drawings/grid.dwg',
        'Drawings/roof-plan.dwg', 'Drawings/site-plan.dwg']);
      assert.equal(readFileSync(path.join(root, 'Drawings/site-plan.dwg'), 'utf8'), 'contents of Drawings/Site_Plan.dwg', 'the chosen drawing has the name');
      // The copy left behind now meets the name as taken.
      await app.expect((p) => document.querySelector(`#list .row[data-path="${p}"] .badge`)?.textContent, 'name taken',
        { args: [copy], what: 'the old copy flagged' });
      // It was never sent: held back, as a file the scan found held is, not skipped.
      await app.expect((p) => [...document.querySelectorAll(`#list .row[data-path="${p}"] .reason`)].map((r) => r.textContent).pop(),
        'Will skip — name taken: “site-plan.dwg” already exists here. Edit the name to choose another.', { args: [copy], what: 'the old copy’s line' });
      await app.expect(() => /skipped/.test(document.getElementById('counts').textContent), false, { what: 'no file counted as skipped' });
    });
  },
}, {
  name: '960×720, light and dark: refused rows — a drawing open in CAD, a read-only folder — and the outcome read at 4.5:1, every text of the view',
  run: (open) => {
    const root = fixture(['cad/Plan One.dwg', 'cad/Plan Two.dwg', 'shut/Sheet A.dwg', 'Site Plan.dwg']);
    let unlock = () => {};
    return withApp(open, [root], async (app) => {
      try {
        await at960(app);
        await scan(app, root);
        await expectCounts(app, ['4 to fix']);
        // After the scan: CAD opens one drawing (its lock beside it) and a folder turns read-only.
        writeFileSync(path.join(root, 'cad/Plan One.dwl'), 'lock');
        unlock = lockFolder(path.join(root, 'shut'));
        await applyAll(app);
        await app.expect(() => [...document.querySelectorAll('#list .row.is-blocked')].map((r) => [r.querySelector('.badge').textContent, r.querySelector('.reason').textContent]).sort(), [
          ['in use', 'Skipped — in use: open in CAD, “Plan One.dwl” is beside it; if nobody has it open, delete that file and try again.'],
          ['read-only', 'Skipped — read-only: the folder can’t be written.'],
        ], { what: 'the two refused rows' });
        await inEachTheme(app, async (theme) => {
          await assertEveryTextReadable(app, '#view-audit', `the refused rows and the outcome, ${theme}`);
          await app.screenshot(`audit-refused-rows-960-${theme}`);
        });
      } finally {
        unlock();
      }
    });
  },
}, {
  name: 'an apply that renames nothing takes the failure look: one headline, the refused files listed by their place in the folder',
  run: (open) => {
    const names = Array.from({ length: 7 }, (_, i) => `shut/Sheet ${i}.dwg`);
    const root = fixture(names);
    let unlock = () => {};
    return withApp(open, [root], async (app) => {
      try {
        await scan(app, root);
        unlock = lockFolder(path.join(root, 'shut'));
        await applyAll(app);
        assert.equal(await app.exec(() => document.getElementById('applied-bar').hidden), true);
        assert.equal(await app.exec(() => document.getElementById('result').classList.contains('is-error')), true, 'the failure look');
        await app.expectText('#result-msg', 'No files renamed.');
        await app.expectText('#app-status', 'No files renamed.');
        await app.expectText('#result-sub', '7 skipped — see the flagged rows below.');
        // The list's own lines: each file, or the line the rest open under.
        const listed = await app.exec(() => [...document.querySelectorAll('#result-files > li')].map((li) => li.querySelector('summary')?.textContent ?? li.textContent));
        assert.equal(listed.length, 6, listed.join(' | '));
        for (const line of listed.slice(0, 5)) assert.match(line, /^shut\/Sheet \d\.dwg — read-only: the folder can’t be written$/);
        assert.equal(listed[5], '…and 2 more');
        const rest = await app.exec(() => [...document.querySelectorAll('#result-files .refused-rest > li')].map((li) => li.textContent));
        assert.equal(rest.length, 2);
        for (const line of rest) assert.match(line, /^shut\/Sheet \d\.dwg — read-only: the folder can’t be written$/);
        await expectCounts(app, ['7 skipped']);
        assert.equal(await app.exec(() => document.getElementById('actions').hidden), true, 'nothing left to apply');
        assert.deepEqual(listTree(root), names.slice().sort());
      } finally {
        unlock();
      }
    });
  },
}, {
  name: 'the drawer: a clash and an unusable name are refused, a manual name is saved and applied',
  run: (open) => {
    const root = fixture(['d/Alpha.dwg', 'd/Beta.dwg', 'd/___.dwg']);
    return withApp(open, [root], async (app) => {
      await scan(app, root);
      await app.exec(() => document.querySelector('#list .row-review .row-action[data-action="edit"]').click());
      await app.waitFor(() => !document.getElementById('edit-overlay').hidden, { what: 'the drawer' });
      for (const [name, expected] of [
        ['ALPHA.dwg', '⚠ Another file in this folder is already being renamed to that — pick a different name.'],
        ['x/y.dwg', '⚠ Can’t use that name — nothing was renamed: a name can’t hold “/”, which separates folders.'],
        ['CON.dwg', '⚠ Can’t use that name — nothing was renamed: “CON” is a device name on Windows, which can’t open such a file.'],
        ['A:1?.dwg', '⚠ Can’t use that name — nothing was renamed: Windows can’t open a name with “:” in it.'],
        ['Not Lower.dwg', 'Doesn’t match the standard yet — you can still apply it (your call).'],
        ['gamma.dwg', '✓ Matches the standard.'],
      ]) {
        await app.type('#edit-input', name);
        // Each name is judged by the core: wait for its verdict.
        await app.expectText('#edit-status', expected, { timeout: 10000, what: `the drawer's verdict on ${name}` });
      }
      await app.screenshot('audit-drawer');
      await app.click('#edit-save');
      await app.waitFor(() => document.getElementById('edit-overlay').hidden, { what: 'the drawer to close' });
      await applyAll(app);
      assert.deepEqual(listTree(root), ['d/alpha.dwg', 'd/beta.dwg', 'd/gamma.dwg']);
    });
  },
}, {
  name: 'CSV export writes the core format, every proposal, with folders that agree with the list',
  run: (open) => {
    const base = freshFolder('dv-flow-csv-');
    const root = path.join(base, 'job');
    for (const rel of ['job/Top File.dwg', 'job/sub/Inner File.dwg', 'job/sub/___.dwg', 'jobs-archive/x.dwg']) {
      mkdirSync(path.dirname(path.join(base, rel)), { recursive: true });
      writeFileSync(path.join(base, rel), rel);
    }
    const csvPath = path.join(base, 'audit.csv');
    return withApp(open, [base], async (app) => {
      await scan(app, root);
      await app.click('#group-folder');
      assert.equal(await app.exec(() => document.getElementById('group-folder').checked), true);
      assert.deepEqual(await app.exec(() => [...document.querySelectorAll('#list .group-label')].map((e) => e.textContent)), ['(root)', 'sub']);
      await app.queueDialogAnswers([csvPath]);
      await app.click('#export-csv');
      await app.waitFor(() => document.getElementById('app-status').textContent.startsWith('✓ Exported'), { what: 'the export' });
      await app.expectText('#app-status', `✓ Exported 3 rows to ${csvPath}`);
      const lines = readFileSync(csvPath, 'utf8').split('\r\n');
      assert.equal(lines[0], 'Status,Folder,Current name,Proposed name,Reason,Full path');
      assert.equal(lines[lines.length - 1], '', 'every line ends in CR LF');
      assert.deepEqual(lines.slice(1, -1).sort(), [
        `Fix,.,Top File.dwg,top-file.dwg,fixed: Name format,${root}/Top File.dwg`,
        `Fix,sub,Inner File.dwg,inner-file.dwg,fixed: Name format,${root}/sub/Inner File.dwg`,
        `Review,sub,___.dwg,,name has no usable characters,${root}/sub/___.dwg`,
      ].sort());
    });
  },
}, {
  name: 'hostile file names show literally through the real core and run nothing',
  run: (open) => {
    const names = ['<img src=x onerror=window.__p=1>.dwg', 'quo"te\nline.dwg'];
    const root = fixture(names);
    return withApp(open, [root], async (app) => {
      await scan(app, root);
      await expectNamesShown(app, names);
      assert.deepEqual(await app.exec(() => [typeof window.__p, document.querySelectorAll('#list img').length]), ['undefined', 0]);
      await applyAll(app);
      assert.deepEqual(listTree(root), ['img-src-x-onerror-window-p-1.dwg', 'quo-te-line.dwg']);
      assert.equal(await app.exec(() => typeof window.__p), 'undefined');
    });
  },
}, {
  name: '960×720, light and dark, an office folder: the list, the rail and Settings cut nothing short',
  run: (open) => {
    const root = writeOffice(freshFolder('dv-flow-office-'));
    return withApp(open, [root], async (app) => {
      await at960(app);
      await scan(app, root);
      // The button that started the scan is gone with the empty face: the focus goes to the list.
      assert.equal(await app.exec(() => document.activeElement?.matches('#list .row')), true, 'the focus on the list after the scan');
      await inEachTheme(app, async (theme) => {
        await assertNothingCut(app, '#list .row', 'list rows');
        await assertNothingCut(app, '.rail', 'rail');
        await assertNothingCut(app, '#results-head', 'results header');
        await assertNoSidewaysScroll(app);
        await app.screenshot(`audit-960-${theme}`);
        // The confirmation: a one-line question over its detail in plain text.
        await app.click('#apply');
        await app.waitFor(() => !document.getElementById('confirm-yes').disabled || !document.getElementById('confirm-ack').hidden,
          { timeout: 60000, what: 'the reference check' });
        await assertHeadlineOverPlainDetail(app, '#confirm-msg .confirm-head', '#confirm-msg .confirm-detail', 'the confirmation');
        await assertNothingCut(app, '#confirm', 'the confirmation');
        await app.screenshot(`audit-confirm-960-${theme}`);
        await app.click('#confirm-no');
        await app.waitFor(() => document.getElementById('confirm').hidden, { what: 'the confirmation to close' });
        await app.click('#settings-open');
        for (const pane of ['general', 'ai', 'privacy']) {
          await app.click(`#stab-${pane}`);
          await app.waitFor((p) => !document.getElementById(`pane-${p}`).hidden, { args: [pane], what: `the ${pane} pane` });
          await assertNothingCut(app, '#settings-overlay', `Settings, ${pane}`);
          await app.screenshot(`settings-${pane}-960-${theme}`);
        }
        await app.click('#settings-close');
        await app.waitFor(() => document.getElementById('settings-overlay').hidden, { what: 'Settings to close' });

        await app.exec(() => document.querySelector('#list .row-fix [data-action="edit"]').click());
        await app.waitFor(() => !document.getElementById('edit-overlay').hidden, { what: 'the edit drawer' });
        await assertNothingCut(app, '#edit-overlay', 'edit drawer');
        await app.screenshot(`edit-drawer-960-${theme}`);
        await app.click('#edit-cancel');
        await app.waitFor(() => document.getElementById('edit-overlay').hidden, { what: 'the drawer to close' });

        await app.click('#help-toggle');
        await app.click('#help-shortcuts');
        await app.waitFor(() => !document.getElementById('shortcuts-overlay').hidden, { what: 'the shortcuts sheet' });
        await assertNothingCut(app, '#shortcuts-overlay', 'keyboard shortcuts');
        await app.screenshot(`shortcuts-960-${theme}`);
        await app.click('#shortcuts-close');
        await app.waitFor(() => document.getElementById('shortcuts-overlay').hidden, { what: 'the sheet to close' });

        await app.click('#rc-standard-edit');
        await app.waitFor(() => !document.getElementById('config-step-2').hidden && document.querySelector('#standard-editor .rs-field'),
          { what: 'the standard editor' });
        await assertNothingCut(app, '#config-overlay', 'standard editor');
        await assertNoSidewaysScroll(app);
        await app.screenshot(`standard-editor-960-${theme}`);
        await app.click('#config-close');
        await app.waitFor(() => document.getElementById('config-overlay').hidden, { what: 'the set-up to close' });
      });
      // A standard of ordered parts guesses reorders: their choice and the AI name fill join the
      // toolbar, which may take a second line, but the list keeps the room, and a guessed row's
      // names are not squeezed by its tag.
      // Chosen through the page: what is measured here is the layout, and WebKitGTK's driver
      // cannot click an option of a select that wraps its text onto three lines.
      await app.exec((name) => {
        const select = document.getElementById('rail-standard');
        select.value = name;
        select.dispatchEvent(new Event('change', { bubbles: true }));
      }, 'Project-Discipline-Sheet-Rev (custom example)');
      await app.waitFor(() => !document.getElementById('include-guessed-wrap').hidden, { timeout: 60000, what: 'the guessed reorders' });
      await app.screenshot('audit-960-guessed');
      assert.ok(await app.exec(() => document.getElementById('list').clientHeight >= 360), 'the list keeps its room');
      assert.ok(await app.exec(() => {
        const mid = (id) => { const r = document.getElementById(id).getBoundingClientRect(); return (r.top + r.bottom) / 2; };
        return Math.abs(mid('counts') - mid('actions')) < 12;
      }), 'the counts and Apply on one line');
      await assertNoSidewaysScroll(app);
      await assertNothingCut(app, '#results-head', 'results header with the guessed-reorders choice');
      await assertNothingCut(app, '#results-toolbar', 'toolbar with the guessed-reorders choice');
      // A name breaks where its parts meet, never inside a part: each line of a name ends at a
      // separator or at the end of the name.
      const breaks = await app.exec(() => [...document.querySelectorAll('#list .name-old, #list .name-new')].flatMap((n) => {
        const range = document.createRange();
        const lines = [];
        const walker = document.createTreeWalker(n, NodeFilter.SHOW_TEXT);
        let last = null;
        for (let t = walker.nextNode(); t; t = walker.nextNode()) {
          for (let i = 0; i < t.length; i += 1) {
            range.setStart(t, i); range.setEnd(t, i + 1);
            const top = Math.round(range.getBoundingClientRect().top);
            if (last && top > last.top + 2) lines.push(`${n.textContent}: “${last.ch}|${t.data[i]}”`);
            last = { top, ch: t.data[i] };
          }
        }
        return lines.filter((l) => !/[-_ .]\|/.test(l) && !/\|[-_ .(]/.test(l));
      }));
      assert.deepEqual(breaks, [], 'names broken inside a part');
    });
  },
}, {
  name: '960×720, light and dark: the standard editor’s badges, cautions and AI drafting panels read at 4.5:1, "Preset" and "Template" differ, and each memo draft shows its name over its fields',
  run: (open) => withApp(open, [], async (app) => {
    const mock = await mockOllama({
      rulesets: [
        { name: 'HSE drawing numbers', separator: '-', fields: [{ name: 'Project', kind: { type: 'text' } }, { name: 'Originator', kind: { type: 'text' } }, { name: 'Number', kind: { type: 'sequence', digits: 4 } }] },
        { name: 'Site photos', separator: '_', fields: [{ name: 'Site', kind: { type: 'text' } }, { name: 'Photo', kind: { type: 'sequence', digits: 3 } }] },
        { separator: '_', fields: [] },
      ],
      notes: ['Assumed dashes between the codes.'],
    });
    try {
      await at960(app);
      await app.invoke('set_ai_config', { provider: 'ollama', model: null, ollamaUrl: mock.url });
      await app.click('#rc-standard-edit');
      await app.waitFor(() => !document.getElementById('config-step-2').hidden && document.querySelector('#standard-editor .rs-field'),
        { what: 'the standard editor' });
      if (!(await app.exec(() => document.getElementById('rs-details').open))) await app.click('#rs-details > summary');

      // A memo drafted once: two standards, a note and the draft the core refused.
      await app.click('#rs-new');
      await app.click('#sf-tab-memo');
      await app.type('#sf-memo-input', 'Drawings are PROJECT-ORIGINATOR-NUMBER; photos SITE_DATE.');
      await app.click('#sf-memo-draft');
      await app.waitFor(() => document.getElementById('sf-memo-msg').textContent.startsWith('Drafted'), { timeout: 60000, what: 'the memo drafts' });
      assert.equal(await app.exec(() => document.querySelectorAll('#sf-memo-notes li.is-problem').length), 1, 'the refused draft among the notes');
      // Each draft's name stands on a line of its own, its fields under it: they never run together.
      assert.deepEqual(await app.exec(() => [...document.querySelectorAll('#sf-memo-list .sf-memo-row')].map((row) => {
        const name = row.querySelector('.sf-memo-name').getBoundingClientRect();
        const fields = row.querySelector('.sf-memo-summary').getBoundingClientRect();
        const load = row.querySelector('button').getBoundingClientRect();
        return { under: fields.top >= name.bottom - 1, besideLoad: load.left >= Math.max(name.right, fields.right) };
      })), [{ under: true, besideLoad: true }, { under: true, besideLoad: true }]);

      await inEachTheme(app, async (theme) => {
        // The standard note's two badges: each reads, and the two look different.
        const preset = await badgeOf(app, ISO);
        assert.equal(preset.word, 'Preset');
        await assertEachReadable(app, [['#rs-kind-note .rs-badge', `the "Preset" badge, ${theme}`]]);
        const template = await badgeOf(app, NCS);
        assert.equal(template.word, 'Template');
        await assertEachReadable(app, [['#rs-kind-note .rs-badge', `the "Template" badge, ${theme}`]]);
        assert.notEqual(template.colours, preset.colours, `"Preset" and "Template" look alike, ${theme}`);

        // An unnamed field, a problem found at Save and the unsaved mark, in their caution amber.
        await app.click('#rs-add-field');
        await app.choose('#fields > .rs-field:last-child .rs-ftype', 'literal');
        await app.click('#rs-save');
        await app.waitFor(() => document.querySelector('#fields .rs-problem'), { what: 'the problems found at Save' });
        await assertEachReadable(app, [
          ['#fields > .rs-field:last-child .rs-unnamed', `the unnamed-field caution, ${theme}`],
          ['#fields .rs-problem', `a problem found at Save, ${theme}`],
          ['#rs-dirty', `"● Unsaved changes", ${theme}`],
        ]);
        await app.exec(() => document.querySelector('#fields .rs-problem').scrollIntoView({ block: 'center' }));
        await app.screenshot(`editor-cautions-960-${theme}`);
        await app.click('#rs-revert');
        await app.waitFor(() => !document.getElementById('app-dialog-overlay').hidden, { what: 'the question before reverting' });
        await app.click('#app-dialog-ok');
        await app.waitFor(() => document.getElementById('rs-dirty').hidden, { what: 'the edits reverted' });

        // The drafting panels on their blue tint; the memo's notes in amber, its drafts listed.
        await app.click('#rs-new');
        await app.click('#sf-tab-memo');
        await app.waitFor(() => !document.getElementById('sf-panel-memo').hidden, { what: 'the memo panel' });
        await assertNothingCut(app, '#sf-panel-memo', `the memo panel, ${theme}`);
        await assertEachReadable(app, [
          ['#sf-panel-memo .sf-note', `the memo panel's note on its tint, ${theme}`],
          ['#sf-memo-msg', `the memo panel's message on its tint, ${theme}`],
          ['#sf-memo-notes li:not(.is-problem)', `a memo note, ${theme}`],
          ['#sf-memo-notes li.is-problem', `a memo draft that could not be used, ${theme}`],
          ['#sf-memo-list .sf-memo-name', `a drafted standard's name, ${theme}`],
          ['#sf-memo-list .sf-memo-summary', `a drafted standard's fields, ${theme}`],
        ]);
        await app.exec(() => document.getElementById('sf-memo-results').scrollIntoView({ block: 'center' }));
        await app.screenshot(`editor-memo-960-${theme}`);
        await app.click('#sf-tab-ai');
        await app.click('#sf-ai-draft');
        await app.expectText('#sf-ai-msg', 'Describe the naming standard you want first.');
        await assertEachReadable(app, [
          ['#sf-panel-ai .sf-note', `the Plain English panel's note on its tint, ${theme}`],
          ['#sf-panel-ai .rs-hint', `the Plain English panel's hint on its tint, ${theme}`],
          ['#sf-ai-msg', `the Plain English panel's error on its tint, ${theme}`],
        ]);
        await app.screenshot(`editor-ai-960-${theme}`);
      });
    } finally {
      await mock.close();
    }
  }),
}, {
  name: 'by keyboard: a second Enter 250 ms after “Rename now” acts on nothing; the focus is on the outcome, Undo the next Tab stop',
  run: (open) => {
    const root = fixture(['Site Plan.dwg', 'Ground Floor.dwg', 'First Floor.dwg']);
    return withApp(open, [root], async (app) => {
      await scan(app, root);
      await app.click('#apply');
      await app.waitFor(() => document.activeElement?.id === 'confirm-yes' && !document.activeElement.disabled,
        { timeout: 60000, what: '“Rename now” with the focus' });
      // A user's two quick presses: the second comes 250 ms after the first, or as soon as
      // the apply is done when it takes longer, which is when it could reach a button.
      const first = Date.now();
      await app.press('Enter');
      await app.waitFor(() => document.getElementById('app-status').textContent === 'Done.', { timeout: 60000, what: 'the apply' });
      const left = 250 - (Date.now() - first);
      if (left > 0) await new Promise((resolve) => setTimeout(resolve, left));
      await app.press('Enter');
      const after = await app.exec(() => ({
        focus: document.activeElement?.id,
        status: document.getElementById('app-status').textContent,
        bar: !document.getElementById('applied-bar').hidden,
      }));
      assert.deepEqual(after, { focus: 'applied-msg', status: 'Done.', bar: true }, 'the second Enter undid nothing');
      assert.deepEqual(listTree(root), ['first-floor.dwg', 'ground-floor.dwg', 'site-plan.dwg']);
      const batches = await app.invoke('list_batches', {});
      assert.equal(batches[0].status, 'applied');

      // Undo is the next stop. It undoes nothing yet: History shows what it would move back;
      // its commit undoes, the focus goes to the outcome, and Enter again does nothing.
      await app.press('Tab');
      assert.equal(await app.exec(() => document.activeElement?.id), 'applied-undo');
      await app.press('Enter');
      await app.waitFor(() => { const b = document.querySelector('#view-history .hist-undo-commit'); return b && !b.disabled && b.offsetParent !== null; },
        { timeout: 60000, what: 'History’s undo preview of the batch' });
      await app.expectText('#view-history .hist-preview-head', 'Undo this batch? 3 files will be restored to their original names.');
      assert.deepEqual(listTree(root), ['first-floor.dwg', 'ground-floor.dwg', 'site-plan.dwg'], 'the preview undid nothing');
      await app.click('#view-history .hist-undo-commit');
      await app.waitFor(() => document.activeElement?.id === 'hist-undo-text', { timeout: 60000, what: 'the undo’s outcome with the focus' });
      await app.press('Enter');
      assert.deepEqual(listTree(root), ['First Floor.dwg', 'Ground Floor.dwg', 'Site Plan.dwg']);
      assert.equal((await app.invoke('list_batches', {}))[0].status, 'rolledback');
    });
  },
}, {
  name: 'by keyboard: ticking the XREF acknowledgement keeps the focus on the box; Space, Space renames nothing, “Rename now” is the next Tab stop',
  run: (open) => {
    const root = freshFolder('dv-flow-audit-ack-');
    writeReferencedCopies(root, 1);
    const before = listTree(root);
    return withApp(open, [root], async (app) => {
      await scan(app, root);
      await app.click('#apply');
      await app.waitFor(() => document.activeElement?.id === 'confirm-ack-box', { timeout: 60000, what: 'the acknowledgement with the focus' });
      await app.press(' ');
      await app.waitFor(() => document.getElementById('confirm-ack-box').checked, { what: 'the box ticked' });
      assert.equal(await app.exec(() => document.activeElement?.id), 'confirm-ack-box', 'the focus stays on the box');
      assert.equal(await app.exec(() => document.getElementById('confirm-yes').disabled), false);
      await app.press(' ');
      await app.waitFor(() => !document.getElementById('confirm-ack-box').checked, { what: 'the box unticked' });
      assert.equal(await app.exec(() => document.getElementById('confirm-yes').disabled), true);
      assert.deepEqual(listTree(root), before, 'nothing renamed');
      await app.press(' ');
      await app.press('Tab');
      assert.equal(await app.exec(() => document.activeElement?.id), 'confirm-yes', '“Rename now” is the next stop');
    });
  },
}, {
  name: 'a rename of a drawing a link leads to is held back before the confirm for the link it would break, and never sent',
  run: (open) => {
    const root = fixture(['Site Plan.dwg', 'ok-1.dwg']);
    symlinkSync('Site Plan.dwg', path.join(root, 'ok-9.dwg'));
    const before = listTree(root);
    return withApp(open, [root], async (app) => {
      await scan(app, root);
      const drawing = path.join(root, 'Site Plan.dwg');
      // The apply would refuse it (the link would lead nowhere): unticked, out of the count,
      // with the reason on its row.
      await app.waitFor((p) => /breaks a link/.test(document.querySelector(`#list .row[data-path="${p}"] .reason`)?.textContent ?? ''),
        { args: [drawing], what: 'the drawing held back for its link' });
      assert.equal(await app.exec((p) => document.querySelector(`#list .row[data-path="${p}"] .row-check`).checked, drawing), false);
      await app.expectText('#apply', 'Apply 0 fixes');
      assert.deepEqual(listTree(root), before, 'nothing renamed');
    });
  },
}, {
  name: 'a folder chosen with a trailing slash and picked again without it from another view is the same folder: the list is still its own',
  run: (open) => {
    const root = fixture(['Site Plan.dwg', 'ok-1.dwg']);
    return withApp(open, [root], async (app) => {
      await scan(app, `${root}/`);
      assert.equal(await app.exec(() => document.getElementById('audit-stale').hidden), true);
      // The same folder, picked in the rail while History shows (which runs nothing).
      await app.click('#tab-history');
      await app.queueDialogAnswers([`${root}//`]);
      await app.click('#rc-folder');
      await app.waitFor((f) => document.getElementById('rail-folder-text').textContent === f, { args: [`${root}//`], what: 'the folder picked again' });
      await app.click('#tab-audit');
      await app.waitFor(() => !document.getElementById('results-head').hidden, { what: 'the list shown again' });
      assert.equal(await app.exec(() => document.getElementById('audit-stale').hidden), true, 'no “results are for another folder”');
      await expectNamesShown(app, ['Site Plan.dwg']);
    });
  },
}, {
  name: 'the card that says every name matches goes out of date after an undo in History, and is another folder’s once the rail names another; its strip scans again',
  run: (open) => {
    const first = fixture(['Plan One.dwg', 'Plan Two.dwg', 'ok-1.dwg']);
    const second = fixture(['Plan Three.dwg']);
    return withApp(open, [first, second], async (app) => {
      await scan(app, first);
      await applyAll(app);
      await app.click('#rescan');
      await app.expectText('#audit-empty-title', 'All 3 files match the standard', { timeout: 60000 });
      await app.expect(() => document.getElementById('audit-stale').hidden, true, { what: 'a card that tells the truth, unmarked' });
      // The batch undone in History: the names are the old ones again.
      await app.click('#tab-history');
      await app.waitFor(() => document.querySelector('#hist-list > .hist-row .hist-undo'), { timeout: 60000, what: 'the batch in History' });
      await app.click('#hist-list > .hist-row .hist-undo');
      await app.waitFor(() => document.querySelector('.hist-preview .hist-undo-commit'), { what: 'the undo preview' });
      await app.click('.hist-undo-commit');
      await app.waitFor(() => document.getElementById('hist-undo-msg').textContent.startsWith('↩'), { timeout: 60000, what: 'the undo' });
      assert.deepEqual(listTree(first), ['Plan One.dwg', 'Plan Two.dwg', 'ok-1.dwg']);
      await app.click('#tab-audit');
      await app.expect(() => {
        const strip = document.getElementById('audit-stale');
        return [document.getElementById('audit-empty-title').textContent, Boolean(strip.closest('#audit-empty')), strip.offsetParent !== null];
      }, ['All 3 files match the standard', true, true], { what: 'the card marked out of date' });
      await app.expectText('#audit-stale .stale-text', 'These results are out of date — files in this folder were renamed or moved since the scan.');
      await app.expectText('#audit-stale-rescan', 'Rescan');
      await at960(app);
      await inEachTheme(app, async (theme) => {
        await assertNothingCut(app, '#audit-empty', 'the card marked out of date');
        await assertEachReadable(app, [['#audit-stale .stale-text', `the strip on the card, ${theme}`]]);
        await app.screenshot(`audit-all-match-out-of-date-960-${theme}`);
      });
      await app.click('#audit-stale-rescan');
      await expectNamesShown(app, ['Plan One.dwg', 'Plan Two.dwg'], 'the folder scanned again');
      await app.expect(() => document.getElementById('audit-stale').hidden, true, { what: 'the strip gone with the new scan' });

      // Every name matching again, then another folder chosen in the rail from History.
      await applyAll(app);
      await app.click('#rescan');
      await app.expectText('#audit-empty-title', 'All 3 files match the standard', { timeout: 60000 });
      await app.click('#tab-history');
      await app.queueDialogAnswers([second]);
      await app.click('#rc-folder');
      await app.waitFor((f) => document.getElementById('rail-folder-text').textContent === f, { args: [second], what: 'the rail showing the new folder' });
      await app.click('#tab-audit');
      await app.expect(() => !document.getElementById('audit-stale').hidden && document.getElementById('audit-stale').offsetParent !== null, true,
        { what: 'the card marked as another folder’s' });
      await app.expectText('#audit-stale .stale-text', `These results are for “${path.basename(first)}”, not the folder now chosen, “${path.basename(second)}”.`);
      await app.expectText('#audit-stale-rescan', 'Scan the new folder');
      await app.click('#audit-stale-rescan');
      await app.waitFor((f) => document.getElementById('audit-subtitle').textContent.startsWith(`${f} · 1 file · `),
        { args: [path.basename(second)], timeout: 60000, what: 'the new folder scanned' });
      await expectNamesShown(app, ['Plan Three.dwg']);
    });
  },
}, {
  name: 'a scan that fails keeps the answer on screen until one succeeds and says a missing folder is not found; a path typed and left with Escape is never the folder',
  run: (open) => {
    const first = fixture(['Plan One.dwg', 'ok-1.dwg']);
    const gone = fixture(['Plan Two.dwg']);
    rmSync(gone, { recursive: true, force: true });
    return withApp(open, [first], async (app) => {
      await scan(app, first);
      await expectNamesShown(app, ['Plan One.dwg']);
      // A path typed in the setup and left with Escape.
      await app.click('#rc-standard-edit');
      await app.waitFor(() => !document.getElementById('config-overlay').hidden, { what: 'the setup' });
      await app.click('#config-back');
      await app.type('#path', gone);
      await app.press('Escape');
      await app.waitFor(() => document.getElementById('config-overlay').hidden, { what: 'the setup closed' });
      await app.expect(() => document.getElementById('rail-folder-text').textContent, first, { what: 'the rail keeping the folder in use' });
      await app.expect(() => document.getElementById('audit-stale').hidden, true, { what: 'the list still its folder’s' });
      await app.click('#rc-standard-edit');
      await app.click('#config-back');
      await app.expect(() => document.getElementById('path').value, first, { what: 'the setup’s box holding the folder in use' });
      await app.press('Escape');
      await app.waitFor(() => document.getElementById('config-overlay').hidden, { what: 'the setup closed again' });

      // A folder gone since it was chosen: the list stays, the failure and whose list it is are said over it.
      await app.queueDialogAnswers([gone]);
      await app.click('#rc-folder');
      await app.expectText('#audit-scan-failed', `Couldn’t scan “${path.basename(gone)}”: Folder not found: ${gone}`, { timeout: 60000 });
      await app.expectText('#app-status', 'Couldn’t scan that folder.');
      await app.expect(() => [document.getElementById('audit-results').hidden, document.getElementById('results-head').hidden], [false, false],
        { what: 'the list on screen' });
      await expectNamesShown(app, ['Plan One.dwg'], 'the earlier list kept');
      await expectCounts(app, ['1 to fix', '1 compliant'], 'the earlier counts kept');
      await app.expectText('#audit-stale .stale-text', `These results are for “${path.basename(first)}”, not the folder now chosen, “${path.basename(gone)}”.`);
      await app.expectText('#audit-subtitle', new RegExp(`^${path.basename(first)} · `));
      await at960(app);
      await inEachTheme(app, async (theme) => {
        await assertNothingCut(app, '#results-bar', 'the failure and the strip over the kept list');
        await assertEachReadable(app, [['#audit-scan-failed', `the failure, ${theme}`], ['#audit-stale .stale-text', `the strip, ${theme}`]]);
        await app.screenshot(`audit-failed-scan-kept-list-960-${theme}`);
      });
      // The folder chosen again: its scan succeeds, and nothing of the failure is left.
      await app.queueDialogAnswers([first]);
      await app.click('#rc-folder');
      await app.expectText('#app-status', 'Scanned 2 files · 1 already compliant.', { timeout: 60000 });
      await app.expect(() => ['audit-scan-failed', 'audit-stale'].map((id) => document.getElementById(id).hidden), [true, true],
        { what: 'no failure and no strip' });
    });
  },
}, {
  name: 'files the ignore rules leave out are counted: the results head and the status say how many, and a folder of nothing else says why it has no files to audit',
  run: (open) => {
    const root = fixture(['Site Plan.dwg', 'ok-1.dwg', 'Site Plan.bak', 'sub/Thumbs.db', 'sub/Plan B.dwl', 'sub/Plan C.dwg']);
    const leftOnly = fixture(['Old.bak', 'Thumbs.db']);
    return withApp(open, [root, leftOnly], async (app) => {
      await scan(app, root);
      await app.expectText('#app-status', 'Scanned 3 files · 1 already compliant. · 3 files left out by the ignore rules');
      await app.expectText('#audit-subtitle', new RegExp(`^${path.basename(root)} · 3 files · 3 ignored · `));
      // The next folder, chosen in the rail, is scanned at once.
      await app.queueDialogAnswers([leftOnly]);
      await app.click('#rc-folder');
      await app.expectText('#app-status', 'No files found in that folder. · 2 files left out by the ignore rules', { timeout: 60000 });
      await app.expectText('#audit-empty-sub',
        'Every file here (2) is left out by the ignore rules: backups, thumbnails, CAD lock and autosave files. Choose another folder, or change the standard’s ignore list.');
    });
  },
}, {
  name: 'a link to a project folder is no file to rename: the scan names it as a linked folder it did not enter, on the list and on the all-match card, and choosing it audits it',
  run: (open) => {
    const elsewhere = fixture(['Riverside/Plan One.dwg', 'Riverside/Plan Two.dwg', 'Riverside/ok-3.dwg']);
    const root = fixture(['Site Plan.dwg', 'ok-1.dwg']);
    const matching = fixture(['ok-2.dwg']);
    const project = path.join(elsewhere, 'Riverside');
    symlinkSync(project, path.join(root, '2401 Riverside'));
    symlinkSync(project, path.join(matching, 'Mill Lane'));
    const behind = snapshot(project);
    return withApp(open, [root, matching, elsewhere], async (app) => {
      await scan(app, root);
      await expectNamesShown(app, ['Site Plan.dwg']);
      await expectCounts(app, ['1 to fix', '1 compliant']);
      await app.expectText('#app-status', 'Scanned 2 files · 1 already compliant. · 1 linked folder not entered');
      await app.expectText('#audit-links-text',
        '1 link to a folder was not entered — links are never followed, so the drawings behind it were not audited. Choose one to audit it:');
      await app.expect(() => [...document.querySelectorAll('#audit-links-list button')].map((b) => [b.textContent, b.getAttribute('aria-label')]),
        [['2401 Riverside', 'Audit 2401 Riverside']]);
      // The apply renames the drawing; the link and what lies behind it are left alone.
      await applyAll(app);
      await app.expectText('#applied-msg', '1 file renamed to match the standard.');
      assert.ok(lstatSync(path.join(root, '2401 Riverside')).isSymbolicLink());
      assert.deepEqual(snapshot(project), behind);

      // A folder whose every file matches names its linked folder on its card.
      await app.queueDialogAnswers([matching]);
      await app.click('#rc-folder');
      await app.expectText('#audit-empty-title', 'All 1 file match the standard', { timeout: 60000 });
      await app.expect(() => {
        const note = document.getElementById('audit-links');
        return [Boolean(note.closest('#audit-empty')), note.offsetParent !== null];
      }, [true, true], { what: 'the linked folder named on the card' });
      await at960(app);
      await inEachTheme(app, async (theme) => {
        await assertNothingCut(app, '#audit-empty', 'the card naming its linked folder');
        await assertEachReadable(app, [['#audit-links-text', `the linked folders' line, ${theme}`], ['#audit-links-list button', `the linked folder's button, ${theme}`]]);
        await app.screenshot(`audit-linked-folder-card-960-${theme}`);
      });
      // Choosing it audits it.
      await app.clickText('#audit-links-list button', 'Mill Lane');
      await app.waitFor((f) => document.getElementById('rail-folder-text').textContent === f,
        { args: [path.join(matching, 'Mill Lane')], what: 'the linked folder chosen' });
      await app.expectText('#app-status', 'Scanned 3 files · 1 already compliant.', { timeout: 60000 });
      await expectNamesShown(app, ['Plan One.dwg', 'Plan Two.dwg']);
      await app.expect(() => document.getElementById('audit-links').hidden, true, { what: 'no linked folder in the linked one' });
    });
  },
}];
