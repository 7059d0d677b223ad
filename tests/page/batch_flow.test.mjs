// The words and numbers of the one batch flow behind the audit renames, the duplicates archive
// and the reorganise moves: the approval keys, the acknowledgement, the files listed under the
// headline, and what an undo says when it could not restore every file.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import {
  batchKey, ackSentence, fileLines, batchOutcome, undoOutcome, LISTED_FILES, unreadableLines,
} from '../../ui/src/frame/batch_flow.js';
import { impactOutcome } from '../../ui/src/core/xref_impact.js';
import { sameKeySet } from '../../ui/src/kit/approval.js';
import { uiSrc, scripts } from './page_scripts.mjs';

test('an approval covers each file with its outcome: another new name or place is a new set', () => {
  const rename = { old_path: '/a/x.dwg', new_name: 'X.dwg' };
  const move = { old_path: '/a/y.dwg', new_path: '/a/B/y.dwg' };
  const approved = new Set([rename, move].map(batchKey));
  assert.ok(sameKeySet(new Set([move, rename].map(batchKey)), approved), 'order does not matter');
  assert.ok(!sameKeySet(new Set([batchKey(rename)]), approved), 'one fewer');
  assert.ok(!sameKeySet(new Set([batchKey({ ...rename, new_name: 'Z.dwg' }), batchKey(move)]), approved), 'another name');
  assert.ok(!sameKeySet(new Set([batchKey(rename), batchKey({ ...move, new_path: '/a/C/y.dwg' })]), approved), 'another place');
  assert.ok(!sameKeySet(approved, null), 'nothing approved yet');
});

test('the acknowledgement is one sentence for every view, in the singular or plural', () => {
  const cases = [
    ['archiving', 1, 'I understand archiving this file will break 1 XREF reference — I’ll re-link it in my CAD app, or Undo.'],
    ['moving', 2, 'I understand moving these files will break 2 XREF references — I’ll re-link them in my CAD app, or Undo.'],
    ['renaming', 1200, `I understand renaming these files will break ${(1200).toLocaleString()} XREF references — I’ll re-link them in my CAD app, or Undo.`],
  ];
  for (const [verb, n, want] of cases) assert.equal(ackSentence(verb, n), want);
  // One file three drawings reference: three references break, and it is them that are re-linked.
  assert.equal(ackSentence('renaming', 1, 3),
    'I understand renaming this file will break 3 XREF references — I’ll re-link them in my CAD app, or Undo.');
});

test('under the headline: the referenced files with their drawings, else the files to change, then a count', () => {
  const breaking = {
    breaking: true,
    references: [
      { name: 'Site Plan.dwg', hosts: ['host.dxf'] },
      { name: 'Grid.dwg', hosts: ['a.dxf', 'b.dxf', 'c.dxf', 'd.dxf'] },
      { name: 'Lone.dwg', hosts: [] },
    ],
  };
  const named = ['Site Plan.dwg — referenced by host.dxf', 'Grid.dwg — referenced by a.dxf, b.dxf, c.dxf, …', 'Lone.dwg'];
  assert.deepEqual(fileLines(breaking, []), { lines: named, more: 0, all: named });
  const items = Array.from({ length: LISTED_FILES + 3 }, (_, i) => ({ old_path: `/jobs/f${i}.dwg` }));
  items[0].label = 'f0.dwg → F-0.dwg';
  const plain = fileLines({ breaking: false }, items);
  assert.equal(plain.lines.length, LISTED_FILES);
  assert.equal(plain.lines[0], 'f0.dwg → F-0.dwg', 'a label the view gave');
  assert.equal(plain.lines[1], 'f1.dwg', 'else the file name');
  assert.equal(plain.more, 3);
  // Every line, for the list that opens under "…and 3 more": the first few, then the rest.
  assert.deepEqual(plain.all.slice(0, LISTED_FILES), plain.lines);
  assert.deepEqual(plain.all.slice(LISTED_FILES), ['f5.dwg', 'f6.dwg', 'f7.dwg']);
  assert.deepEqual(fileLines(null, []), { lines: [], more: 0, all: [] });
});

test('a referenced name that stands twice in the confirm bar says the folder of each', () => {
  const impact = {
    breaking: true,
    references: [
      { name: 'Base Grid.dxf', path: '/jobs/P1/Xrefs/Base Grid.dxf', hosts: ['A-101.dxf'] },
      { name: 'Base Grid.dxf', path: '/jobs/P2/Base Grid.dxf', hosts: ['B-201.dxf'] },
      { name: 'Title.dwg', path: '/jobs/P1/Title.dwg', hosts: ['A-101.dxf'] },
      { name: 'Top.dwg', path: '/jobs/Top.dwg', hosts: [] },
      { name: 'Top.dwg', path: '/jobs/P1/Top.dwg', hosts: [] },
    ],
  };
  assert.deepEqual(fileLines(impact, [], LISTED_FILES, '/jobs').lines, [
    'Base Grid.dxf in P1/Xrefs — referenced by A-101.dxf',
    'Base Grid.dxf in P2 — referenced by B-201.dxf',
    'Title.dwg — referenced by A-101.dxf',
    'Top.dwg in (root)',
    'Top.dwg in P1',
  ]);
});

