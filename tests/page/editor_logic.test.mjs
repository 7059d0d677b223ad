import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  buildExampleName, exampleState, validateDraft, saveSummary, titleCase,
  splitList, splitExtensions, suggestExportName, splitExampleLines, testerAnnouncement, exportStamp, blankRuleset,
  formOf, rulesetOf, fieldOf, draftOf, moveItem, discardQuestion, revertQuestion,
} from '../../ui/src/views/editor/logic.js';
import { quoted } from '../../ui/src/kit/format.js';
import { sampleToken, formatDatePattern } from '../../ui/src/kit/sample_token.js';

const DAY = new Date(2026, 2, 7); // 7 March 2026, local time

test('sampleToken gives each kind its sample before letter case', () => {
  const cases = [
    [{ type: 'sequence', digits: 5 }, '00101'],
    [{ type: 'sequence', digits: 4 }, '0101'],
    [{ type: 'sequence', digits: 3 }, '101'],
    [{ type: 'sequence', digits: 2 }, '01'],
    [{ type: 'sequence', digits: 1 }, '1'],
    [{ type: 'sequence', digits: 0 }, '1'],
    [{ type: 'revision', prefix: '', letters: false, digits: 3 }, '001'],
    [{ type: 'revision', prefix: '', letters: true, digits: 0 }, 'A'],
    [{ type: 'revision', prefix: 'R', letters: false, digits: 0 }, 'R1'],
    [{ type: 'revision', letters: true }, 'RevA'],
    [{ type: 'literal', value: 'ACME' }, 'ACME'],
    [{ type: 'literal', value: '' }, 'TEXT'],
    [{ type: 'enum', allowed: ['S', 'M'] }, 'S'],
    [{ type: 'enum', allowed: [] }, 'A'],
    [{ type: 'date', pattern: 'DD-MMM-YY' }, '07-Mar-26'],
    [{ type: 'date', pattern: '' }, '2026-03-07'],
    [{ type: 'text' }, 'Zone'],
    [{ type: 'regex', pattern: '^x$' }, 'Zone'],
  ];
  for (const [kind, want] of cases) {
    assert.equal(sampleToken({ name: 'Zone', kind }, DAY), want, JSON.stringify(kind));
  }
  assert.equal(sampleToken({ name: '', kind: { type: 'text' } }, DAY), 'Name');
  assert.equal(sampleToken({ name: '', kind: { type: 'regex', pattern: 'x' } }, DAY), 'value');
});

test('date patterns replace YYYY before YY and MMM before MM', () => {
  const cases = [
    ['YYYY-MM-DD', '2026-03-07'], ['YYYYMMDD', '20260307'], ['DD-MMM-YY', '07-Mar-26'], ['YYMMDD', '260307'],
    ['MMM YYYY', 'Mar 2026'], ['no tokens', 'no tokens'],
  ];
  for (const [pattern, want] of cases) assert.equal(formatDatePattern(pattern, DAY), want, pattern);
});

test('title case upper-cases the first word character after each boundary and keeps the rest', () => {
  assert.equal(titleCase('floor plan-level 2'), 'Floor Plan-Level 2');
  assert.equal(titleCase('mcDONALD o’neil'), 'McDONALD O’Neil');
});

test('the example joins cased tokens, the title sample and the first allowed extension', () => {
  const r = {
    separator: '_',
    fields: [
      { name: 'project', kind: { type: 'text' }, case: 'upper' },
      { name: 'x', kind: { type: 'enum', allowed: ['ab'] }, case: 'title' },
      { name: 'n', kind: { type: 'sequence', digits: 4 }, case: 'lower' },
      { name: 'lit', kind: { type: 'literal', value: 'KeepCase' }, case: 'lower' },
    ],
    title: { name: 'Title', separator: '--', case: 'upper', optional: false },
    allowed_ext: ['DXF', 'dwg'],
    lowercase_ext: true,
  };
  assert.equal(buildExampleName(r, DAY), 'PROJECT_Ab_0101_KeepCase--FLOOR PLAN.dxf');
  assert.equal(buildExampleName({ ...r, lowercase_ext: false }, DAY), 'PROJECT_Ab_0101_KeepCase--FLOOR PLAN.DXF');
  assert.equal(buildExampleName({ ...r, title: null, allowed_ext: [], separator: '' }, DAY), 'PROJECT-Ab-0101-KeepCase.dwg');
  assert.equal(buildExampleName({ ...r, fields: [] }, DAY), '—');
  assert.equal(buildExampleName(blankRuleset(), DAY), 'name.dwg');
});

