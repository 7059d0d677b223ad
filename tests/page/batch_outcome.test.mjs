// A batch's outcome told the one way in every view: all done takes the done look, some
// refused the warning look with each refused file named under the batch's folder and a plain
// reason, none done the failure look; for an apply and for an undo, of renames, moves and
// archives. The view's own headlines come from its logic module.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { outcomeOf, refusedDetail, undoneLine, restoredLine, lookClass, stoppedApply } from '../../ui/src/frame/batch_outcome.js';
import { batchOutcome, undoOutcome } from '../../ui/src/frame/batch_flow.js';
import { movedReport, movesUndoneReport } from '../../ui/src/views/reorganise/logic.js';
import { archivedReport, archiveUndoneReport } from '../../ui/src/views/duplicates/logic.js';

const root = '/jobs/P-101';
const apply = (applied, notDone) => batchOutcome({ batch_id: 4, applied, skipped: notDone.length, messages: [], not_done: notDone });
const undo = (applied, notDone) => undoOutcome({ batch_id: 4, applied, skipped: notDone.length, messages: [], not_done: notDone });
const refused = (rel, reason, extra = {}) => ({ old_path: `${root}/${rel}`, reason, ...extra });

test('the look: every file done, some refused, none done; "unchanged" is no refusal', () => {
  const cases = [
    ['apply, all done', outcomeOf(apply(3, []), { root }), 'done', 0],
    ['apply, some refused', outcomeOf(apply(2, [refused('a.dwg', 'read-only')]), { root }), 'partial', 1],
    ['apply, none done', outcomeOf(apply(0, [refused('a.dwg', 'read-only')]), { root }), 'failed', 1],
    ['apply, one already so', outcomeOf(apply(2, [refused('a.dwg', 'unchanged')]), { root }), 'done', 0],
    ['undo, all done', outcomeOf(undo(3, []), { undo: true, root }), 'done', 0],
    ['undo, some refused', outcomeOf(undo(1, [refused('a.dwg', 'name taken')]), { undo: true, root }), 'partial', 1],
    ['undo, none done', outcomeOf(undo(0, [refused('a.dwg', 'missing'), refused('b.dwg', 'missing')]), { undo: true, root }), 'failed', 2],
    // An answer that counts refusals but names none still takes the warning look.
    ['undo, refused but unnamed', outcomeOf(undoOutcome({ applied: 2, skipped: 1, messages: ['undo skipped (unexpected state): /x'] }), { undo: true, root }), 'partial', 1],
  ];
  for (const [what, report, look, n] of cases) {
    assert.equal(report.look, look, what);
    assert.equal(report.refused, n, what);
  }
  assert.deepEqual(['done', 'partial', 'failed'].map(lookClass), ['', 'is-partial', 'is-error']);
});

