import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  fileExt, relFolder, diffNames, isUnusableName, unusableNameWhy, applyOutcome, refusalFlag, refusedLines, relName, touchesFolder, applyLabel, auditRows, DIFF_LIMIT, hiddenSelectionNote,
  isGuessedReorder, markHeld, auditCounts, COUNT_WORDS, markTakenNames, markClashes, ignoredNote, allIgnoredWhy,
  targetTakenInFolder, forgetTargets,
} from '../../ui/src/views/audit/logic.js';
import { impactOutcome, GENERIC_CAUTION } from '../../ui/src/core/xref_impact.js';
import { heldOpenWhy, proposalReason } from '../../ui/src/kit/refusal_words.js';

const show = (d) => d && { old: d.old.map((r) => (r.changed ? `[${r.text}]` : r.text)).join(''),
  new: d.new.map((r) => (r.changed ? `[${r.text}]` : r.text)).join('') };

test('fileExt buckets names by their last extension', () => {
  const cases = [
    ['A-101.DWG', 'dwg'], ['A-101.dwg', 'dwg'], ['plan.v2.DXF', 'dxf'],
    ['.gitignore', ''], ['README', ''], ['ends.', ''], ['', ''],
  ];
  for (const [name, ext] of cases) assert.equal(fileExt(name), ext, name);
});

test('relFolder shows folders relative to the root, only at a "/"', () => {
  const cases = [
    ['/data/jobs/a/x.dwg', '/data/jobs', 'a'],
    ['/data/jobs/a/b/x.dwg', '/data/jobs', 'a/b'],
    ['/data/jobsite/a/x.dwg', '/data/jobs', '/data/jobsite/a'],
    ['/data/jobs/x.dwg', '/data/jobs/', '(root)'],
    // A backslash is a character of a name here, never a separator.
    ['/data/jobs/a\\x.dwg', '/data/jobs', '(root)'],
    ['/data/jobs/a\\b/x.dwg', '/data/jobs', 'a\\b'],
    ['/a/x.dwg', '/', 'a'],
    ['/x.dwg', '/', '(root)'],
    ['/data/jobs/a/x.dwg', '', '/data/jobs/a'],
    ['x.dwg', '/data', '(root)'],
  ];
  for (const [path, root, want] of cases) assert.equal(relFolder(path, root), want, `${path} in ${root}`);
});

test('diffNames marks what changed, with the tie going to the old name', () => {
  const cases = [
    ['plan (copy).dwg', 'plan.dwg', { old: 'plan[ (copy)].dwg', new: 'plan.dwg' }],
    ['ab', 'ba', { old: '[a]b', new: 'b[a]' }],
    ['a-101.dwg', 'A-101.dwg', { old: '[a]-101.dwg', new: '[A]-101.dwg' }],
    ['x.dwg', 'x_rev.dwg', { old: 'x.dwg', new: 'x[_rev].dwg' }],
    ['abc', 'abc', null],
    ['', 'abc', null],
    ['abc', '', null],
  ];
  for (const [a, b, want] of cases) assert.deepEqual(show(diffNames(a, b)), want, `${a} -> ${b}`);
});

test('diffNames keeps characters outside the BMP whole', () => {
  const d = diffNames('plan😀a.dwg', 'plan😁a.dwg');
  assert.deepEqual(show(d), { old: 'plan[😀]a.dwg', new: 'plan[😁]a.dwg' });
  for (const run of [...d.old, ...d.new]) {
    assert.ok(!/[\uD800-\uDBFF](?![\uDC00-\uDFFF])/.test(run.text), `lone high surrogate in ${run.text}`);
    assert.ok(!/(^|[^\uD800-\uDBFF])[\uDC00-\uDFFF]/.test(run.text), `lone low surrogate in ${run.text}`);
  }
});

test('diffNames shows names over the limit whole', () => {
  const long = 'a'.repeat(DIFF_LIMIT + 1);
  assert.equal(diffNames(long, 'b'), null);
  assert.notEqual(diffNames('a'.repeat(DIFF_LIMIT), 'b'), null);
});


