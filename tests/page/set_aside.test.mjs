// The notice of a damaged store the core set aside: each store's words name the kept file,
// and the page tells each kept file once however many answers it meets.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { setAsideNotice } from '../../ui/src/frame/set_aside.js';

test('each store says what was set aside, under which name, and what is shown instead', () => {
  const cases = [
    ['standards', 'rulesets.json.corrupt', 'Saved standards set aside',
      'Your saved standards couldn’t be read, so they were set aside as rulesets.json.corrupt in the data folder. '
      + 'The built-in standards are shown instead; the file is kept so it can be repaired or sent to support.'],
    ['layouts', 'layouts.json.corrupt', 'Saved layouts set aside',
      'Your saved folder layouts couldn’t be read, so they were set aside as layouts.json.corrupt in the data folder. '
      + 'The built-in layouts are shown instead; the file is kept so it can be repaired or sent to support.'],
    ['settings', 'settings.json.corrupt.2', 'Settings set aside',
      'Your settings couldn’t be read, so they were set aside as settings.json.corrupt.2 in the data folder. '
      + 'The default settings are in use instead; the file is kept so it can be repaired or sent to support.'],
    ['dismissed', 'dismissed-dupes.json.corrupt', 'Hidden duplicate groups set aside',
      'The groups you marked “Not a duplicate” couldn’t be read, so they were set aside as dismissed-dupes.json.corrupt in the data folder. '
      + 'Those groups are shown again; the file is kept so it can be repaired or sent to support.'],
  ];
  for (const [store, kept, title, message] of cases) {
    assert.deepEqual(setAsideNotice(store, { active: '', set_aside: kept }), { title, message }, store);
  }
});

// The cases' names are their own: the first test has told its names already.
test('the notice says where the data folder is when the answer names it', () => {
  const folder = '/home/ana/.local/share/app.dravolint.desktop';
  const cases = [
    ['settings', { set_aside: 'settings.json.corrupt.9', set_aside_in: folder },
      `Your settings couldn’t be read, so they were set aside as settings.json.corrupt.9 in the data folder (${folder}). `
      + 'The default settings are in use instead; the file is kept so it can be repaired or sent to support.'],
    ['standards', { set_aside: 'rulesets.json.corrupt.9', set_aside_in: folder, left_out: ['Survey'] },
      'One saved standard couldn’t be read and was left out: “Survey”. Your other standards are shown. '
      + `The whole file was set aside as rulesets.json.corrupt.9 in the data folder (${folder}); the file is kept so it can be repaired or sent to support.`],
    // A folder that is not text is not said.
    ['layouts', { set_aside: 'layouts.json.corrupt.9', set_aside_in: 4 },
      'Your saved folder layouts couldn’t be read, so they were set aside as layouts.json.corrupt.9 in the data folder. '
      + 'The built-in layouts are shown instead; the file is kept so it can be repaired or sent to support.'],
  ];
  for (const [store, answer, message] of cases) assert.equal(setAsideNotice(store, answer).message, message, store);
});

test('a kept file is told once; answers that name none, or name it again, tell nothing', () => {
  const cases = [
    ['an answer without set_aside', 'layouts', { active: 'By file type', layouts: [] }, false],
    ['an empty name', 'layouts', { set_aside: '' }, false],
    ['a name that is not text', 'layouts', { set_aside: 3 }, false],
    ['no answer', 'settings', null, false],
    ['a kept file', 'layouts', { set_aside: 'layouts.json.corrupt.7' }, true],
    ['the same kept file again', 'layouts', { set_aside: 'layouts.json.corrupt.7' }, false],
    ['the store damaged again', 'layouts', { set_aside: 'layouts.json.corrupt.8' }, true],
    ['another store', 'settings', { set_aside: 'settings.json.corrupt.7' }, true],
    ['a store the page does not know', 'journal', { set_aside: 'journal.corrupt' }, false],
  ];
  for (const [name, store, answer, told] of cases) {
    assert.equal(setAsideNotice(store, answer) !== null, told, name);
  }
});

