import { test } from 'node:test';
import assert from 'node:assert/strict';
import { formatTime, formatTimeAbs, formatBytes, baseName } from '../../ui/src/kit/format.js';
import {
  dayBound, statusLabel, statusHelp, kindLabel, kindHelp, overflowText, undoHeading, searchSummary, canUndo, files,
  reportWrittenText, changeNames, batchChangeNames, laterBatchNote, batchCountText, undoButtonLabel, rowStatus, shownStatus, heldFirst, pathParts,
  batchStatusLabel, undoWords,
} from '../../ui/src/views/history/logic.js';

const at = (y, mo, d, h = 0, mi = 0, s = 0) => Math.floor(new Date(y, mo - 1, d, h, mi, s).getTime() / 1000);
const clock = (sec) => new Date(sec * 1000).toLocaleTimeString(undefined, { hour: 'numeric', minute: '2-digit' });

test('formatTime counts calendar days, not elapsed hours', () => {
  const now = new Date(2024, 5, 15, 0, 10);
  const lateYesterday = at(2024, 6, 14, 23, 50);
  const cases = [
    [0, '—'],
    [undefined, '—'],
    [at(2024, 6, 15, 0, 5), `Today, ${clock(at(2024, 6, 15, 0, 5))}`],
    [lateYesterday, `Yesterday, ${clock(lateYesterday)}`],
    [at(2024, 6, 13, 12), `${new Date(2024, 5, 13).toLocaleDateString(undefined, { month: 'short', day: 'numeric' })}, ${clock(at(2024, 6, 13, 12))}`],
    [at(2023, 6, 13, 12), `${new Date(2023, 5, 13).toLocaleDateString(undefined, { month: 'short', day: 'numeric', year: 'numeric' })}, ${clock(at(2023, 6, 13, 12))}`],
    [at(2024, 6, 16, 9), `${new Date(2024, 5, 16).toLocaleDateString(undefined, { month: 'short', day: 'numeric' })}, ${clock(at(2024, 6, 16, 9))}`],
    [1e20, '—'],
  ];
  for (const [seconds, expected] of cases) assert.equal(formatTime(seconds, now), expected, String(seconds));
});

test('formatTimeAbs is empty for no time', () => {
  assert.equal(formatTimeAbs(0), '');
  assert.equal(formatTimeAbs(null), '');
  assert.equal(formatTimeAbs(1700000000), new Date(1700000000 * 1000).toLocaleString());
});

test('formatBytes', () => {
  const cases = [[0, '0 B'], [undefined, '0 B'], [1, '1 B'], [1023, '1023 B'], [1024, '1.0 KB'],
    [1536, '1.5 KB'], [10 * 1024, '10 KB'], [12 * 1024 * 1024, '12 MB'], [1024 ** 3 * 2.5, '2.5 GB'],
    [1024 ** 5 * 3, '3072 TB']];
  for (const [n, expected] of cases) assert.equal(formatBytes(n), expected, String(n));
});

test('baseName: only "/" separates folders, a backslash is part of the name', () => {
  const cases = [['/a/b/c.dwg', 'c.dwg'], ['/r/a\\b.dwg', 'a\\b.dwg'], ['a\\b.dwg', 'a\\b.dwg'], ['/r/x\\', 'x\\'],
    ['/x/y//', 'y'], ['plain.dwg', 'plain.dwg'], ['', ''], [null, '']];
  for (const [path, expected] of cases) assert.equal(baseName(path), expected, String(path));
});

test('dayBound covers the whole local day and refuses unreadable dates', () => {
  assert.equal(dayBound('2024-03-05', false), at(2024, 3, 5, 0, 0, 0));
  assert.equal(dayBound('2024-03-05', true), at(2024, 3, 5, 23, 59, 59));
  assert.equal(dayBound('2024-03-05', true) - dayBound('2024-03-05', false) >= 82799, true);
  for (const bad of ['', null, '2024-02-30', '2024-13-01', '05/03/2024', 'soon']) {
    assert.equal(dayBound(bad, false), null, String(bad));
  }
});