test('names a rename would refuse are caught before Apply', () => {
  for (const bad of ['a/b.dwg', 'a\\b.dwg', '.', '..', 'a\tb.dwg', 'a\nb.dwg', 'x\u007f.dwg', '',
    'plan.', 'plan.dwg ', 'a?.dwg', 'a*.dwg', 'a"b.dwg', 'a<b.dwg', 'a>b.dwg', 'a|b.dwg', 'C:b.dwg',
    'con.dwg', 'COM1.dxf', 'lpt9']) {
    assert.ok(isUnusableName(bad), JSON.stringify(bad));
  }
  for (const good of ['A-101.dwg', '.hidden', 'a..b.dwg', 'plan (1).dwg', 'Ω.dwg', 'plan .dwg', 'COM0.dwg',
    'CONSOLE.dwg', 'COM10.dwg']) {
    assert.ok(!isUnusableName(good), good);
  }
});

test('an unusable name says why, naming what Windows or the disk would refuse', () => {
  const cases = [
    ['', 'a file needs a name'],
    ['..', '“..” names a folder, not a file'],
    ['x/y.dwg', 'a name can’t hold “/”, which separates folders'],
    ['x\\y.dwg', 'a name can’t hold “\\”, which separates folders'],
    ['a\tb.dwg', 'it holds a control character'],
    ['A:101.dwg', 'Windows can’t open a name with “:” in it'],
    ['plan?.dwg', 'Windows can’t open a name with “?” in it'],
    ['plan.', 'Windows can’t open a name that ends in a dot'],
    ['plan.dwg ', 'Windows can’t open a name that ends in a blank'],
    ['con.dwg', '“CON” is a device name on Windows, which can’t open such a file'],
    ['Com1.plan.dxf', '“COM1” is a device name on Windows, which can’t open such a file'],
    ['CONSOLE.dwg', ''],
  ];
  for (const [name, why] of cases) assert.equal(unusableNameWhy(name), why, JSON.stringify(name));
});

test('an apply’s rows are placed by the old path each refused item was sent with', () => {
  const sent = [
    { path: '/job/a/x.dwg', old_name: 'x.dwg', new_name: 'X.dwg' },
    { path: '/job/b/x.dwg', old_name: 'x.dwg', new_name: 'X-1.dwg' },
    { path: '/job/a/gone.dwg', old_name: 'gone.dwg', new_name: 'GONE.dwg' },
    { path: '/job/a/bad.dwg', old_name: 'bad.dwg', new_name: 'con.dwg' },
    { path: '/job/ro (2)/plan (1).dwg', old_name: 'plan (1).dwg', new_name: 'PLAN-1.dwg' },
    { path: '/job/c/busy.dwg', old_name: 'busy.dwg', new_name: 'BUSY.dwg' },
    { path: '/job/c/odd.dwg', old_name: 'odd.dwg', new_name: 'ODD.dwg' },
    { path: '/job/c/same.dwg', old_name: 'same.dwg', new_name: 'same.dwg' },
    { path: '/usb/c/plan.dwg', old_name: 'plan.dwg', new_name: 'PLAN.dwg' },
  ];
  const notDone = [
    { old_path: '/job/b/x.dwg', reason: 'name taken' },
    { old_path: '/job/a/gone.dwg', reason: 'missing' },
    { old_path: '/job/a/bad.dwg', reason: 'invalid name' },
    { old_path: '/job/ro (2)/plan (1).dwg', reason: 'read-only' },
    { old_path: '/job/c/busy.dwg', reason: 'in use' },
    { old_path: '/job/c/odd.dwg', reason: 'something new' },
    { old_path: '/job/c/same.dwg', reason: 'unchanged' },
    { old_path: '/usb/c/plan.dwg', reason: 'no safe rename' },
  ];
  const { flagged, done, placed } = applyOutcome(sent, { applied: 1, skipped: 8, notDone });
  assert.equal(placed, true);
  assert.deepEqual(Object.fromEntries([...flagged].map(([k, v]) => [k, [v.blocked, v.blockNote]])), {
    '/job/b/x.dwg': ['name taken', 'Skipped — name taken: “X-1.dwg” already exists here. Edit the name to choose another.'],
    '/job/a/gone.dwg': ['missing', 'Skipped — missing: the original file is no longer there.'],
    '/job/a/bad.dwg': ['invalid name', 'Skipped — invalid name: that name isn’t valid.'],
    '/job/ro (2)/plan (1).dwg': ['read-only', 'Skipped — read-only: the folder can’t be written.'],
    '/job/c/busy.dwg': ['in use', 'Skipped — in use: open in CAD or another program.'],
    '/job/c/odd.dwg': ['system error', 'Skipped — system error: the system refused to rename this file.'],
    '/usb/c/plan.dwg': ['no safe rename', 'Skipped — no safe rename: this disk can’t rename a file without the risk of replacing another of the same name.'],
  });
  assert.deepEqual(done.map((p) => p.path), ['/job/a/x.dwg', '/job/c/same.dwg'], 'renamed, or already so named');
});