test('each refused file is named under the batch folder with a plain reason, five then a count', () => {
  const cases = [
    ['rename', false, refused('Shut/Plan C.dwg', 'read-only'), { new_name: 'plan-c.dwg' }, 'Shut/Plan C.dwg — read-only: the folder can’t be written'],
    ['rename', false, refused('Plan.dwg', 'name taken'), { new_name: 'plan.dwg' }, 'Plan.dwg — name taken: “plan.dwg” already exists here'],
    ['move', false, refused('in/A.dwg', 'name taken'), { new_path: `${root}/dwg/A.dwg` }, 'in/A.dwg — name taken: “A.dwg” is already in dwg'],
    ['move', false, refused('A.dwg', 'name taken'), { new_path: `${root}/_archive/A.dwg` }, 'A.dwg — name taken: “A.dwg” is already in _archive'],
    ['move', false, refused('A.dwg', 'in use'), {}, 'A.dwg — in use: open in CAD or another program'],
    ['move', false, refused('A.dwg', 'in use', { lock_file: 'A.dwl' }), {}, 'A.dwg — in use: open in CAD, “A.dwl” is beside it; if nobody has it open, delete that file and try again'],
    ['rename', true, refused('x/site plan.dwg', 'in use', { lock_file: 'site plan.dwl2' }), {}, 'x/site plan.dwg — in use: open in CAD, “site plan.dwl2” is beside it; if nobody has it open, delete that file and try again'],
    ['move', false, refused('A.dwg', 'EWHATEVER'), {}, 'A.dwg — system error: the system refused to move this file'],
    ['move', true, refused('Sections/Sections.dwg', 'name taken'), {}, 'Sections/Sections.dwg — name taken: “Sections.dwg” is taken by another file now'],
    ['move', true, refused('a.dwg', 'later batch', { later_batch: 3 }), {}, 'a.dwg — later batch: changed by batch #3; undo that one first'],
    ['move', true, refused('a.dwg', 'missing'), {}, 'a.dwg — missing: the file is no longer where the batch left it'],
    ['rename', true, refused('x/a.dwg', 'read-only'), {}, 'x/a.dwg — read-only: the folder can’t be written'],
    ['rename', true, refused('a.dwg', 'failed'), {}, 'a.dwg — system error: the system refused to move it back'],
    // A disk with neither a no-replace rename nor hard links (exFAT through FUSE) is not read-only.
    ['rename', false, refused('x/a.dwg', 'no safe rename'), { new_name: 'A.dwg' }, 'x/a.dwg — no safe rename: this disk can’t rename a file without the risk of replacing another of the same name'],
    ['move', false, refused('a.dwg', 'no safe rename'), {}, 'a.dwg — no safe rename: this disk can’t move a file without the risk of replacing another of the same name'],
    ['move', true, refused('a.dwg', 'no safe rename'), {}, 'a.dwg — no safe rename: this disk can’t move it back without the risk of replacing another file of the same name'],
  ];
  for (const [verb, isUndo, item, sent, want] of cases) {
    const outcome = isUndo ? undo(1, [item]) : apply(1, [item]);
    const report = outcomeOf(outcome, { undo: isUndo, verb, root, sent: [{ old_path: item.old_path, ...sent }] });
    assert.deepEqual(report.lines, [want], want);
    assert.doesNotMatch(report.lines[0], /unexpected state|\/jobs\//, 'no core wording, no full path');
  }
  const many = Array.from({ length: 8 }, (_, i) => refused(`Shut/S${i}.dwg`, 'read-only'));
  const report = outcomeOf(apply(0, many), { verb: 'rename', root });
  assert.equal(report.lines.length, 5);
  assert.equal(report.more, 3);
  assert.equal(refusedDetail(report), '8 files skipped:');
  assert.equal(refusedDetail(outcomeOf(apply(3, []), { root })), '');
});

test('each view’s headline and look for an apply and an undo: all done, some refused, none done', () => {
  const moves = [{ old_path: `${root}/in/A.dwg`, new_path: `${root}/dwg/A.dwg` }, { old_path: `${root}/in/B.dwg`, new_path: `${root}/dwg/B.dwg` }];
  const shut = refused('in/B.dwg', 'read-only');
  const taken = refused('in/B.dwg', 'name taken');
  const cases = [
    [movedReport(apply(2, []), moves, root), 'done', '✓ Moved 2 files.', ''],
    [movedReport(apply(1, [shut]), moves, root), 'partial', 'Moved 1 of 2 files.', '1 file skipped:'],
    [movedReport(apply(0, [shut, refused('in/A.dwg', 'read-only')]), moves, root), 'failed', 'No files moved.', '2 files skipped:'],
    [movesUndoneReport(undo(2, []), root), 'done', '↩ Undid 2 moves.', ''],
    [movesUndoneReport(undo(1, [taken]), root), 'partial', '↩ Undid 1 of 2 moves.', '1 file skipped:'],
    [movesUndoneReport(undo(0, [taken]), root), 'failed', 'Couldn’t undo the move.', '1 file skipped:'],
    [archivedReport(apply(2, []), moves, root), 'done', 'Archived 2 files to _archive/.', ''],
    [archivedReport(apply(1, [shut]), moves, root), 'partial', 'Archived 1 of 2 files to _archive/.', '1 file skipped:'],
    [archivedReport(apply(0, [shut]), moves, root), 'failed', 'No files archived.', '1 file skipped:'],
    [archiveUndoneReport(undo(3, []), root), 'done', 'Archive undone — files restored to their original folders.', ''],
    [archiveUndoneReport(undo(2, [taken]), root), 'partial', 'Archive partly undone — 2 of 3 files restored to their original folders.', '1 file skipped:'],
    [archiveUndoneReport(undo(0, [taken]), root), 'failed', 'Archive not undone — no file could be restored.', '1 file skipped:'],
  ];
  for (const [report, look, headline, detail] of cases) {
    assert.equal(report.headline, headline);
    assert.equal(report.look, look, headline);
    assert.equal(report.detail, detail, headline);
    assert.equal(report.lines.length, report.refused, headline);
  }
});

test('an undo’s headline and status line, from every file back to none', () => {
  const taken = refused('a.dwg', 'name taken');
  const cases = [
    [undoneLine(undo(3, []), 'move', 'moves'), '↩ Undid 3 moves.'],
    [undoneLine(undo(1, []), 'rename', 'renames'), '↩ Undid 1 rename.'],
    [undoneLine(undo(1, [taken]), 'change', 'changes', ' from an earlier batch'), '↩ Undid 1 of 2 changes from an earlier batch.'],
    [undoneLine(undo(0, [taken]), 'change', 'changes', ' from an earlier batch'), 'Couldn’t undo the change from an earlier batch.'],
    [undoneLine(undo(0, [taken, taken]), 'rename', 'renames'), 'Couldn’t undo any of the 2 renames.'],
    [restoredLine(undo(3, []), 'Preview again.'), 'Restored. Preview again.'],
    [restoredLine(undo(1, [taken]), 'Preview again.'), 'Restored 1 of 2. Preview again.'],
    [restoredLine(undo(0, [taken]), 'Preview again.'), 'Nothing was restored. Preview again.'],
  ];
  for (const [got, want] of cases) assert.equal(got, want);
});

// An apply that stopped after files moved answers an error that says how far it got; any
// other error changed nothing and reads as none.
test('an apply that stopped part-way is told from one that changed nothing', () => {
  const cases = [
    ['Renamed 511 of 1,813 files, then stopped. The disk is full. The 511 renamed files can be put back: undo batch #12 in History.',
      { verb: 'rename', done: 511, total: 1813, batchId: 12, headline: 'Renamed 511 of 1,813 files, then stopped.',
        detail: 'The disk is full. The 511 renamed files can be put back: undo batch #12 in History.' }],
    ['Moved 1,200 of 12,000 files, then stopped. The change log is locked by another program. The 1,200 moved files can be put back: undo batch #7 in History.',
      { verb: 'move', done: 1200, total: 12000, batchId: 7, headline: 'Moved 1,200 of 12,000 files, then stopped.',
        detail: 'The change log is locked by another program. The 1,200 moved files can be put back: undo batch #7 in History.' }],
    ['Moved 0 of 3 files, then stopped. The disk is full.', { verb: 'move', done: 0, total: 3, batchId: 0, headline: 'Moved 0 of 3 files, then stopped.', detail: 'The disk is full.' }],
    ['journal: database is locked', null],
    ['Couldn’t apply: Renamed 5 of 9 files, then stopped.', null],
    ['', null],
    [undefined, null],
  ];
  for (const [error, want] of cases) assert.deepEqual(stoppedApply(error), want, String(error));
});