test('badge labels and their help', () => {
  assert.deepEqual(['applied', 'rolledback', 'partial', 'planned', 'notapplied', 'odd', '__proto__'].map(statusLabel),
    ['Applied', 'Undone', 'Partly rolled back', 'Planned', 'Not applied', 'odd', '__proto__']);
  // Only an undo that left rows behind marks a batch partial: its hint says so, not "skipped".
  assert.equal(statusHelp('partial'), 'Some changes were undone; the rest still stand and can be undone once what blocks them is undone.');
  assert.equal(statusHelp('odd'), '');
  assert.equal(statusHelp('rolledback'), 'Undone — the files are back at their original names.');
  assert.deepEqual(['rename', 'reorg', 'archive', undefined, '', 'other'].map(kindLabel),
    ['Rename', 'Reorganize', 'Archive', 'Rename', 'Rename', 'other']);
  assert.equal(kindHelp('other'), '');
  assert.equal(kindHelp('archive'), 'Duplicate files moved into an _archive folder.');
});

test('counted texts', () => {
  assert.equal(overflowText(1), 'Showing the 50 most recent. 1 older batch is in the log — search above to find a specific file or batch.');
  assert.equal(overflowText(3), 'Showing the 50 most recent. 3 older batches are in the log — search above to find a specific file or batch.');
  assert.equal(undoHeading(1), 'Undo this batch? 1 file will be restored to its original name.');
  assert.equal(undoHeading(2), 'Undo this batch? 2 files will be restored to their original names.');
  assert.equal(searchSummary({ rows: [{}], total: 1, truncated: false }), '1 matching change.');
  assert.equal(searchSummary({ rows: [{}, {}], total: 2, truncated: false }), '2 matching changes.');
  assert.equal(searchSummary({ rows: new Array(500).fill({}), total: 1200, truncated: true }),
    `Showing the first 500 of ${(1200).toLocaleString()} matching changes — narrow your search to see the rest.`);
  assert.match(searchSummary({ rows: [], total: 0, truncated: false }), /^No change recorded for that search/);
  assert.equal(reportWrittenText(1), '✓ Wrote 1 operation to the report. Opening it — then Print → Save as PDF.');
  assert.equal(reportWrittenText(2), '✓ Wrote 2 operations to the report. Opening it — then Print → Save as PDF.');
});

test('counts are written with grouped digits, as everywhere else in the page', () => {
  const n = (16000).toLocaleString();
  const cases = [
    [files(16000), `${n} files`],
    [overflowText(16000), `Showing the 50 most recent. ${n} older batches are in the log — search above to find a specific file or batch.`],
    [undoHeading(16000), `Undo this batch? ${n} files will be restored to their original names.`],
    [searchSummary({ rows: [{}], total: 16000, truncated: false }), `${n} matching changes.`],
  ];
  for (const [got, want] of cases) assert.equal(got, want);
});

test('Undo is offered for what undo can restore', () => {
  const cases = [
    [{ status: 'applied' }, 0, true], [{ status: 'partial' }, 0, true],
    [{ status: 'rolledback' }, 3, false], [{ status: 'planned' }, 0, false],
    [{ status: 'planned' }, 2, true], [{ status: 'weird' }, 2, false], [{ status: 'notapplied' }, 0, false],
    // Stopped part-way, running or settled: the files it moved can be put back.
    [{ status: 'underway' }, 0, true], [{ status: 'stopped' }, 0, true],
  ];
  for (const [batch, restorable, expected] of cases) assert.equal(canUndo(batch, restorable), expected, JSON.stringify([batch, restorable]));
});

test('a change shows its two names, and a move the folders where its two paths part', () => {
  const cases = [
    // A rename in place: the names alone.
    ['/r/Site Plan.DWG', '/r/site-plan.dwg', 'Site Plan.DWG', 'site-plan.dwg'],
    // A move keeps the name: the folders tell it.
    ['/r/incoming 0/Pier model.dxf', '/r/dxf/Pier model.dxf', 'incoming 0/Pier model.dxf', 'dxf/Pier model.dxf'],
    ['/r/Pier model.dxf', '/r/_archive/Pier model.dxf', 'Pier model.dxf', '_archive/Pier model.dxf'],
    ['/r/a/b/x.dwg', '/r/a/x.dwg', 'b/x.dwg', 'x.dwg'],
    // A backslash is part of a name.
    ['/r/a\\b.dwg', '/r/a-b.dwg', 'a\\b.dwg', 'a-b.dwg'],
    ['', '', '', ''],
  ];
  for (const [from, to, old, now] of cases) assert.deepEqual(changeNames(from, to), { old, new: now }, `${from} → ${to}`);
});