test('the example state: nothing, problems, approximate for a pattern field, else compliant', () => {
  const regex = [{ kind: { type: 'regex' } }];
  const text = [{ kind: { type: 'text' } }];
  assert.deepEqual(exampleState('—', 2, regex), { tag: '', compliant: false });
  assert.deepEqual(exampleState('a.dwg', 1, regex), { tag: 'sample only — has fields to fix', compliant: false });
  assert.deepEqual(exampleState('a.dwg', 0, regex), { tag: 'approximate — test a real name below', compliant: false });
  assert.deepEqual(exampleState('a.dwg', 0, text), { tag: '✓ compliant', compliant: true });
});

const row = (name, type, extra = {}) => ({ name, type, literal: '', allowed: [], pattern: '', datePattern: '', digits: '3', ...extra });
const messages = (draft) => validateDraft(draft).map((p) => [p.row, p.control, p.message]);

test('the checks before Save give the exact texts, at most one a row', () => {
  const cases = [
    [{ fields: [row('Disc', 'enum')] }, [[0, 'param', 'List the values “Disc” accepts (e.g. A, S, M), or change its type.']]],
    [{ separator: '-', fields: [row('Disc', 'enum', { allowed: ['A', 'A-1'] })] },
      [[0, 'param', 'A value in “Disc” contains the separator “-”, so it can never match. Use values without “-”, or change the separator.']]],
    [{ separator: '_', fields: [row('Disc', 'enum', { allowed: ['A', 'A-1'] })] }, []],
    [{ fields: [row('', 'literal', { literal: '   ' })] }, [[0, 'param', 'Type the fixed text “Field 1” must contain, or remove the field.']]],
    [{ separator: '', fields: [row('Co', 'literal', { literal: 'AB-C' })] },
      [[0, 'param', 'The fixed text in “Co” contains the separator “-”, so it can never match. Use text without “-”, or change the separator.']]],
    [{ fields: [row('Code', 'regex', { pattern: ' ' })] }, [[0, 'param', 'Enter a pattern for “Code” (e.g. ^[A-Z]\\d{3}$), or change its type.']]],
    [{ fields: [row('Code', 'regex', { pattern: '(?P<x>[A-Z])' })] }, []],
    // The core refused the pattern as typed: Save stops on it like any other problem.
    [{ fields: [row('Code', 'regex', { pattern: '[A-Z', patternError: 'missing ]' })] }, [[0, 'param', '“Code” pattern isn’t valid: missing ]']]],
    [{ fields: [row('Code', 'regex', { pattern: '[A-Z]', patternError: '' })] }, []],
    [{ fields: [row('When', 'date', { datePattern: '' })] }, [[0, 'param', 'Enter a date format for “When” (e.g. YYYY-MM-DD).']]],
    [{ fields: [row('N', 'sequence', { digits: '0' })] }, [[0, 'param', 'Use at least 1 digit for the zero-padded number “N”.']]],
    [{ fields: [row('N', 'sequence', { digits: '2.5' })] }, [[0, 'param', 'Use at least 1 digit for the zero-padded number “N”.']]],
    [{ fields: [row('N', 'sequence', { digits: '' })] }, [[0, 'param', 'Use at least 1 digit for the zero-padded number “N”.']]],
    [{ fields: [row('R', 'revision'), row('T', 'text')] }, []],
    [{ fields: [] }, [[-1, 'addField', 'Add at least one field — a standard with no fields and no title matches nothing.']]],
    [{ fields: [], titleOn: true, titleSeparator: '_' }, []],
    [{ separator: '_', titleOn: true, titleSeparator: '', fields: [row('A', 'text')] },
      [[-1, 'titleSeparator', 'The title separator must differ from the field separator “_”.']]],
    [{ separator: '', titleOn: true, titleSeparator: '-', fields: [row('A', 'text')] },
      [[-1, 'titleSeparator', 'The title separator must differ from the field separator “-”.']]],
  ];
  for (const [draft, want] of cases) assert.deepEqual(messages(draft), want, JSON.stringify(draft));
});

test('a duplicate name is reported only on rows without another problem; blank names never clash', () => {
  const draft = { fields: [row('Disc', 'enum'), row(' Disc ', 'text'), row('', 'text'), row('', 'text')] };
  assert.deepEqual(messages(draft), [
    [0, 'param', 'List the values “Disc” accepts (e.g. A, S, M), or change its type.'],
    [1, 'name', 'Another field is also named “Disc” — give each field a unique name.'],
  ]);
});

