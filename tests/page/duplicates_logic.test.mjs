import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  pickKeeperByPolicy, dupNameTiebreak, nonKeeperPaths, nonKeeperCopies, archiveButtonTitle, countLine, hiddenLine,
  archivePlanMessage, archivePlanBase, previewFrom, previewTo,
  noGroupsLine, examinedLine, memberFolder, groupFolder,
} from '../../ui/src/views/duplicates/logic.js';

const m = (name, fields = {}) => ({ name, path: `/p/${name}`, size: 1, mtime: 0, created: 0, stripped: 0, ...fields });

test('pickKeeperByPolicy: each policy, then the name tie-break, then the first received', () => {
  const cases = [
    // [label, members, policy, expected index]
    ['modified: newest edit', [m('a.dwg', { mtime: 5 }), m('b.dwg', { mtime: 9 })], 'modified', 1],
    ['modified: missing time is 0', [m('a.dwg', { mtime: undefined }), m('b.dwg', { mtime: 1 })], 'modified', 1],
    ['created: oldest real time', [m('a.dwg', { created: 50 }), m('b.dwg', { created: 20 })], 'created', 1],
    ['created: 0 is never the oldest', [m('a.dwg', { created: 0 }), m('b.dwg', { created: 99 })], 'created', 1],
    ['created: both 0, fewer stripped', [m('plan (1).dwg', { stripped: 1 }), m('planx.dwg')], 'created', 1],
    ['created: both 0, then shorter name', [m('plan_x.dwg'), m('plan.dwg')], 'created', 1],
    ['name: fewer stripped beats newer', [m('plan (1).dwg', { stripped: 1, mtime: 9 }), m('plan_copy_x.dwg', { mtime: 1 })], 'name', 1],
    ['name: characters, not bytes', [m('pläx.dwg'), m('plan1.dwg')], 'name', 0],
    ['name: code order, case-sensitive', [m('plan.dwg'), m('Plan.dwg')], 'name', 1],
    ['full tie keeps the first', [m('plan.dwg'), m('plan.dwg'), m('plan.dwg')], 'modified', 0],
  ];
  for (const [label, members, policy, expected] of cases) {
    assert.equal(pickKeeperByPolicy(members, policy), expected, label);
  }
  assert.ok(dupNameTiebreak(m('a'), m('a')) === 0);
});

test('nonKeeperPaths takes every member but the keeper, from likely-duplicate groups only', () => {
  const groups = [
    { tier: 'high', members: [m('a.dwg'), m('a (1).dwg'), m('a (2).dwg')] },
    { tier: 'review', members: [m('b.dwg'), m('b (1).dwg')] },
    { tier: 'high', members: [m('c.dwg'), m('c copy.dwg')] },
  ];
  assert.deepEqual(nonKeeperPaths(groups, [1, 0, 0]), ['/p/a.dwg', '/p/a (2).dwg', '/p/c copy.dwg']);
  assert.deepEqual(nonKeeperPaths([groups[1]], [0]), []);
  // Each copy goes with its own group's keeper, which the core compares it with again.
  assert.deepEqual(nonKeeperCopies(groups, [1, 0, 0]), [
    { path: '/p/a.dwg', keeper: '/p/a (1).dwg' }, { path: '/p/a (2).dwg', keeper: '/p/a (1).dwg' },
    { path: '/p/c copy.dwg', keeper: '/p/c.dwg' },
  ]);
});