test('an undo preview row names its folder under the batch’s, so two files of one name in two folders read apart', () => {
  const cases = [
    // Renames in two folders of the batch: each names its folder once, before the name it has now.
    ['/s/Drawings/Elevations.dwg', '/s/Drawings/elevations.dwg', '/s', 'Drawings/Elevations.dwg', 'elevations.dwg'],
    ['/s/Drawings/Old/Elevations.dwg', '/s/Drawings/Old/elevations.dwg', '/s', 'Drawings/Old/Elevations.dwg', 'elevations.dwg'],
    // A file right in the batch's folder: its name alone.
    ['/s/Plan.dwg', '/s/plan.dwg', '/s/', 'Plan.dwg', 'plan.dwg'],
    // A move names both folders in full under the batch's, even where they share a part.
    ['/s/P1/dwg/Pier.dxf', '/s/P1/incoming/Pier.dxf', '/s', 'P1/dwg/Pier.dxf', 'P1/incoming/Pier.dxf'],
    ['/s/_archive/a/x.dwg', '/s/a/x.dwg', '/s', '_archive/a/x.dwg', 'a/x.dwg'],
    // A root that is only a prefix of a folder's name is not that folder's.
    ['/s2/a/x.dwg', '/s2/a/y.dwg', '/s', '/s2/a/x.dwg', 'y.dwg'],
    // No folder known: the short form.
    ['/s/a/x.dwg', '/s/b/x.dwg', '', 'a/x.dwg', 'b/x.dwg'],
  ];
  for (const [from, to, root, old, now] of cases) {
    assert.deepEqual(batchChangeNames(from, to, root), { old, new: now }, `${from} → ${to} under ${root}`);
  }
});

test('an undo preview row names the later batch to undo first, and only a real batch number', () => {
  const note = 'later batch: changed by batch #3; undo that one first';
  const cases = [[3, note], ['3', note], [0, ''], [undefined, ''], [null, ''], [-2, ''], [2.5, ''], ['x', '']];
  for (const [later, expected] of cases) assert.equal(laterBatchNote(later), expected, String(later));
});

test('an undo preview lists the rows the undo will leave first, each part in its own order', () => {
  const row = (n, held = {}) => ({ old_path: `/j/${n}.dwg`, new_path: `/j/N-${n}.dwg`, ...held });
  const names = (rows) => heldFirst(rows).map((r) => r.old_path.slice(3, -4));
  const cases = [
    // rows as the core answered (its order: the undo's), then the order the preview lists them
    ['held at the end of a long answer', [row('a'), row('b'), row('c', { blocked: 'in use' }), row('d', { blocked: 'name taken' })], ['c', 'd', 'a', 'b']],
    ['a row held only by its later batch', [row('a'), row('b', { blocked: '', later_batch: 4 })], ['b', 'a']],
    ['a later batch of 0 holds nothing', [row('a', { later_batch: 0 }), row('b', { blocked: '' })], ['a', 'b']],
    ['none held: the core’s order', [row('a'), row('b')], ['a', 'b']],
    ['held already first', [row('a', { blocked: 'missing' }), row('b')], ['a', 'b']],
    ['no answer', null, []],
  ];
  for (const [what, rows, expected] of cases) assert.deepEqual(names(rows), expected, what);
});

test('a path is cut into the pieces a line may break between: each folder with its “/”', () => {
  const cases = [
    ['/srv/Projects/2401 Riverside/dwg', ['/', 'srv/', 'Projects/', '2401 Riverside/', 'dwg']],
    ['/srv/share/', ['/', 'srv/', 'share/']],
    ['relative/a b.dwg', ['relative/', 'a b.dwg']],
    ['C:\\Jobs\\2401', ['C:\\Jobs\\2401']],
    ['//double', ['/', '/', 'double']],
    ['', []],
    [undefined, []],
  ];
  for (const [p, expected] of cases) {
    assert.deepEqual(pathParts(p), expected, String(p));
    assert.equal(pathParts(p).join(''), p ?? '', 'the pieces make the whole path');
  }
});

