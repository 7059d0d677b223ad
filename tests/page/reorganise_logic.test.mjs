import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  RO_FOLDER_CAP, RO_FILE_CAP, folderSegments, originText, rootName, buildReorgTrees, boxState, branchSlices,
  subtreeMovers, reorgCountLine, reorgApplyLabel, inPlaceText, showMoreLabel, cleanFolderName,
  sampleNamesFromRuleset, previewNames, buildPreviewTree, layoutFromEditor, LO_TEMPLATES, blankLayout, copyLayout,
  mixedTopFolders, mixedTopFoldersText, previewFailedText,
} from '../../ui/src/views/reorganise/logic.js';

const row = (old, relOld, relNew, { moves = true, collision = false, long = false } = {}) => ({
  old_path: `/r/${relOld === '(root)' ? '' : `${relOld}/`}${old}`,
  new_path: `/r/${relNew ? `${relNew}/` : ''}${old}`,
  rel_old: relOld, rel_new: relNew, file_name: old, moves, collision, path_too_long: long,
});

test('relative folders cut at "/" only; "(root)" and "" are the root', () => {
  const cases = [
    ['(root)', []], ['', []], ['a/b', ['a', 'b']], ['a\\b', ['a\\b']], ['x/a\\b', ['x', 'a\\b']], ['/a//b/', ['a', 'b']], [undefined, []],
  ];
  for (const [rel, want] of cases) assert.deepEqual(folderSegments(rel), want, String(rel));
  assert.equal(originText('(root)'), '/');
  assert.equal(originText(''), '/');
  assert.equal(originText('x\\y/z'), 'x\\y/z');
  assert.equal(rootName('/data/Job 42/'), 'Job 42');
  assert.equal(rootName(''), 'This folder');
});

test('the trees place movers, blocked files and files in place as the view shows them', () => {
  const plans = [
    row('a.dwg', '(root)', 'dwg'),
    row('b.pdf', 'old', 'pdf', { long: true }),
    row('c.dwg', 'dwg', 'dwg', { moves: false }),
    row('d.dwg', 'x', 'dwg', { collision: true }),
  ];
  const t = buildReorgTrees(plans);
  assert.deepEqual(t.movable.map((p) => p.file_name), ['a.dwg', 'b.pdf']);
  assert.equal(t.blocked, 1);
  assert.equal(t.overLong, 1);
  assert.deepEqual([...t.newFolders].sort(), ['pdf']);
  assert.deepEqual(t.now.files.map((f) => `${f.name}:${f.state}`), ['a.dwg:leaving']);
  assert.deepEqual(t.after.folders.get('x').files.map((f) => `${f.name}:${f.state}`), ['d.dwg:blocked']);
  assert.deepEqual(t.after.folders.get('dwg').files.map((f) => `${f.name}:${f.state}`), ['a.dwg:arriving', 'c.dwg:stay']);
  const arriving = t.after.folders.get('pdf').files[0];
  assert.equal(arriving.from, 'old');
  assert.equal(arriving.overLong, true);
  assert.equal(reorgCountLine({ movable: 2, newFolders: t.newFolders.size, blocked: 1, overLong: 1 }),
    '2 to move · 1 new folder · 1 held back · ⚠ 1 over path limit');
  assert.equal(reorgCountLine({ movable: 3, newFolders: 0, blocked: 0, overLong: 0 }), '3 to move');
});

