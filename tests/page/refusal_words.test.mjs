// One word for a file a batch left as it was, and one name for each reason, wherever the
// page says why: a badge, a count, a row's line, an outcome's list, the undo preview, a
// plan's row, History, and the report the core writes.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { repoRoot } from '../support/paths.mjs';
import {
  SKIPPED, reasonName, reasonCounts, applyWhy, undoWhy, heldOpenWhy, planWhy, planReasonName,
} from '../../ui/src/kit/refusal_words.js';
import { refusalFlag } from '../../ui/src/views/audit/logic.js';
import { batchCountText, shownStatus, statusLabel, earlierBatchTail } from '../../ui/src/views/history/logic.js';
import { archivePlanBase, previewTo, previewWhy } from '../../ui/src/views/duplicates/logic.js';
import { buildReorgTrees, reorgCountLine } from '../../ui/src/views/reorganise/logic.js';
import { outcomeOf, refusedDetail } from '../../ui/src/frame/batch_outcome.js';

// The core's keywords (records::NotDone, PlannedMove's reason) and the one name of each.
const NAMES = [
  ['missing', 'missing'], ['invalid name', 'invalid name'], ['invalid path', 'invalid path'],
  ['name taken', 'name taken'], ['in use', 'in use'], ['read-only', 'read-only'],
  ['name too long', 'name too long'], ['outside folder', 'outside the folder'], ['cross-volume', 'on another disk'],
  ['create folder', 'folder not made'], ['later batch', 'later batch'], ['failed', 'system error'],
  ['hidden name', 'hidden name'], ['link target', 'link would break'], ['changed', 'changed since the search'],
  ['held by system', 'held by the system'],
  ['breaks link', 'breaks a link'],
  ['unproven', 'not provably the same file'],
  ['stopped', 'not tried (stopped)'],
];

test('every sentence that says why a file was skipped starts with its reason’s one name', () => {
  for (const [reason, name] of NAMES) {
    assert.equal(reasonName(reason), name, reason);
    const said = [
      applyWhy(reason, 'rename', { new_name: 'A.dwg' }), applyWhy(reason, 'move', { new_path: '/j/dwg/A.dwg' }, '/j'),
      undoWhy(reason, '/j/a.dwg', 3), refusalFlag(reason, 'A.dwg').why, refusalFlag(reason, 'A.dwg').blockNote.replace(/^Skipped — /, ''),
    ];
    for (const text of said) assert.ok(text.startsWith(`${name}: `), `${reason}: ${text}`);
    assert.equal(refusalFlag(reason, 'A.dwg').blocked, name, `the badge of ${reason}`);
    // Files a stopped batch never tried are counted apart from those an apply refused.
    const counted = reason === 'stopped' ? '2 renamed · 1 not tried' : `2 renamed · 1 skipped: 1 ${name}`;
    assert.equal(batchCountText({ kind: 'rename', count: 3, done: 2, refused: 1, refusals: [{ reason, count: 1 }] }), counted);
  }
  // A drawing open in CAD: the same name, whichever view tells it.
  assert.equal(heldOpenWhy('A.dwl'), 'in use: open in CAD, “A.dwl” is beside it; if nobody has it open, delete that file and try again');
  const flag = refusalFlag('in use', 'A-1.dwg', 'A.dwl');
  assert.deepEqual([flag.blocked, flag.blockNote], ['in use', `Skipped — ${heldOpenWhy('A.dwl')}.`]);
  assert.equal(undoWhy('in use', '/j/a.dwg', 0), 'in use: open in CAD or another program');
  // A keyword the page does not know is the system's refusal, not a new name.
  assert.equal(reasonName('EWEIRD'), 'system error');
  assert.equal(reasonCounts([{ reason: 'in use', count: 2 }, { reason: 'EWEIRD', count: 1 }, { reason: 'failed', count: 1 }, { reason: 'missing', count: 0 }]),
    '2 in use, 2 system error');
});

test('the one word for a file left as it was: the counts, the outcome and History say “skipped”', () => {
  assert.equal(SKIPPED, 'skipped');
  const report = outcomeOf({ applied: 1, skipped: 1, notDone: [{ old_path: '/j/a.dwg', reason: 'in use', lock_file: 'a.dwl' }] }, { verb: 'rename', root: '/j' });
  assert.equal(refusedDetail(report), '1 file skipped:');
  assert.equal(report.lines[0], `a.dwg — ${heldOpenWhy('a.dwl')}`);
  assert.equal(batchCountText({ kind: 'reorg', count: 3, done: 1, refused: 2 }), '1 moved · 2 skipped');
  // Before anything is tried a blocked file is held back: "skipped" is only what an apply refused.
  assert.equal(reorgCountLine({ movable: 2, newFolders: 0, blocked: 1, overLong: 0 }), '2 to move · 1 held back');
});