test('a batch reads what it changed apart from what it refused', () => {
  const cases = [
    [{ kind: 'rename', count: 1463, done: 1431, undone: 0, refused: 32 }, '1,431 renamed · 32 skipped'],
    [{ kind: 'reorg', count: 341, done: 190, undone: 0, refused: 151 }, '190 moved · 151 skipped'],
    [{ kind: 'archive', count: 2, done: 1, undone: 0, refused: 1 }, '1 archived · 1 skipped'],
    [{ count: 3, done: 3 }, '3 renamed'],
    [{ kind: 'rename', count: 5, done: 0, undone: 4, refused: 1 }, '4 renamed · 1 skipped'],
    [{ kind: 'reorg', count: 10, done: 6, undone: 4, refused: 0 }, '10 moved · 4 undone'],
    [{ kind: 'reorg', count: 32, done: 0, undone: 0, refused: 32 }, '32 skipped'],
    [{ kind: 'odd', count: 2, done: 2 }, '2 changed'],
    [{ kind: 'rename', count: 4, status: 'planned', done: 0, undone: 0, refused: 0 }, '4 files'],
    [{ kind: 'rename', count: 1 }, '1 file'],
    [{ kind: 'rename', status: 'underway', count: 600, done: 0, in_progress: 512, refused: 0 }, 'up to 512 renamed'],
  ];
  for (const [batch, expected] of cases) assert.equal(batchCountText(batch), expected, JSON.stringify(batch));
});

test('a batch’s refusals are counted with their reasons, in the page’s words, largest first', () => {
  const cases = [
    [{ kind: 'rename', count: 5, done: 3, refused: 2, refusals: [{ reason: 'name taken', count: 1 }, { reason: 'in use', count: 1 }] },
      '3 renamed · 2 skipped: 1 in use, 1 name taken'],
    [{ kind: 'reorg', count: 1500, done: 0, refused: 1500, refusals: [{ reason: 'read-only', count: 1200 }, { reason: 'missing', count: 300 }] },
      `${(1500).toLocaleString()} skipped: ${(1200).toLocaleString()} read-only, 300 missing`],
    // A keyword the page has no words for, and reasons without a count, are not lost or invented.
    [{ kind: 'rename', count: 3, done: 1, refused: 2, refusals: [{ reason: 'EWEIRD', count: 2 }, { reason: 'missing', count: 0 }] },
      '1 renamed · 2 skipped: 2 system error'],
    // A journal from before refusals were told: the count alone.
    [{ kind: 'rename', count: 4, done: 2, refused: 2 }, '2 renamed · 2 skipped'],
    [{ kind: 'rename', count: 3, done: 0, refused: 3, refusals: [{ reason: 'no safe rename', count: 3 }] },
      '3 skipped: 3 no safe rename'],
  ];
  for (const [batch, expected] of cases) assert.equal(batchCountText(batch), expected, JSON.stringify(batch));
});

test('the undo preview counts what undo can restore, in the words of the batch’s kind', () => {
  const cases = [
    [[1, 'rename'], 'Undo this batch? 1 file will be restored to its original name.'],
    [[3, 'reorg'], 'Undo this batch? 3 files will be moved back to their original folders.'],
    [[1, 'archive'], 'Undo this batch? 1 file will be moved back to its original folder.'],
    [[1, 'rename', 8], 'Undo this batch? 1 file will be restored to its original name. 8 more can’t be undone now — see why below.'],
    [[0, 'rename', 9], 'Nothing in this batch can be undone now: all 9 files are held — see why below.'],
    [[0, 'reorg', 1], 'Nothing in this batch can be undone now: its file is held — see why below.'],
  ];
  for (const [[n, kind, blocked], want] of cases) assert.equal(undoHeading(n, kind, blocked), want);
  assert.deepEqual([3, 1, 0].map(undoButtonLabel), ['Undo 3 files', 'Undo 1 file', 'Nothing can be undone now']);
});

test('a change of a partly rolled back batch reads Reverted or Applied by its own status', () => {
  const cases = [
    [{ batch_status: 'partial', status: 'rolledback' }, 'Reverted'],
    [{ batch_status: 'partial', status: 'done' }, 'Applied'],
    [{ batch_status: 'partial' }, 'Partly rolled back'],
    [{ batch_status: 'applied', status: 'rolledback' }, 'Applied'],
    [{ batch_status: 'rolledback', status: 'rolledback' }, 'Undone'],
  ];
  for (const [row, want] of cases) assert.equal(rowStatus(row).label, want, JSON.stringify(row));
});