test('a branch draws the moves first: folders that hold one before those that do not, blocked files last', () => {
  // Blocked files stay where they are, in folders that sort first by name ("Admin", "A-01"
  // before "dwg"): the After tree must still open on the moves.
  const plans = [
    row('plan.dwg', 'Admin', 'dwg', { collision: true }),
    row('x.dwg', 'A-01', 'dwg', { collision: true }),
    row('keep.txt', 'A-01', 'A-01', { moves: false }),
    row('late.dwg', '(root)', 'dwg', { collision: true }),
    row('a.dwg', '(root)', 'dwg'),
    row('b.dwg', '(root)', 'dwg/sub'),
    row('c.pdf', 'zz', 'pdf'),
    row('here.txt', '(root)', '(root)', { moves: false }),
  ];
  const t = buildReorgTrees(plans);
  const names = (slice) => ({ folders: slice.folders.map((n) => n.name), files: slice.files.map((f) => `${f.name}:${f.state}`) });
  assert.deepEqual(names(branchSlices(t.after)), { folders: ['dwg', 'pdf', 'A-01', 'Admin'], files: ['here.txt:stay', 'late.dwg:blocked'] });
  assert.deepEqual(names(branchSlices(t.after.folders.get('dwg'))), { folders: ['sub'], files: ['a.dwg:arriving'] });
  assert.deepEqual(names(branchSlices(t.after.folders.get('A-01'))), { folders: [], files: ['keep.txt:stay', 'x.dwg:blocked'] });
  // The Now tree alike: the folders files leave first; its own root keeps blocked files last.
  assert.deepEqual(names(branchSlices(t.now)), {
    folders: ['zz', 'A-01', 'Admin'], files: ['a.dwg:leaving', 'b.dwg:leaving', 'here.txt:stay', 'late.dwg:blocked'],
  });
  // The cap cuts the ordered list: the blocked files are the ones behind "Show more".
  const many = [];
  for (let i = 0; i < 3; i += 1) many.push(row(`blocked${i}.dwg`, 'f', 'dwg', { collision: true }));
  for (let i = 0; i < 3; i += 1) many.push(row(`m${i}.dwg`, 'f', 'g'));
  const flat = branchSlices(buildReorgTrees(many).now.folders.get('f'), 100, 4);
  assert.deepEqual(flat.files.map((f) => f.name), ['m0.dwg', 'm1.dwg', 'm2.dwg', 'blocked0.dwg']);
  assert.deepEqual(flat.moreFiles.map((f) => f.name), ['blocked1.dwg', 'blocked2.dwg']);
});

test('a branch draws 100 folders and 200 files, the rest behind "Show more"', () => {
  const plans = [];
  for (let i = 0; i < 250; i += 1) plans.push(row(`f${i}.dwg`, 'flat', 'dwg'));
  for (let i = 0; i < 103; i += 1) plans.push(row(`g${i}.dwg`, `k${String(i).padStart(3, '0')}`, `k${String(i).padStart(3, '0')}`, { moves: false }));
  const t = buildReorgTrees(plans);
  const flat = branchSlices(t.after.folders.get('dwg'));
  assert.equal(flat.files.length, RO_FILE_CAP);
  assert.equal(flat.moreFiles.length, 50);
  assert.equal(showMoreLabel(flat.moreFiles.length, 'file'), 'Show 50 more files');
  assert.equal(showMoreLabel(1, 'folder'), 'Show 1 more folder');
  const top = branchSlices(t.now);
  assert.equal(top.folders.length, RO_FOLDER_CAP);
  assert.deepEqual(top.moreFolders.map((n) => n.name), ['k099', 'k100', 'k101', 'k102']);
  assert.equal(top.folders[0].name, 'flat');
});

test('a folder box reflects movers that are not drawn, and every mover stays selectable', () => {
  const plans = [];
  for (let i = 0; i < 250; i += 1) plans.push(row(`f${i}.dwg`, '(root)', `dwg/sub${i % 2}`));
  const t = buildReorgTrees(plans);
  const dwg = t.after.folders.get('dwg');
  const selection = new Set(t.movable.map((p) => p.old_path));
  assert.equal(subtreeMovers(dwg).length, 250);
  assert.equal(boxState(dwg, selection), 'all');
  selection.delete('/r/f249.dwg');  // far behind the file cap of its folder
  assert.equal(boxState(dwg, selection), 'some');
  assert.equal(boxState(dwg.folders.get('sub0'), selection), 'all');
  for (const m of subtreeMovers(dwg.folders.get('sub1'))) selection.delete(m);
  assert.equal(boxState(dwg.folders.get('sub1'), selection), 'none');
  assert.equal(selection.size, 125);
});

test('the apply label and the counts group their digits', () => {
  assert.equal(reorgApplyLabel(300, 300), 'Apply 300 moves');
  assert.equal(reorgApplyLabel(1, 1), 'Apply 1 move');
  assert.equal(reorgApplyLabel(299, 300), 'Apply 299 of 300');
  const g = (n) => n.toLocaleString();
  assert.equal(reorgApplyLabel(12000, 12000), `Apply ${g(12000)} moves`);
  assert.equal(reorgApplyLabel(1500, 12000), `Apply ${g(1500)} of ${g(12000)}`);
  assert.equal(reorgCountLine({ movable: 12000, newFolders: 1, blocked: 3000, overLong: 1000 }),
    `${g(12000)} to move · 1 new folder · ${g(3000)} held back · ⚠ ${g(1000)} over path limit`);
});