test('an apply whose result cannot place its rows takes none for renamed', () => {
  const sent = [{ path: '/j/a.dwg', new_name: 'A.dwg' }, { path: '/j/b.dwg', new_name: 'B.dwg' }];
  const cases = [
    // [result, placed, done]
    [{ applied: 2, skipped: 0, notDone: null }, true, ['/j/a.dwg', '/j/b.dwg']],
    [{ applied: 2, skipped: 0, notDone: [] }, true, ['/j/a.dwg', '/j/b.dwg']],
    [{ applied: 1, skipped: 1, notDone: null }, false, []],
    [{ applied: 1, skipped: 1, notDone: [{ old_path: '/elsewhere/b.dwg', reason: 'missing' }] }, false, []],
    [{ applied: 2, skipped: 1, notDone: [{ old_path: '/j/b.dwg', reason: 'missing' }] }, false, []],
    [{ applied: 1, skipped: 1, notDone: [{ old_path: '/j/b.dwg', reason: 'read-only' }] }, true, ['/j/a.dwg']],
  ];
  for (const [result, placed, done] of cases) {
    const got = applyOutcome(sent, result);
    assert.equal(got.placed, placed, JSON.stringify(result));
    assert.deepEqual(got.done.map((p) => p.path), done, JSON.stringify(result));
  }
});

test('refused files are listed relative to the shared folder, five and a count', () => {
  const sent = Array.from({ length: 8 }, (_, i) => ({ path: i === 0 ? '/job/top.dwg' : `/job/sub dir/f${i}.dwg`, new_name: `F${i}.dwg` }));
  const flagged = new Map(sent.slice(0, 7).map((p) => [p.path, refusalFlag('read-only', p.new_name)]));
  flagged.set(sent[1].path, refusalFlag('name taken', 'F1.dwg'));
  flagged.set(sent[2].path, refusalFlag('in use', 'F2.dwg', 'f2.dwl'));
  const listed = refusedLines(sent, flagged, '/job/');
  assert.deepEqual({ lines: listed.lines, more: listed.more }, {
    lines: [
      'top.dwg — read-only: the folder can’t be written',
      'sub dir/f1.dwg — name taken: “F1.dwg” already exists here',
      'sub dir/f2.dwg — in use: open in CAD, “f2.dwl” is beside it; if nobody has it open, delete that file and try again',
      'sub dir/f3.dwg — read-only: the folder can’t be written',
      'sub dir/f4.dwg — read-only: the folder can’t be written',
    ],
    more: 2,
  });
  // Every refused file is named for the list that opens in full, the first five first.
  assert.deepEqual(listed.all.slice(0, 5), listed.lines);
  assert.deepEqual(listed.all.slice(5), ['sub dir/f5.dwg — read-only: the folder can’t be written', 'sub dir/f6.dwg — read-only: the folder can’t be written']);
  assert.equal(relName('/job/a\\b.dwg', '/job'), 'a\\b.dwg', 'a backslash is part of a name');
});