test('a batch an undo marked partial without moving a file back still reads as applied', () => {
  const cases = [
    [{ status: 'partial', done: 5, undone: 0 }, 'applied'],
    [{ status: 'partial', done: 3, undone: 2 }, 'partial'],
    // A journal whose list does not count undone rows: the status as stored.
    [{ status: 'partial' }, 'partial'],
    [{ status: 'applied', undone: 0 }, 'applied'],
  ];
  for (const [batch, want] of cases) assert.equal(shownStatus(batch), want, JSON.stringify(batch));
});

// A batch whose files may have moved never reads "planned": the journal's "underway" and
// "stopped", and an older build's "planned" with files moved, read how far it got.
test('a batch that stopped part-way says so with how many files it changed', () => {
  const cases = [
    [{ status: 'underway', kind: 'rename', done: 511, count: 1813 }, 0, 'Stopped part-way: 511 renamed'],
    [{ status: 'stopped', kind: 'rename', done: 1511, count: 1813 }, 0, `Stopped part-way: ${(1511).toLocaleString()} renamed`],
    [{ status: 'stopped', kind: 'reorg', done: 3, count: 9 }, 0, 'Stopped part-way: 3 moved'],
    [{ status: 'underway', kind: 'archive', done: 1, count: 2 }, 0, 'Stopped part-way: 1 moved'],
    [{ status: 'stopped', done: 0, count: 4 }, 0, 'Stopped part-way: 0 renamed'],
    // Not settled yet (its journal held, its data disk full): the group under way may or may
    // not have moved, so the count is what it may have changed at most.
    [{ status: 'underway', kind: 'rename', done: 0, in_progress: 512, count: 600 }, 0, 'Stopped part-way: up to 512 renamed'],
    [{ status: 'underway', kind: 'reorg', done: 512, in_progress: 88, count: 900 }, 0, 'Stopped part-way: up to 600 moved'],
    [{ status: 'planned', kind: 'rename', done: 0, in_progress: 3, count: 5 }, 0, 'Stopped part-way: up to 3 renamed'],
    // An older build's interrupted batch: by its rows done, or by what its undo would restore.
    [{ status: 'planned', kind: 'rename', done: 2, count: 5 }, 0, 'Stopped part-way: 2 renamed'],
    [{ status: 'planned', kind: 'reorg', count: 5 }, 4, 'Stopped part-way: 4 moved'],
    // Nothing moved: planned it stays.
    [{ status: 'planned', kind: 'rename', done: 0, count: 5 }, 0, 'Planned'],
    [{ status: 'applied', kind: 'rename', done: 5, count: 5 }, 0, 'Applied'],
  ];
  for (const [batch, restorable, want] of cases) {
    assert.equal(batchStatusLabel(batch, restorable), want, JSON.stringify(batch));
    if (want.startsWith('Stopped')) assert.equal(shownStatus(batch, restorable), 'stopped', JSON.stringify(batch));
  }
  assert.equal(statusLabel('stopped'), 'Stopped part-way');
  assert.doesNotMatch(statusHelp('stopped'), /nothing on disk/);
  for (const batchStatus of ['underway', 'stopped']) {
    assert.equal(rowStatus({ batch_status: batchStatus, status: 'done' }).label, 'Stopped part-way', batchStatus);
  }
  // The files it never tried are no refusal: counted apart from those skipped.
  assert.equal(batchCountText({ kind: 'rename', status: 'stopped', count: 1813, done: 511, refused: 1302,
    refusals: [{ reason: 'stopped', count: 1300 }, { reason: 'in use', count: 2 }] }),
  `511 renamed · 2 skipped: 2 in use · ${(1300).toLocaleString()} not tried`);
});

test('an undo counts renames or moves as its batch’s kind is', () => {
  const cases = [['rename', ['rename', 'renames']], [undefined, ['rename', 'renames']], ['reorg', ['move', 'moves']], ['archive', ['move', 'moves']]];
  for (const [kind, want] of cases) assert.deepEqual(undoWords(kind), want, String(kind));
});