test('the in-place sentence agrees with its count: one file is "the only file"', () => {
  const cases = [
    [1, 'By file type', 'The only file is already in the right folder for “By file type”.'],
    [2, 'By file type', 'All 2 files are already in the right folders for “By file type”.'],
    [0, '', 'All 0 files are already in the right folders for “this layout”.'],
    [1200, 'X', `All ${(1200).toLocaleString()} files are already in the right folders for “X”.`],
  ];
  for (const [total, name, want] of cases) assert.equal(inPlaceText(total, name), want);
});

test('folder names are cleaned as the core cleans them', () => {
  const cases = [
    ['Drawings', 'Drawings'], ['a"*/:<>?\\|b', 'ab'], ['???', ''], [' Unsorted. ', 'Unsorted'], ['...', ''],
    ['..', ''], ['. . x . .', '. x .'], ['a\tb\u0000c\u0085d\u009f', 'abcd'], ['\u2003A\u00a0', 'A'], ['CON', 'CON'],
  ];
  for (const [input, want] of cases) assert.equal(cleanFolderName(input), want, JSON.stringify(input));
});

const token = (f) => (f.kind.type === 'enum' ? (f.kind.allowed[0] ?? '') : f.name === 'Blank' ? '' : f.name.toUpperCase());

test('sample names fan out over the first enum field with values, then the loose drawing', () => {
  const ruleset = {
    separator: '_-',
    fields: [
      { name: 'Project', kind: { type: 'text' } },
      { name: 'Empty', kind: { type: 'enum', allowed: [] } },
      { name: 'Discipline', kind: { type: 'enum', allowed: ['A', 'S', 'M', 'E', 'C'] } },
      { name: 'Blank', kind: { type: 'text' } },
    ],
  };
  assert.deepEqual(sampleNamesFromRuleset(ruleset, token),
    ['PROJECT_A.dwg', 'PROJECT_S.pdf', 'PROJECT_M.rvt', 'loose drawing.dwg']);
  assert.deepEqual(sampleNamesFromRuleset({ separator: '', fields: [] }, token), ['sample1.dwg', 'loose drawing.dwg']);
  assert.deepEqual(sampleNamesFromRuleset({ separator: '', fields: [{ name: 'Sheet', kind: { type: 'text' } }] }, token),
    ['SHEET.dwg', 'loose drawing.dwg']);
});

test('the preview uses the held dry run only for the shared folder, at most 80 names', () => {
  const plans = Array.from({ length: 300 }, (_, i) => ({ file_name: i === 0 ? '' : `n${i}.dwg` }));
  const held = previewNames({ plans, planRoot: '/d/Job 7', sharedFolder: '/d/Job 7', ruleset: { fields: [] }, sampleToken: token });
  assert.equal(held.names.length, 80);
  assert.equal(held.names[0], 'n1.dwg');
  assert.equal(held.source, 'your files in Job 7');
  const other = previewNames({ plans, planRoot: '/d/Job 7', sharedFolder: '/d/Job 8', ruleset: { fields: [] }, sampleToken: token });
  assert.equal(other.source, 'sample files');
  assert.deepEqual(other.names, ['sample1.dwg', 'loose drawing.dwg']);
});

test('the preview tints files under the fallback at any level, and such folders', () => {
  const rows = [
    { name: 'EL-1.dwg', subpath: 'Drawings/EL' },
    { name: 'loose drawing.dwg', subpath: 'Drawings/Unsorted' },
    { name: 'x.dwg', subpath: 'Unsorted/dwg' },
    { name: 'y.dwg', subpath: 'Unsorted files' },
  ];
  const { root, parked } = buildPreviewTree(rows, ' Unsorted. ');
  assert.equal(parked, 'Unsorted');
  const drawings = root.folders.get('Drawings');
  assert.equal(drawings.folders.get('EL').files[0].state, 'stay');
  assert.equal(drawings.folders.get('Unsorted').files[0].state, 'fallback');
  assert.equal(root.folders.get('Unsorted').folders.get('dwg').files[0].state, 'fallback');
  assert.equal(root.folders.get('Unsorted files').files[0].state, 'stay');
  assert.equal(buildPreviewTree(rows, '').parked, 'Unsorted');
});

test('reading the editor trims texts and reads an empty fallback as "Unsorted"', () => {
  const layout = layoutFromEditor('  Mine ', '  ', [
    { type: 'literal', text: ' Drawings ' }, { type: 'field', text: ' Discipline' }, { type: 'ext', text: '' },
  ]);
  assert.deepEqual(layout, {
    name: 'Mine', fallback: 'Unsorted',
    segments: [{ type: 'literal', value: 'Drawings' }, { type: 'field', name: 'Discipline' }, { type: 'ext' }],
  });
});