test('an answer is read as numbers with the items not done, an undo’s as files restored', () => {
  const left = [{ old_path: '/j/B.dwg', reason: 'name taken', later_batch: 0 }];
  assert.deepEqual(undoOutcome({ batch_id: 4, applied: 1, skipped: 1, messages: ['m'], not_done: left }),
    { restored: 1, skipped: 1, notDone: left, messages: ['m'] });
  assert.deepEqual(batchOutcome(null), { batchId: 0, applied: 0, skipped: 0, messages: [], notDone: null }, 'no reply counts as nothing done');
  assert.deepEqual(batchOutcome({ batch_id: '7', applied: '2', skipped: 'x', messages: 'no', not_done: 'no' }), { batchId: 7, applied: 2, skipped: 0, messages: [], notDone: null });
  const refused = [{ old_path: '/j/a (1).dwg', reason: 'read-only' }];
  assert.deepEqual(batchOutcome({ batch_id: 3, applied: 1, skipped: 1, messages: ['failed: /j/a (1).dwg (Operation not permitted (os error 1))'], not_done: refused }).notDone, refused);
});

test('only the batch flow applies or undoes a batch', () => {
  const found = [];
  for (const file of scripts()) {
    const rel = path.relative(uiSrc, file).split(path.sep).join('/');
    if (rel === 'frame/batch_flow.js') continue;
    readFileSync(file, 'utf8').split('\n').forEach((line, i) => {
      if (/['"](apply_renames|apply_archive|apply_reorg|rollback_batch)['"]/.test(line)) found.push(`${rel}:${i + 1}: ${line.trim()}`);
    });
  }
  assert.deepEqual(found, []);
});

test('the drawings the reference check could not read are named, relative to the folder, with the reason', () => {
  const cases = [
    ['named below the folder, in the order found; those counted past the list are "more"',
      { warnings: [], hosts_scanned: 3, hosts_unreadable: 4, unreadable: [
        { host_path: '/srv/job/01_WIP/site.dxf', reason: 'not a readable DXF drawing: cut short' },
        { host_path: '/srv/job/road.dwg', reason: 'dwgread failed' },
        { host_path: '/srv/job/odd.dxf', reason: '  ' },
      ] }, '/srv/job/',
      { lines: ['01_WIP/site.dxf — not a readable DXF drawing: cut short', 'road.dwg — dwgread failed', 'odd.dxf'], more: 1 }],
    ['a path outside the folder stays whole', { hosts_unreadable: 1, unreadable: [{ host_path: '/srv/jobby/a.dxf', reason: 'r' }] }, '/srv/job',
      { lines: ['/srv/jobby/a.dxf — r'], more: 0 }],
    ['a core that names none: only the count', { hosts_unreadable: 4, hosts_scanned: 1 }, '/srv/job', { lines: [], more: 4 }],
    ['no answer', null, '/srv/job', { lines: [], more: 0 }],
  ];
  for (const [name, result, root, expected] of cases) assert.deepEqual(unreadableLines(impactOutcome(result), root), expected, name);
});

// A rename or move that would leave a staying link of the folder leading nowhere is warned
// before the confirm like a reference that breaks: the link named with the file it leads to,
// and the acknowledgement says so.
test('the confirm names each link the batch would leave leading nowhere, and asks for the acknowledgement', () => {
  const base = { hosts_scanned: 2, hosts_unreadable: 0, dwg_hosts_skipped: 0, warnings: [] };
  const left = { ...base, broken_links: [{ link_path: '/j/In/current.dwg', target_path: '/j/In/A-101.dwg' }] };
  const alone = impactOutcome(left, '/j');
  assert.equal(alone.breaking, true);
  assert.equal(alone.brief, ' ⚠ This will leave 1 link leading nowhere: “In/current.dwg” leads to A-101.dwg. Make it again afterward (or Undo).');
  assert.deepEqual(fileLines(alone, [{ old_path: '/j/In/A-101.dwg' }], LISTED_FILES, '/j').lines,
    ['A-101.dwg — the link “In/current.dwg” leads to it']);
  assert.equal(ackSentence('renaming', alone.count, alone.links, alone.leftLinks.length),
    'I understand renaming this file will leave 1 link leading nowhere — I’ll make it again, or Undo.');
  // Beside a reference that breaks: both are said, and both are listed.
  const both = impactOutcome({ ...left, warnings: [{ target_name: 'A-101.dwg', target_path: '/j/In/A-101.dwg', hosts: [{ host_name: 'site.dxf' }] }] }, '/j');
  assert.match(both.brief, /^ ⚠ This will break XREF references to 1 file .* ⚠ This will leave 1 link leading nowhere: “In\/current\.dwg” leads to A-101\.dwg\./);
  assert.deepEqual(fileLines(both, [], LISTED_FILES, '/j').lines,
    ['A-101.dwg — referenced by site.dxf', 'A-101.dwg — the link “In/current.dwg” leads to it']);
  assert.equal(ackSentence('renaming', both.count, both.links, both.leftLinks.length),
    'I understand renaming this file will break 1 XREF reference and leave 1 link leading nowhere — I’ll mend them, or Undo.');
  // No link left behind: the check's answer reads as before.
  for (const result of [{ ...base, broken_links: [] }, base]) {
    const none = impactOutcome(result, '/j');
    assert.equal(none.breaking, false);
    assert.equal(none.leftLinks, undefined);
  }
});