test('the Save summary is the one message, or the count', () => {
  const three = validateDraft({ fields: [row('A', 'enum'), row('B', 'date'), row('C', 'sequence', { digits: '0' })] });
  assert.equal(three.length, 3);
  assert.equal(saveSummary(three), 'Fix 3 highlighted fields before saving.');
  assert.equal(saveSummary(three.slice(0, 1)), 'List the values “A” accepts (e.g. A, S, M), or change its type.');
});

test('comma lists and extensions', () => {
  assert.deepEqual(splitExtensions('.DWG, , pdf'), ['DWG', 'pdf']);
  assert.deepEqual(splitExtensions('..dwg, .'), ['.dwg']);
  assert.deepEqual(splitList(' *.bak ,, ~$* '), ['*.bak', '~$*']);
  assert.deepEqual(splitList(''), []);
});

test('the suggested export name turns runs of refused characters into one hyphen', () => {
  const cases = [
    ['A/B:C?', 'A-B-C-.dvstd'], ['  Plain name ', 'Plain name.dvstd'], ['a\\/*b', 'a-b.dvstd'],
    ['<|>', '-.dvstd'], ['   ', 'standard.dvstd'], ['', 'standard.dvstd'], ['x"y', 'x-y.dvstd'],
  ];
  for (const [name, want] of cases) assert.equal(suggestExportName(name), want, name);
});

test('example lines: LF or CR LF, trimmed, blanks dropped', () => {
  assert.deepEqual(splitExampleLines(' A-101.dwg \r\n\r\n  \nS-201.dwg\n'), ['A-101.dwg', 'S-201.dwg']);
  assert.equal(splitExampleLines('a\n\n   \nb').length, 2);
});

test('the tester speaks one sentence per status', () => {
  const cases = [
    [{ status: 'compliant', new_name: 'a.dwg', reason: '' }, 'a.dwg: already compliant.'],
    [{ status: 'fix', new_name: 'A.dwg', reason: 'letter case' }, 'a.dwg: would be renamed to A.dwg. letter case'],
    [{ status: 'fix', new_name: 'A.dwg', reason: '' }, 'a.dwg: would be renamed to A.dwg.'],
    [{ status: 'review', new_name: 'a.dwg', reason: 'no code' }, 'a.dwg: needs review. no code'],
    [{ status: 'ignored', new_name: 'a.dwg', reason: 'skip' }, 'a.dwg: ignored. skip'],
  ];
  for (const [check, want] of cases) assert.equal(testerAnnouncement('a.dwg', check), want);
});

test('the export time is UTC with milliseconds and a trailing Z', () => {
  assert.equal(exportStamp(new Date(Date.UTC(2026, 0, 2, 3, 4, 5, 6))), '2026-01-02T03:04:05.006Z');
});

test('a new standard leaves CAD lock and autosave files alone, as the built-in ones do', () => {
  assert.deepEqual(blankRuleset().ignore,
    ['*.bak', '*.tmp', '~$*', 'Thumbs.db', '.DS_Store', '*.dwl', '*.dwl2', '*.sv$']);
});

test('a stored standard read back from the form is the same standard', () => {
  const stored = {
    name: 'Office', separator: '_',
    fields: [
      { name: 'Disc', kind: { type: 'enum', allowed: ['A', 'S'] }, case: 'upper', optional: false },
      { name: 'Co', kind: { type: 'literal', value: 'ACME' }, case: 'asis', optional: true },
      { name: 'Sheet', kind: { type: 'sequence', digits: 5 }, case: 'asis', optional: false },
      { name: 'Rev', kind: { type: 'revision', prefix: '', letters: false, digits: 3 }, case: 'asis', optional: false },
      { name: 'Mark', kind: { type: 'revision', prefix: 'R', letters: true, digits: 0 }, case: 'asis', optional: false },
      { name: 'Issued', kind: { type: 'date', pattern: 'YYMMDD' }, case: 'asis', optional: false },
      { name: 'Code', kind: { type: 'regex', pattern: '^(?P<c>[A-Z]{2})$' }, case: 'lower', optional: false },
      { name: 'Zone', kind: { type: 'text' }, case: 'title', optional: false },
    ],
    lowercase_ext: true, allowed_ext: ['dwg', 'pdf'], apply_ext: ['dwg'], ignore: ['*.bak', '~$*'],
    transforms: [{ find: ' (\\d{4}) ', replace: ' $1', all: true }],
    title: { name: 'Title', separator: '~', case: 'lower', optional: true },
  };
  assert.deepEqual(rulesetOf(formOf(stored)), stored);
  // Texts as typed: lists split and trimmed, blank clean-up rules dropped, an empty title
  // separator read as "_", an empty separator as "-".
  const form = formOf(blankRuleset());
  Object.assign(form, { name: '  Typed  ', separator: '', allowedExt: '.DWG, , pdf', ignore: ' *.bak ,, ', titleOn: true, titleSeparator: '' });
  form.transforms = [{ find: '   ', replace: 'x', all: false }];
  const read = rulesetOf(form);
  assert.equal(read.name, 'Typed');
  assert.equal(read.separator, '-');
  assert.deepEqual(read.allowed_ext, ['DWG', 'pdf']);
  assert.deepEqual(read.ignore, ['*.bak']);
  assert.deepEqual(read.transforms, []);
  assert.deepEqual(read.title, { name: 'Title', separator: '_', case: 'asis', optional: false });
  assert.equal(rulesetOf(null), null);
});