test('templates are copied, never changed, and the blank layout is "Untitled layout"', () => {
  assert.deepEqual(LO_TEMPLATES.map((t) => t.label),
    ['By file type', 'Discipline → file type', 'Project → Discipline', 'Drawings → Discipline']);
  const first = copyLayout(LO_TEMPLATES[3].layout);
  first.segments[0].value = 'Changed';
  const second = copyLayout(LO_TEMPLATES[3].layout);
  assert.equal(second.segments[0].value, 'Drawings');
  assert.deepEqual(blankLayout(), { name: 'Untitled layout', segments: [{ type: 'ext' }], fallback: 'Unsorted' });
});

test('the builder holds a layout as it edits it and hands the same layout to the dry run', async () => {
  const { holdLayout, readLayout, editorLayoutName } = await import('../../ui/src/views/reorganise/builder_state.js');
  const lo = (await import('../../ui/src/views/reorganise/state.js')).state.layout;
  const stored = {
    name: ' By discipline ', fallback: '',
    segments: [{ type: 'literal', value: 'Drawings' }, { type: 'field', name: 'Discipline' }, { type: 'ext' }, { type: 'odd' }],
  };
  holdLayout(stored);
  assert.deepEqual(lo.segments.map((s) => [s.type, s.text]), [['literal', 'Drawings'], ['field', 'Discipline'], ['ext', ''], ['ext', '']]);
  assert.equal(editorLayoutName(), 'By discipline');
  // Edits go to the held layout, not to the form: a segment's text, then its place.
  lo.segments[0].text = ' Sheets ';
  lo.segments.reverse();
  assert.deepEqual(readLayout(), {
    name: 'By discipline',
    fallback: 'Unsorted',
    segments: [{ type: 'ext' }, { type: 'ext' }, { type: 'field', name: 'Discipline' }, { type: 'literal', value: 'Sheets' }],
  });
  holdLayout({ name: 'Empty' });
  assert.deepEqual(readLayout(), { name: 'Empty', fallback: 'Unsorted', segments: [] });
});

test('a layout with no level above the file type says how many top-level folders it mixes', () => {
  const move = (rel_old, extra = {}) => ({ rel_old, rel_new: 'dwg', file_name: 'a.dwg', moves: true, ...extra });
  const share = [move('Mill Lane/Drawings'), move('Mill Lane'), move('Quay St/CAD'), move('Harbour'), move('(root)'),
    move('Old', { collision: true, reason: 'in use' }), move('Kept', { moves: false })];
  const byType = { segments: [{ type: 'ext' }] };
  const cases = [
    ['by file type over three projects', byType, share, 3],
    ['by type, then a field', { segments: [{ type: 'ext' }, { type: 'field', name: 'Discipline' }] }, share, 3],
    ['no level at all', { segments: [] }, share, 3],
    ['a level above the type keeps them apart', { segments: [{ type: 'field', name: 'Project' }, { type: 'ext' }] }, share, 0],
    ['a fixed folder above the type parts nothing', { segments: [{ type: 'literal', value: 'Drawings' }, { type: 'ext' }] }, share, 3],
    ['a field with no type level parts them', { segments: [{ type: 'field', name: 'Discipline' }] }, share, 0],
    ['one top-level folder mixes nothing', byType, [move('Mill Lane/A'), move('Mill Lane/B'), move('(root)')], 0],
    ['files that stay or are skipped are not moved together', byType, [move('A'), move('B', { collision: true }), move('C', { moves: false })], 0],
  ];
  for (const [what, layout, plans, want] of cases) assert.equal(mixedTopFolders(layout, plans), want, what);
  assert.equal(mixedTopFoldersText(8), 'Files of 8 top-level folders will be mixed: this layout has no level above the file type, so each type’s folder takes the files of all of them.');
});

test('a failed preview offers no second try where one cannot help', () => {
  const cases = [
    ['Folder not found: /srv/jobs/Mill Lane', 'Folder not found: /srv/jobs/Mill Lane'],
    ['Not a folder: /srv/jobs/plan.dwg', 'Not a folder: /srv/jobs/plan.dwg'],
    ['plan task failed: out of memory', 'Try previewing again — plan task failed: out of memory'],
  ];
  for (const [error, want] of cases) assert.equal(previewFailedText(error), want, error);
});