// The report's names are the page's: a drift between the two tables is a failure here.
test('the report names each reason as the page does', () => {
  const source = readFileSync(path.join(repoRoot, 'src/report/html_report.cpp'), 'utf8');
  const table = source.slice(source.indexOf('skip_reason_name'));
  const pairs = [...table.slice(0, table.indexOf('};')).matchAll(/\{"([^"]+)", "([^"]+)"\}/g)].map((m) => [m[1], m[2]]);
  assert.ok(pairs.length >= NAMES.length, 'the report’s table was found');
  for (const [keyword, name] of pairs) assert.equal(name, reasonName(keyword), keyword);
  assert.ok(source.includes('"Skipped: "'), 'the report says the one word');
});

test('History heads a batch with a file skipped as the report does: partially applied', () => {
  const cases = [
    [{ status: 'applied', refused: 1, undone: 0 }, 'Partially applied'],
    [{ status: 'applied', refused: 0 }, 'Applied'],
    [{ status: 'applied' }, 'Applied'],
    [{ status: 'partial', refused: 1, undone: 0 }, 'Partially applied'],  // an undo that moved none back
    [{ status: 'partial', refused: 1, undone: 2 }, 'Partly rolled back'],
    [{ status: 'rolledback', refused: 1 }, 'Undone'],
    [{ status: 'notapplied', refused: 3 }, 'Not applied'],
  ];
  for (const [batch, label] of cases) assert.equal(statusLabel(shownStatus(batch)), label, JSON.stringify(batch));
});

test('an undo says “from an earlier batch” only while a later batch still stands', () => {
  const list = (...statuses) => statuses.map((status, i) => ({ id: statuses.length - i, status }));
  const cases = [
    [1, list('applied', 'applied', 'applied'), ' from an earlier batch'],
    [1, list('rolledback', 'applied', 'applied'), ' from an earlier batch'],
    [2, list('rolledback', 'applied', 'applied'), ''],  // the only later one is undone
    [1, list('rolledback', 'rolledback', 'applied'), ''],
    [1, list('partial', 'rolledback', 'applied'), ' from an earlier batch'],  // undone in part: some still stands
    [1, list('notapplied', 'applied'), ''],  // it changed nothing
    [3, list('applied', 'applied', 'applied'), ''],  // the newest
    [1, [], ''],
  ];
  for (const [id, batches, tail] of cases) assert.equal(earlierBatchTail(id, batches), tail, `${id} ${JSON.stringify(batches)}`);
});

// A plan's blocked row carries its reason: each is named as it is, not all as a file there.
test('a blocked plan row says its own reason, in the archive and the reorganisation alike', () => {
  const row = (reason, name = 'A.dwg') => ({ file_name: name, rel_old: 'S', rel_new: '_archive/S', moves: true, collision: true, ...(reason ? { reason } : {}) });
  const cases = [
    ['same target', 'wanted twice', 'wanted twice: several files of this plan want this name in _archive; held back so none is overwritten'],
    ['invalid name', 'invalid name', 'invalid name: Windows can’t open a name on the new path; held back so everyone can still open the file'],
    ['name taken', 'name taken', 'name taken: a file with this name is already in _archive; held back so nothing is overwritten'],
    ['', 'name taken', 'name taken: a file with this name is already in _archive; held back so nothing is overwritten'],  // a core without reasons
    // What the apply would refuse, found by the dry run.
    ['in use', 'in use', 'in use: open in CAD, its lock file is beside it; held back so CAD keeps its drawing'],
    ['read-only', 'read-only', 'read-only: its folder or where it would go can’t be written; held back'],
    ['held by system', 'held by the system', 'held by the system: the system holds this file (immutable or append-only), so it can’t be moved; held back'],
    ['name too long', 'name too long', 'name too long: a folder name on the new path is longer than a disk allows (255 bytes); held back'],
    ['hidden name', 'hidden name', 'hidden name: a name on its new path begins with “.”, and no scan would find the file again; held back'],
    ['link target', 'link would break', 'link would break: it is a link, and from its new folder it would no longer lead to its file; held back'],
    ['changed', 'changed since the search', 'changed since the search: it no longer holds the same bytes as the file kept; held back so the newer drawing stays'],
  ];
  for (const [reason, name, why] of cases) {
    assert.equal(previewTo(row(reason)), `${name} · held back`, reason);
    assert.equal(previewWhy(row(reason)), why, reason);
    assert.equal(planReasonName(reason), name, reason);
  }
  assert.equal(planWhy('folder twin'), 'folder twin: a folder of the new path would stand beside one spelt the same in another letter form; held back');
  assert.equal(archivePlanBase([row('same target'), row('same target'), row('invalid name', 'B?.dwg'), { ...row(''), collision: false }]),
    'Move 1 file into _archive/ · 3 held back: 2 wanted twice, 1 invalid name');
  const trees = buildReorgTrees([
    { ...row('invalid name', 'e?.dwg'), rel_old: '(root)', rel_new: 'dwg' },
    { ...row('same target', 'd.dwg'), rel_old: 'p', rel_new: 'dwg' },
    { ...row('same target', 'd.dwg'), rel_old: 'q', rel_new: 'dwg' },
    { ...row(undefined, 'a.dwg'), rel_old: '(root)', rel_new: 'dwg' },
  ]);
  assert.deepEqual([...trees.reasons], [['invalid name', 1], ['same target', 2], ['name taken', 1]]);
  assert.deepEqual(trees.now.files.map((f) => [f.name, f.reason]), [['e?.dwg', 'invalid name'], ['a.dwg', 'name taken']]);
});