test('a batch touches the audited folder when one folder holds the other', () => {
  const cases = [
    ['/job', '/job', true],
    ['/job/sub', '/job', true],
    ['/job/', '/job/sub', true],
    ['/jobs', '/job', false],
    ['/job', '/jobs/a', false],
    ['/other', '/job', false],
    ['', '/job', true],
    ['/', '/job', true],
  ];
  for (const [batch, audited, want] of cases) assert.equal(touchesFolder(batch, audited), want, `${batch} | ${audited}`);
});

test('impactOutcome words the XREF sentence', () => {
  const host = (n) => ({ host_name: n });
  const warn = (t, hosts) => ({ target_name: t, hosts: hosts.map(host) });
  const five = impactOutcome({
    warnings: [warn('a.dwg', ['h1']), warn('b.dwg', ['h1', 'h2', 'h3', 'h4']), warn('c.dwg', ['h1', 'h2']),
      warn('d.dwg', ['h1']), warn('e.dwg', ['h1'])],
    hosts_scanned: 9, hosts_unreadable: 1, dwg_hosts_skipped: 2,
  });
  assert.equal(five.text, ' ⚠ This will break XREF references: a.dwg (referenced by 1 drawing: h1); '
    + 'b.dwg (referenced by 4 drawings: h1, h2, h3, …); c.dwg (referenced by 2 drawings: h1, h2) and 2 more. '
    + "You'll need to re-link these in your CAD app afterward (or Undo). (1 drawing couldn’t be read and wasn’t checked.)"
    + ' (2 DWG drawings weren’t scanned — turn on DWG checking in References to include them.)');
  assert.equal(five.breaking, true);
  assert.equal(five.count, 5);
  assert.equal(five.links, 9, 'a file four drawings reference breaks four references');
  assert.deepEqual(five.warnings, ['a.dwg', 'b.dwg', 'c.dwg', 'd.dwg', 'e.dwg']);

  const none = impactOutcome({ warnings: [], hosts_scanned: 1, hosts_unreadable: 2, dwg_hosts_skipped: 1 });
  assert.equal(none.text, ' Checked 1 drawing — none reference the selected files. (2 drawings couldn’t be read and weren’t checked.)'
    + ' (1 DWG drawing wasn’t scanned — turn on DWG checking in References to include it.)');
  assert.equal(none.breaking, false);

  assert.deepEqual(impactOutcome(null), { text: GENERIC_CAUTION, breaking: false, count: 0 });
  assert.equal(impactOutcome({ warnings: [], hosts_scanned: 0 }).text, GENERIC_CAUTION);
});

test('hiddenSelectionNote names the hidden ticked fixes by type, largest first', () => {
  const named = (names) => names.map((old_name) => ({ old_name }));
  assert.equal(hiddenSelectionNote([]), '');
  assert.equal(hiddenSelectionNote(named(['a.pdf'])), ' 1 of them is hidden by the filter: 1 .pdf.');
  assert.equal(hiddenSelectionNote(named(['a.docx', 'b.PDF', 'c.pdf', 'README'])),
    ' 4 of them are hidden by the filter: 2 .pdf, 1 .docx, 1 (no extension).');
  const many = named(['1.a', '2.a', '3.a', '4.b', '5.b', '6.c', '7.d', '8.e', '9.f']);
  assert.equal(hiddenSelectionNote(many, 3), ' 9 of them are hidden by the filter: 3 .a, 2 .b, 1 .c, 3 more.');
});