// A store read in part: the records left out are named, and the others said to be shown.
test('a store read in part names the records left out and keeps the others', () => {
  const cases = [
    ['standards', { set_aside: 'rulesets.json.corrupt.3', left_out: ['Survey'] }, 'Some saved standards left out',
      'One saved standard couldn’t be read and was left out: “Survey”. Your other standards are shown. '
      + 'The whole file was set aside as rulesets.json.corrupt.3 in the data folder; the file is kept so it can be repaired or sent to support.'],
    ['layouts', { set_aside: 'layouts.json.corrupt.3', left_out: ['By zone', 'number 4', '<b>x</b>'] }, 'Some saved layouts left out',
      '3 saved folder layouts couldn’t be read and were left out: “By zone”, “number 4” and “<b>x</b>”. Your other layouts are shown. '
      + 'The whole file was set aside as layouts.json.corrupt.3 in the data folder; the file is kept so it can be repaired or sent to support.'],
    // Names that are not text are not names: the whole file's words stand.
    ['standards', { set_aside: 'rulesets.json.corrupt.4', left_out: [7] }, 'Saved standards set aside',
      'Your saved standards couldn’t be read, so they were set aside as rulesets.json.corrupt.4 in the data folder. '
      + 'The built-in standards are shown instead; the file is kept so it can be repaired or sent to support.'],
  ];
  for (const [store, answer, title, message] of cases) {
    assert.deepEqual(setAsideNotice(store, answer), { title, message }, answer.set_aside);
  }
});

// Settings are read member by member: the members that did not read are named, with no file
// set aside, once for the same members.
test('settings with members left out name them, once, and set nothing aside', () => {
  const cases = [
    ['one member', { close_to_tray: true, left_out: ['crash_reports_opt_in'] }, {
      title: 'Some settings left at their defaults',
      message: 'One setting in settings.json couldn’t be read and is left at its default: “crash_reports_opt_in”. '
        + 'Your other settings are in use. The file keeps what it says, so a later version of Dravolint still finds it.',
    }],
    ['the same member again', { left_out: ['crash_reports_opt_in'] }, null],
    ['two members', { left_out: ['ai_model', 'close_to_tray'] }, {
      title: 'Some settings left at their defaults',
      message: '2 settings in settings.json couldn’t be read and are left at their default: “ai_model” and “close_to_tray”. '
        + 'Your other settings are in use. The file keeps what it says, so a later version of Dravolint still finds it.',
    }],
    ['none left out', { close_to_tray: true }, null],
    ['names that are not text', { left_out: [3] }, null],
  ];
  for (const [name, answer, notice] of cases) {
    assert.deepEqual(setAsideNotice('settings', answer), notice, name);
  }
});

// A store read in part while another window or command held its file: the records left out
// are named without a kept file, once for the same records, and the others said to be shown.
test('standards and layouts read in part and left in place name the records left out, once', () => {
  const closing = 'Another Dravolint window or command was saving the file, so it was left whole; '
    + 'the next time it is read it is set aside so it can be repaired or sent to support.';
  const cases = [
    ['standards', { active: 'Office', left_out: ['Survey'] }, {
      title: 'Some saved standards left out for now',
      message: `One saved standard couldn’t be read and is left out for now: “Survey”. Your other standards are shown. ${closing}`,
    }],
    ['standards', { active: 'Office', left_out: ['Survey'] }, null],
    ['layouts', { active: 'Sheets', left_out: ['By zone', 'number 3'] }, {
      title: 'Some saved layouts left out for now',
      message: `2 saved folder layouts couldn’t be read and are left out for now: “By zone” and “number 3”. Your other layouts are shown. ${closing}`,
    }],
    // The same names in another store are that store's own.
    ['standards', { left_out: ['By zone', 'number 3'] }, {
      title: 'Some saved standards left out for now',
      message: `2 saved standards couldn’t be read and are left out for now: “By zone” and “number 3”. Your other standards are shown. ${closing}`,
    }],
    ['layouts', { active: 'Sheets' }, null],
    ['dismissed', { left_out: ['x'] }, null],
  ];
  for (const [store, answer, notice] of cases) {
    assert.deepEqual(setAsideNotice(store, answer), notice, `${store} ${JSON.stringify(answer)}`);
  }
});

// Settings that did not read at all while another window or command held the file: the
// defaults are in use, the file named and left whole; told once while the answers name it,
// and again once an answer has read the file in between.
test('settings left unread in place say the defaults are in use, once while unread', () => {
  const told = {
    title: 'Settings couldn’t be read',
    message: 'Your settings in settings.json couldn’t be read while another Dravolint window or command '
      + 'was saving the file, so it was left whole. The default settings are in use for now; if the file '
      + 'still can’t be read the next time, it is set aside so it can be repaired or sent to support.',
  };
  const cases = [
    ['unread', { close_to_tray: null, unread: 'settings.json' }, told],
    ['still unread', { close_to_tray: null, unread: 'settings.json' }, null],
    ['read again', { close_to_tray: true }, null],
    ['unread once more', { close_to_tray: null, unread: 'settings.json' }, told],
    ['a name that is not text', { unread: 5 }, null],
    ['an empty name', { unread: '' }, null],
  ];
  for (const [name, answer, notice] of cases) {
    assert.deepEqual(setAsideNotice('settings', answer), notice, name);
  }
});