// A file the system holds (an issued sheet made immutable or append-only) is said to be held,
// before the apply, after it and in an undo alike: never that its folder can't be written,
// which took every other rename.
test('a file the system holds is held by the system, never a folder that can’t be written', () => {
  const cases = [
    [applyWhy('held by system', 'rename'), 'held by the system: the system holds this file (immutable or append-only), so no program can rename it'],
    [applyWhy('held by system', 'move'), 'held by the system: the system holds this file (immutable or append-only), so no program can move it'],
    [undoWhy('held by system', '/j/a.dwg', 0), 'held by the system: the system holds this file (immutable or append-only), so it can’t be moved back'],
    [refusalFlag('held by system', 'A-1.dwg', '', { ahead: true }).blockNote, 'Will skip — held by the system: the system holds this file (immutable or append-only), so no program can rename it.'],
  ];
  for (const [said, want] of cases) {
    assert.equal(said, want);
    assert.ok(!/folder/.test(said), said);
  }
});

// A move that would leave a staying link leading nowhere names the link wherever it is told:
// on the dry run's row (the reorganisation's tree and the archive's preview) and in the
// outcome of an apply that refused it.
test('a move held back for a link it would leave behind names the link, relative to the folder', () => {
  const root = '/j';
  const row = (links) => ({ old_path: '/j/In/A-101.dwg', file_name: 'A-101.dwg', rel_old: 'In', rel_new: 'Arch', moves: true, collision: true, reason: 'breaks link', links });
  const cases = [
    [['/j/In/current.dwg'], '“In/current.dwg”', 'the link “In/current.dwg” leads to it and stays where it is'],
    [['/j/In/current.dwg', '/j/latest.dwg'], '“In/current.dwg” and “latest.dwg”', 'the links “In/current.dwg” and “latest.dwg” lead to it and stay where they are'],
    [['/j/a.dwg', '/j/b.dwg', '/j/c.dwg', '/j/d.dwg'], '“a.dwg”, “b.dwg” and 2 more', 'the links “a.dwg”, “b.dwg” and 2 more lead to it and stay where they are'],
  ];
  for (const [links, named, detail] of cases) {
    const why = `breaks a link: ${detail}, and would lead nowhere once it moved`;
    assert.equal(previewTo(row(links), root), `breaks a link (${named} ${links.length === 1 ? 'leads' : 'lead'} here) · held back`);
    assert.equal(previewWhy(row(links), root), `${why}; held back`);
    assert.equal(planWhy('breaks link', { links, root }), `${why}; held back`);
    assert.equal(applyWhy('breaks link', 'move', { links }, root), why);
    const report = outcomeOf({ applied: 0, skipped: 1, notDone: [{ old_path: '/j/In/A-101.dwg', reason: 'breaks link', links }] }, { verb: 'move', root, sent: [{ old_path: '/j/In/A-101.dwg', new_path: '/j/Arch/A-101.dwg' }] });
    assert.equal(report.lines[0], `In/A-101.dwg — ${why}`);
  }
  // The reorganisation's tree keeps the links on the blocked file, in both trees.
  const trees = buildReorgTrees([row(['/j/In/current.dwg']), { ...row(), reason: 'link target', file_name: 'current.dwg', old_path: '/j/In/current.dwg' }]);
  assert.deepEqual(trees.now.folders.get('In').files.map((f) => [f.name, f.reason, f.links]),
    [['A-101.dwg', 'breaks link', ['/j/In/current.dwg']], ['current.dwg', 'link target', []]]);
  assert.deepEqual(trees.after.folders.get('In').files.map((f) => f.links), [['/j/In/current.dwg'], []]);
  assert.deepEqual([...trees.reasons], [['breaks link', 1], ['link target', 1]]);
});