test('a proposal’s reason says what will be done, not what was done', () => {
  const cases = [
    ['fixed: Name format', 'will fix: Name format'],
    ['fixed: extension, Discipline case', 'will fix: extension, Discipline case'],
    ['normalized to the standard', 'normalized to the standard'],
    ['Manual rename', 'Manual rename'],
    ['', ''],
    [undefined, ''],
  ];
  for (const [reason, shown] of cases) assert.equal(proposalReason(reason), shown, String(reason));
});

test('a reorder is a guess; other fixes, reviews and names given by hand are not', () => {
  const cases = [
    [{ status: 'fix', reason: 'fixed: reordered to match the standard' }, true],
    [{ status: 'fix', reason: 'fixed: reordered to match the standard, Rev: upper case' }, true],
    [{ status: 'fix', reason: 'fixed: cleanup, extension' }, false],
    [{ status: 'review', reason: 'reordered to match the standard' }, false],
    [{ status: 'fix', manual: true, reason: 'Manual rename' }, false],
    [{ status: 'fix' }, false],
  ];
  for (const [p, want] of cases) assert.equal(isGuessedReorder(p), want, JSON.stringify(p));
});

test('applyLabel and auditRows', () => {
  assert.equal(applyLabel(1, 1), 'Apply 1 fix');
  assert.equal(applyLabel(3, 3), 'Apply 3 fixes');
  assert.equal(applyLabel(2, 3), 'Apply 2 of 3');
  assert.equal(applyLabel(0, 3), 'Apply 0 of 3');
  assert.equal(applyLabel(16000, 16000), `Apply ${(16000).toLocaleString()} fixes`, 'grouped like the counts beside it');
  assert.equal(applyLabel(1500, 16000), `Apply ${(1500).toLocaleString()} of ${(16000).toLocaleString()}`);
  // Ticked fixes the type filter hides are applied too, and the label says so.
  assert.equal(applyLabel(367, 367, 195), 'Apply 367 fixes — 195 hidden by the filter');
  assert.equal(applyLabel(2, 3, 1), 'Apply 2 of 3 — 1 hidden by the filter');
  assert.equal(applyLabel(3, 3, 0), 'Apply 3 fixes');
  const rows = auditRows([{ old_name: 'a', new_name: 'B', path: '/a', status: 'fix', reason: 'r', manual: true, _orig: {} }]);
  assert.deepEqual(rows, [{ status: 'fix', old_name: 'a', new_name: 'B', path: '/a', reason: 'r' }]);
  assert.deepEqual(Object.keys(rows[0]), ['status', 'old_name', 'new_name', 'path', 'reason']);
});

test('markHeld flags the fixes the scan found held, as an apply’s refusal would, and only those', () => {
  const rows = [
    { path: '/j/a.dwg', old_name: 'a.dwg', new_name: 'A.dwg', status: 'fix', held: 'in use', lock_file: 'A.DWL' },
    { path: '/j/ro/b.dwg', old_name: 'b.dwg', new_name: 'B.dwg', status: 'fix', held: 'read-only' },
    { path: '/j/c.dwg', old_name: 'c.dwg', new_name: 'C.dwg', status: 'fix' },
    { path: '/j/notes.dwg', old_name: 'notes.dwg', new_name: '', status: 'review', reason: 'no fields', held: 'in use', lock_file: 'NOTES.dwl' },
    { path: '/j/d.dwg', old_name: 'd.dwg', new_name: 'D.dwg', status: 'fix', held: '' },
  ];
  assert.equal(markHeld(rows), 2);
  const flags = rows.map((p) => [p.old_name, p.blocked ?? null, p.blockNote ?? null]);
  assert.deepEqual(flags, [
    ['a.dwg', 'in use', `Will skip — ${heldOpenWhy('A.DWL')}.`],
    ['b.dwg', 'read-only', 'Will skip — read-only: the folder can’t be written.'],
    ['c.dwg', null, null],
    ['notes.dwg', null, null],
    ['d.dwg', null, null],
  ]);
  assert.match(rows[0].blockNote, /“A\.DWL” is beside it/);
});