test('a field keeps what was typed for each kind it showed; a new kind starts from its defaults', () => {
  const field = fieldOf({ name: 'Disc', kind: { type: 'enum', allowed: ['A', 'B'] }, case: 'nonsense', optional: false });
  assert.equal(field.case, 'asis', 'an unknown case reads as as-is');
  const kind = () => rulesetOf({ ...formOf(blankRuleset()), fields: [field] }).fields[0].kind;
  field.type = 'regex';
  assert.deepEqual(kind(), { type: 'regex', pattern: '' });
  field.type = 'revision';
  assert.deepEqual(kind(), { type: 'revision', prefix: 'Rev', letters: true, digits: 0 });
  field.params.revision = { ...field.params.revision, style: 'numeric', digits: 'x' };
  assert.deepEqual(kind(), { type: 'revision', prefix: 'Rev', letters: false, digits: 0 }, 'digits not a number read as 0');
  field.type = 'enum';
  assert.deepEqual(kind(), { type: 'enum', allowed: ['A', 'B'] });
  field.type = 'sequence';
  assert.equal(draftOf({ ...formOf(blankRuleset()), fields: [field] }).fields[0].digits, '3');
});

test('a pattern the core refused counts only while the pattern is the one it judged', () => {
  const field = fieldOf({ name: 'Code', kind: { type: 'regex', pattern: ' (?=x) ' }, case: 'asis', optional: false });
  const judged = () => draftOf({ ...formOf(blankRuleset()), fields: [field] }).fields[0].patternError;
  assert.equal(judged(), null, 'not checked yet');
  field.verdict = { pattern: '(?=x)', error: 'invalid perl operator: (?=' };
  assert.equal(judged(), 'invalid perl operator: (?=');
  field.params.regex = { pattern: '(?=y)' };
  assert.equal(judged(), null, 'typed again since');
});

test('moving an item puts it at the index asked for', () => {
  const cases = [
    [0, 2, ['b', 'c', 'a']],
    [2, 0, ['c', 'a', 'b']],
    [1, 1, ['a', 'b', 'c']],
    [0, 9, ['b', 'c', 'a']],
  ];
  for (const [from, to, want] of cases) {
    const list = ['a', 'b', 'c'];
    moveItem(list, from, to);
    assert.deepEqual(list, want, `${from} -> ${to}`);
  }
});

test('names in the messages: a name’s own double quotes nest as single ones; Revert names a draft it throws away', () => {
  const cases = [
    [quoted('Office A'), '“Office A”'],
    [quoted('Learned from “your examples”'), '“Learned from ‘your examples’”'],
    [quoted('say "hi"'), '“say "hi"”'],
    [discardQuestion('Learned from “Drawings”'), 'You have unsaved edits to “Learned from ‘Drawings’”. Switching away will lose them.'],
    [discardQuestion(''), 'You have unsaved edits to “this standard”. Switching away will lose them.'],
    [revertQuestion('Office A', null), 'Discard your edits to “Office A” and reload the saved version?'],
    [revertQuestion('Office A', ' Tpl '), 'Discard the draft “Tpl” and reload the saved “Office A”?'],
    [revertQuestion('Office A', '  '), 'Discard this draft and reload the saved “Office A”?'],
    [revertQuestion('Office A', 'Learned from “your examples”'), 'Discard the draft “Learned from ‘your examples’” and reload the saved “Office A”?'],
  ];
  for (const [got, want] of cases) assert.equal(got, want);
});