test('counted sentences', () => {
  const high = { tier: 'high', members: [m('a'), m('b')] };
  const review = { tier: 'review', members: [m('c'), m('d'), m('e')] };
  const cases = [
    [countLine([high, review], false), '2 groups · 5 files'],
    [countLine([high, review, review], true), '1 group · 2 files · 2 review groups hidden'],
    [countLine([review], true), '0 groups · 0 files · 1 review group hidden'],
    [hiddenLine(1), '1 group you marked “not a duplicate” hidden · '],
    [hiddenLine(3), '3 groups you marked “not a duplicate” hidden · '],
    [archiveButtonTitle([review]), 'Only same-name review groups found — archive those manually after checking them'],
    [archiveButtonTitle([high, review, high]), 'Move the non-keepers from 2 likely-duplicate groups into an _archive folder'],
    [noGroupsLine(1), 'No duplicate-looking files among 1 file.'],
    [examinedLine('/p', 12), '/p · examined 12 files'],
    [examinedLine('/p', 12, 0), '/p · examined 12 files'],
    [examinedLine('/p', 1, 2), '/p · examined 1 file · ⚠ 2 folders unreadable (skipped)'],
    [examinedLine('/p', 1200, 1), '/p · examined 1,200 files · ⚠ 1 folder unreadable (skipped)'],
  ];
  for (const [got, expected] of cases) assert.equal(got, expected);
});

test('the archive message: what moves, what is skipped, the check and the tail', () => {
  const row = (name, fields = {}) => ({ file_name: name, rel_old: '(root)', rel_new: '_archive', collision: false, ...fields });
  const blocked = [row('a.dwg', { collision: true }), row('b.dwg', { collision: true })];
  assert.equal(archivePlanMessage(blocked),
    'Move 0 files into _archive/ · 2 held back: 2 name taken. Nothing moves until you confirm.');
  assert.equal(archivePlanBase([row('a.dwg')]), 'Move 1 file into _archive/');
  assert.equal(archivePlanMessage([row('a.dwg'), row('b.dwg')], ' Checked 3 drawings — none reference the selected files.'),
    'Move 2 files into _archive/. Checked 3 drawings — none reference the selected files. Nothing moves until you confirm.');
});

test('preview rows: a root file shows its bare name, folders join with "/"', () => {
  const cases = [
    [{ file_name: 'A.dwg', rel_old: '(root)', rel_new: '_archive', collision: false }, 'A.dwg', '_archive/A.dwg'],
    [{ file_name: 'A.dwg', rel_old: 'Sheets/L1', rel_new: '_archive/Sheets/L1', collision: false }, 'Sheets/L1/A.dwg', '_archive/Sheets/L1/A.dwg'],
    [{ file_name: 'A.dwg', rel_old: 'S', rel_new: '_archive/S', collision: true }, 'S/A.dwg', 'name taken · held back'],
  ];
  for (const [r, from, to] of cases) {
    assert.equal(previewFrom(r), from);
    assert.equal(previewTo(r), to);
  }
});

test('each member names its folder relative to the scanned one; a card its one folder or how many', () => {
  const at = (p) => ({ name: p.split('/').pop(), path: p });
  const rows = [
    [at('/jobs/A/plan.dwg'), '/jobs/A', '(root)'],
    [at('/jobs/A/plan.dwg'), '/jobs/A/', '(root)'],
    [at('/jobs/A/P-101 Riverside/Admin/Fee proposal.docx'), '/jobs/A', 'P-101 Riverside/Admin'],
    [at('/jobs/AB/x/plan.dwg'), '/jobs/A', '/jobs/AB/x'],  // a sibling that only starts alike
    [at('/jobs/A/Sheets\\Old/plan.dwg'), '/jobs/A', 'Sheets\\Old'],  // a backslash is part of a folder's name
  ];
  for (const [member, root, want] of rows) assert.equal(memberFolder(member, root), want, `${member.path} in ${root}`);
  const root = '/jobs/A';
  assert.deepEqual(groupFolder([at('/jobs/A/D/plan.dwg'), at('/jobs/A/D/plan (1).dwg')], root), { label: 'D', all: ['D'] });
  assert.deepEqual(groupFolder([at('/jobs/A/x.dwg'), at('/jobs/A/D/x.dwg'), at('/jobs/A/E/x.dwg'), at('/jobs/A/D/x (1).dwg')], root),
    { label: '3 folders', all: ['(root)', 'D', 'E'] });
});