test('the counts name files held back before the confirm apart from files an apply skipped', () => {
  const fix = (extra = {}) => ({ status: 'fix', ...extra });
  const cases = [
    // Held back by the scan (open in CAD, a read-only folder) and one the apply then refused:
    // the apply's outcome and History count the one, so the list counts it alike.
    [[fix({ blocked: 'in use' }), fix({ blocked: 'read-only' }), fix({ blocked: 'name taken', refused: true }), fix()],
      { fixes: 1, heldBack: 2, skipped: 1, reviews: 0 }],
    // Only held back: nothing was skipped yet.
    [[fix({ blocked: 'in use' }), { status: 'review' }], { fixes: 0, heldBack: 1, skipped: 0, reviews: 1 }],
    // A row freed again (edited) counts as a fix, whatever it was.
    [[fix({ refused: true }), { status: 'compliant' }], { fixes: 1, heldBack: 0, skipped: 0, reviews: 0 }],
    [[], { fixes: 0, heldBack: 0, skipped: 0, reviews: 0 }],
  ];
  for (const [rows, expected] of cases) assert.deepEqual(auditCounts(rows), expected, JSON.stringify(rows));
  assert.deepEqual([COUNT_WORDS.heldBack, COUNT_WORDS.skipped], ['held back', 'skipped']);
});

test('markTakenNames flags a fix whose new name stays with another entry of its folder', () => {
  const nfd = 'cafe\u0301.dwg';
  const row = (path, new_name, extra = {}) => ({ path, old_name: path.split('/').pop(), new_name, status: 'fix', ...extra });
  const rows = [
    // The holder is no proposal (a compliant file, a folder): the name stays with it.
    row('/j/Site Plan.dwg', 'site-plan.dwg', { taken_by: 'site-plan.dwg' }),
    // The holder is a review row: it keeps its name.
    row('/j/Grid.dwg', 'grid.dwg', { taken_by: 'GRID.dwg' }),
    { path: '/j/GRID.dwg', old_name: 'GRID.dwg', new_name: '', status: 'review' },
    // The holder moves away to another name: nothing stays in the way.
    row('/j/Roof.dwg', 'roof.dwg', { taken_by: 'ROOF.dwg' }),
    row('/j/ROOF.dwg', 'roof-old.dwg'),
    // The holder only changes the name's letter case: it keeps the name, whichever is chosen.
    row('/j/Plan.dwg', 'plan.dwg', { taken_by: 'PLAN.DWG' }),
    row('/j/PLAN.DWG', 'plan.dwg', { taken_by: 'Plan.dwg' }),
    row('/j/Sheet 1.dwg', 'sheet-1.dwg', { taken_by: 'Sheet-1.dwg' }),
    row('/j/Sheet-1.dwg', 'sheet-1.dwg'),
    // The holder would move away but is held open, and so keeps the name; and a row that
    // wanted the held row's name waits on it in turn, whatever the list order.
    row('/j/a/x.dwg', 'y.dwg', { taken_by: 'Y.dwg' }),
    row('/j/a/Y.dwg', 'z.dwg', { taken_by: 'Z.dwg' }),
    row('/j/a/Z.dwg', 'z2.dwg', { held: 'in use', lock_file: 'Z.dwl' }),
    // A composed name taken by its decomposed twin, a compliant file.
    row(`/j/b/Caf\u00e9.dwg`, 'caf\u00e9.dwg', { taken_by: nfd }),
  ];
  assert.equal(markTakenNames(rows), 8);
  assert.deepEqual(rows.filter((p) => p.held).map((p) => `${p.path} ${p.held}`), [
    '/j/Site Plan.dwg name taken', '/j/Grid.dwg name taken', '/j/Plan.dwg name taken', '/j/PLAN.DWG name taken',
    '/j/Sheet 1.dwg name taken', '/j/a/x.dwg name taken',
    '/j/a/Y.dwg name taken', '/j/a/Z.dwg in use', `/j/b/Caf\u00e9.dwg name taken`,
  ]);
  assert.equal(markHeld(rows), 9);
  assert.equal(rows[0].blocked, refusalFlag('name taken', 'site-plan.dwg').blocked);
});

