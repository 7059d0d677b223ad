import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  ALERT_DRAW_CAP, AlertList, LIVE_IDLE_TEXT, alertHead, alertLabel, capNote, errorText, livenessText,
  readAlert, readChecked, subLine, watchedFolderFor,
} from '../../ui/src/views/watch/logic.js';

test('liveness line', () => {
  const cases = [
    [{}, LIVE_IDLE_TEXT],
    [{ checked: 0, flagged: 3, last: 'a.dwg' }, LIVE_IDLE_TEXT],
    [{ checked: 1, flagged: 0 }, 'Live — 1 file checked · 0 flagged'],
    [{ checked: 1200, flagged: 2, last: 'A-101.dwg' }, `Live — ${(1200).toLocaleString()} files checked · 2 flagged · last: A-101.dwg`],
    [{ checked: 5, flagged: 1, last: 'x.dwg', time: '10:04:09' }, 'Live — 5 files checked · 1 flagged · last: x.dwg (10:04:09)'],
    [{ checked: 5, flagged: 1, time: '10:04:09' }, 'Live — 5 files checked · 1 flagged'],
    // The alert of the newest file came in before the count that takes it in.
    [{ checked: 3130, flagged: 3131 }, `Live — ${(3131).toLocaleString()} files checked · ${(3131).toLocaleString()} flagged`],
  ];
  for (const [state, expected] of cases) assert.equal(livenessText(state), expected, JSON.stringify(state));
});

test('sub-line, alert head and the error line', () => {
  assert.equal(subLine(0), 'Not watching');
  assert.equal(subLine(1), 'Watching 1 folder');
  assert.equal(subLine(3), 'Watching 3 folders');
  assert.equal(alertHead(1), '1 alert');
  assert.equal(alertHead(2), '2 alerts');
  assert.equal(errorText('changes came too fast'),
    '⚠ Watch problem: changes came too fast. Some changes may have been missed. Stop and start the watch, then re-scan this folder from the Audit tab to be sure.');
  // A deleted folder gets one piece of advice, the core's: restarting the watch there cannot help.
  // The view stops the watch of a folder gone, and says so.
  assert.equal(errorText('the watched folder /j/A was deleted or moved, so this watch sees nothing more; stop it and watch the folder where it is now'),
    '⚠ Stopped watching /j/A: it was deleted or moved. Watch the folder where it is now.');
});

test('a checked payload counts as an object or a bare number, and nothing else', () => {
  const cases = [
    [{ count: 64, last: 'a.dwg' }, { count: 64, last: 'a.dwg' }],
    [3, { count: 3, last: '' }],
    [{ count: 2 }, { count: 2, last: '' }],
    [{ count: 0, last: 'a.dwg' }, null],
    [0, null],
    [{ last: 'a.dwg' }, null],
    [null, null],
    ['3', null],
    [{ count: 'x' }, null],
  ];
  for (const [payload, expected] of cases) assert.deepEqual(readChecked(payload), expected, JSON.stringify(payload));
});

test('an alert needs a path; review alerts carry no suggestion', () => {
  assert.equal(readAlert({ name: 'a.dwg' }), null);
  assert.equal(readAlert(null), null);
  assert.deepEqual(readAlert({ path: '/j/a.dwg', name: 'a.dwg', status: 'fix', reason: 'case', suggested: 'A.dwg' }),
    { path: '/j/a.dwg', name: 'a.dwg', status: 'fix', reason: 'case', suggested: 'A.dwg' });
  assert.deepEqual(readAlert({ path: '/j/b.dwg', status: 'review', reason: 'r', suggested: 'x' }),
    { path: '/j/b.dwg', name: 'b.dwg', status: 'review', reason: 'r', suggested: null });
});

test('alerts are held once per path, newest first, and drawn capped', () => {
  const list = new AlertList();
  assert.equal(list.add({ path: '/j/a' }), true);
  assert.equal(list.add({ path: '/j/b' }), true);
  assert.equal(list.add({ path: '/j/a' }), false);
  assert.deepEqual(list.items.map((a) => a.path), ['/j/b', '/j/a']);
  list.dismiss('/j/a');
  assert.equal(list.add({ path: '/j/a' }), true, 'a dismissed path can alert again');
  for (let i = 0; i < ALERT_DRAW_CAP + 50; i += 1) list.add({ path: `/j/f${i}` });
  assert.equal(list.size, ALERT_DRAW_CAP + 52);
  assert.equal(list.drawn().length, ALERT_DRAW_CAP);
  assert.equal(list.drawn()[0].path, `/j/f${ALERT_DRAW_CAP + 49}`);
  assert.equal(capNote(list.size), `Showing the newest ${ALERT_DRAW_CAP} of ${ALERT_DRAW_CAP + 52} alerts.`);
  assert.equal(capNote(ALERT_DRAW_CAP), '');
  list.clear();
  assert.equal(list.size, 0);
  assert.equal(list.add({ path: '/j/b' }), true);
});

test('the accessible name of an alert', () => {
  assert.equal(alertLabel({ name: 'a.dwg', status: 'fix', suggested: 'A.dwg', reason: 'case', at: '10:04' }),
    'a.dwg, should fix, suggested A.dwg, case, 10:04');
  assert.equal(alertLabel({ name: 'b.dwg', status: 'review', suggested: null, reason: '', at: '' }), 'b.dwg, needs review');
});

test('an alert belongs to the watched folder that holds it, level by level', () => {
  const folders = ['/x/Jobs/A', '/x/jobs', '/srv/B/'];
  const cases = [
    ['/x/Jobs/A/a.dwg', '/x/Jobs/A'],
    ['/x/Jobs/AB/a.dwg', ''],
    ['/x/jobs/sub/a.dwg', '/x/jobs'],
    ['/x/JOBS/a.dwg', ''],
    ['/srv/B/a.dwg', '/srv/B/'],
  ];
  for (const [path, expected] of cases) assert.equal(watchedFolderFor(path, folders), expected, path);
});