test('markClashes groups the fixes of one folder that want one name, in any case or spelling', () => {
  const row = (path, new_name, extra = {}) => ({ path, old_name: path.split('/').pop(), new_name, status: 'fix', ...extra });
  const rows = [
    row('/j/Site Plan.dwg', 'site-plan.dwg'),
    row('/j/Site_Plan.dwg', 'Site-Plan.dwg'),
    row('/j/site plan.dwg', 'site-plan.dwg'),
    row('/j/Old/Site Plan.dwg', 'site-plan.dwg'),  // another folder: no clash
    row('/j/Caf\u00e9 1.dwg', 'caf\u00e9.dwg'),
    row('/j/cafe\u0301 2.dwg', 'CAFE\u0301.dwg'),
    row('/j/Held.dwg', 'site-plan.dwg', { blocked: 'in use' }),  // refused: not in the choice
    { path: '/j/notes.dwg', old_name: 'notes.dwg', new_name: '', status: 'review' },
    row('/j/Alone.dwg', 'alone.dwg'),
  ];
  assert.equal(markClashes(rows), 5);
  const groups = new Set(rows.filter((p) => p.clash).map((p) => p.clash));
  assert.deepEqual([...groups].map((g) => g.map((p) => p.path)), [
    ['/j/Site Plan.dwg', '/j/Site_Plan.dwg', '/j/site plan.dwg'],
    ['/j/Caf\u00e9 1.dwg', '/j/cafe\u0301 2.dwg'],
  ]);
  // Once one of a group is given another name, the rest of it is a choice no longer.
  rows[4].new_name = 'cafe-north.dwg';
  assert.equal(markClashes(rows), 3);
  assert.equal(rows[5].clash, undefined);
});

// The marks are made between the scan's answer and the list's first paint, and again after
// every edit: a name is put in composed form only where it can have another spelling, and only
// once while it stays the same.
test('marking the list composes only the names that need it, once each', () => {
  const rows = [];
  for (let i = 0; i < 300; i += 1) {
    rows.push({ path: `/j/${i % 3}/Sheet ${i}.dwg`, old_name: `Sheet ${i}.dwg`, new_name: `sheet-${i % 150}.dwg`, status: 'fix', taken_by: i % 100 === 0 ? `SHEET-${i}.dwg` : undefined });
  }
  rows.push({ path: '/j/0/Caf\u00e9.dwg', old_name: 'Caf\u00e9.dwg', new_name: 'caf\u00e9.dwg', status: 'fix' });
  const normalize = String.prototype.normalize;
  let composed = 0;
  String.prototype.normalize = function counted(...args) { composed += 1; return normalize.apply(this, args); };
  try {
    assert.equal(markTakenNames(rows), 3);
    assert.equal(markHeld(rows), 3);
    // Sheets i and i + 150 share a folder and a new name: every fix is in a pair but the
    // three held, their partners and the café.
    assert.equal(markClashes(rows), 294);
    assert.equal(composed, 1, 'only the one name that is not ASCII');
    rows[rows.length - 1].new_name = 'cafe\u0301-2.dwg';
    rows[1].new_name = 'sheet-1-b.dwg';
    composed = 0;
    assert.equal(markClashes(rows), 292);
    assert.equal(composed, 1, 'only the name that changed and is not ASCII');
  } finally {
    String.prototype.normalize = normalize;
  }
});

// The Edit drawer's check of a typed name against the names the rest of its folder will have.
test('targetTakenInFolder finds another row of the folder ending with the name, in any case or spelling', () => {
  const row = (path, new_name, status = 'fix') => ({ path, old_name: path.split('/').pop(), new_name, status });
  const rows = [
    row('/j/Site Plan.dwg', 'site-plan.dwg'),
    row('/j/Grid.dwg', ''),
    row('/j/notes.dwg', '', 'review'),           // keeps its own name
    row(`/j/Caf\u00e9 1.dwg`, 'caf\u00e9.dwg'),
    row('/j/Old/Roof.dwg', 'roof.dwg'),           // another folder
    row('/j/Roof.dwg', 'roof-2.dwg'),
  ];
  const [, editing] = rows;
  const cases = [
    ['SITE-PLAN.DWG', true],
    ['Notes.dwg', true],                          // a review row's own name
    ['cafe\u0301.dwg', true],                     // the other spelling of a fix's new name
    ['roof.dwg', false],                          // wanted only in another folder
    ['Site Plan.dwg', false],                     // a fix's old name: it moves away
    ['roof-2.dwg', true],
    ['grid-new.dwg', false],
  ];
  for (const [name, taken] of cases) assert.equal(targetTakenInFolder(rows, editing, name), taken, name);
  // A row never clashes with itself: its own new name is free for it.
  assert.equal(targetTakenInFolder(rows, rows[0], 'site-plan.dwg'), false);
  // The list changes (an edit, then the marks made again): the look-up follows it.
  rows[5].new_name = 'roof-3.dwg';
  markClashes(rows);
  assert.equal(targetTakenInFolder(rows, editing, 'roof-2.dwg'), false);
  assert.equal(targetTakenInFolder(rows, editing, 'ROOF-3.dwg'), true);
  rows[0].new_name = 'site.dwg';
  forgetTargets(rows);
  assert.equal(targetTakenInFolder(rows, editing, 'site.dwg'), true);
});

// Every keystroke in the drawer is checked: on a 100,000-row list a walk of every row each time
// is felt, so after the first check only the rows already wanting the typed name are read.
test('targetTakenInFolder reads only the rows under the typed name once the folder is looked up', () => {
  let reads = 0;
  const rows = [];
  for (let i = 0; i < 3000; i += 1) {
    const fields = { old_name: `Sheet ${i}.dwg`, new_name: `sheet-${i}.dwg`, status: 'fix' };
    const path = `/j/${i % 30}/Sheet ${i}.dwg`;
    Object.defineProperty(fields, 'path', { get() { reads += 1; return path; }, enumerable: true });
    rows.push(fields);
  }
  const editing = rows[7];
  assert.equal(targetTakenInFolder(rows, editing, 'SHEET-37.dwg'), true);
  reads = 0;
  const typed = ['s', 'sh', 'sheet-', 'sheet-6', 'sheet-67', 'sheet-67.dwg', 'sheet-68.dwg'];
  assert.deepEqual(typed.map((name) => targetTakenInFolder(rows, editing, name)), [false, false, false, false, false, true, false]);
  assert.ok(reads <= 4 * typed.length, `${reads} reads of a row's path for ${typed.length} keystrokes`);
});

// What the ignore rules left out: files counted one by one, and folders left out whole (never
// entered, so their drawings are not counted). A folder whose drawings all lie in an ignored
// folder says so, not that it has no files.
test('a scan says what the ignore rules left out, folders as well as files', () => {
  const tail = 'Choose another folder, or change the standard’s ignore list.';
  const cases = [
    [0, 0, '', ''],
    [2, 0, ' · 2 files left out by the ignore rules', `Every file here (2) is left out by the ignore rules: backups, thumbnails, CAD lock and autosave files. ${tail}`],
    [1, 1, ' · 1 file and 1 folder left out by the ignore rules', `Everything here is left out by the ignore rules: 1 folder with all it holds and 1 file. ${tail}`],
    [0, 1200, ` · ${(1200).toLocaleString()} folders left out by the ignore rules`, `Everything here is left out by the ignore rules: ${(1200).toLocaleString()} folders with all they hold. ${tail}`],
  ];
  for (const [files, folders, note, why] of cases) {
    assert.equal(ignoredNote(files, folders), note, `${files} ${folders}`);
    assert.equal(allIgnoredWhy(files, folders), why, `${files} ${folders}`);
  }
});
