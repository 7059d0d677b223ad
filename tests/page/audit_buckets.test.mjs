// The audit list's model: proposals bucketed once by type and folder, the capped entries
// drawn from those buckets, and the selection ticks counted over every proposal.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { ProposalBuckets, listEntries, typeKey } from '../../ui/src/views/audit/buckets.js';
import { relFolder } from '../../ui/src/views/audit/logic.js';
import { isSelected, isTicked, canTick, setSelected, selectAllFixes, selectAllState, selectionCounts } from '../../ui/src/views/audit/state.js';

const fix = (path, extra = {}) => ({ status: 'fix', path, old_name: path.split(/[\\/]/).pop(), new_name: 'x', ...extra });
const review = (path) => ({ status: 'review', path, old_name: path.split(/[\\/]/).pop(), new_name: '' });

// What an entry list reads as: "head label (count)" or the row's path.
const shown = (entries) => entries.map((e) => (e.kind === 'head' ? `# ${e.label} (${e.count})` : e.p.path));

test('typeKey: the filter value of a name, dot and all', () => {
  const cases = [['A-101.DWG', '.dwg'], ['plan.v2.Dxf', '.dxf'], ['README', ''], ['.gitignore', ''], ['ends.', ''], ['all', '']];
  for (const [name, want] of cases) assert.equal(typeKey(name), want, name);
});

test('flat entries: fixes then reviews, cut at the cap, counting every visible proposal', () => {
  const proposals = [];
  for (let i = 0; i < 2000; i += 1) proposals.push(i % 400 === 0 ? review(`/r/a/r${i}.dwg`) : fix(`/r/a/f${i}.dwg`));
  for (let i = 0; i < 5; i += 1) proposals.push(fix(`/r/b/g${i}.dwg`));
  const b = new ProposalBuckets(proposals, '/r');
  const { entries, count } = listEntries(b, { filter: 'all', grouped: false, cap: 2000 });
  assert.equal(count, 2005);
  assert.equal(entries.length, 2000);
  assert.ok(entries.every((e) => e.kind === 'row' && e.p.status === 'fix'), 'all 2,000 slots go to fixes before any review');
  assert.equal(entries[1999].p.path, '/r/b/g4.dwg');

  const small = listEntries(new ProposalBuckets(proposals.slice(0, 801), '/r'), { filter: 'all', grouped: false, cap: 2000 });
  assert.deepEqual(shown(small.entries).slice(-3), ['/r/a/r0.dwg', '/r/a/r400.dwg', '/r/a/r800.dwg']);
});

test('grouped entries: labels in character order, heads count against the cap, order kept within a group', () => {
  const proposals = [
    fix('/Jobs/b/1.dwg'), review('/Jobs/a/2.dxf'), fix('/Jobs/3.dwg'), fix('/jobs/a/4.dwg'),
    fix('/Jobs/B/5.dwg'), fix('/Jobs/a/6.dxf'), fix('/Jobs/b/7.dwg'),
  ];
  const b = new ProposalBuckets(proposals, '/Jobs');
  const all = listEntries(b, { filter: 'all', grouped: true, cap: 100 });
  assert.deepEqual(shown(all.entries), [
    '# (root) (1)', '/Jobs/3.dwg',
    '# B (1)', '/Jobs/B/5.dwg',
    // "/jobs/a" differs from the root in letter case only: still relative to it, and one group with "/Jobs/a".
    '# a (3)', '/jobs/a/4.dwg', '/Jobs/a/6.dxf', '/Jobs/a/2.dxf',
    '# b (2)', '/Jobs/b/1.dwg', '/Jobs/b/7.dwg',
  ]);
  assert.equal(all.count, 7);

  const cut = listEntries(b, { filter: 'all', grouped: true, cap: 6 });
  assert.deepEqual(shown(cut.entries), ['# (root) (1)', '/Jobs/3.dwg', '# B (1)', '/Jobs/B/5.dwg', '# a (3)', '/jobs/a/4.dwg']);

  const dxf = listEntries(b, { filter: '.dxf', grouped: true, cap: 100 });
  assert.deepEqual(shown(dxf.entries), ['# a (2)', '/Jobs/a/6.dxf', '/Jobs/a/2.dxf'], 'groups with nothing of that type are left out');
  assert.equal(dxf.count, 2);
  const flatDwg = listEntries(b, { filter: '.dwg', grouped: false, cap: 100 });
  assert.deepEqual(shown(flatDwg.entries), ['/Jobs/b/1.dwg', '/Jobs/3.dwg', '/jobs/a/4.dwg', '/Jobs/B/5.dwg', '/Jobs/b/7.dwg']);
  assert.equal(listEntries(b, { filter: '.pdf', grouped: true, cap: 100 }).entries.length, 0);
});

test('a status changed after bucketing is drawn in its new place', () => {
  const proposals = [review('/r/a/1.dwg'), fix('/r/a/2.dwg')];
  const b = new ProposalBuckets(proposals, '/r');
  assert.deepEqual(shown(listEntries(b, { filter: 'all', grouped: true, cap: 10 }).entries), ['# a (2)', '/r/a/2.dwg', '/r/a/1.dwg']);
  proposals[0].status = 'fix';  // a hand-made name turns a review into a fix
  assert.deepEqual(shown(listEntries(b, { filter: 'all', grouped: true, cap: 10 }).entries), ['# a (2)', '/r/a/1.dwg', '/r/a/2.dwg']);
  assert.deepEqual(shown(listEntries(b, { filter: 'all', grouped: false, cap: 10 }).entries), ['/r/a/1.dwg', '/r/a/2.dwg']);
});

test('group labels match relFolder for every path, whatever the previous path was', () => {
  const paths = [
    'C:\\Jobs\\A\\x.dwg', 'C:\\Jobs\\A\\y.dwg', 'c:\\jobs\\A\\B\\x.dwg', 'C:\\Jobs2\\A\\x.dwg', 'C:\\Jobs\\x.dwg',
    '/data/jobs/a/x.dwg', '/data/jobs/a/b\\c.dwg', '/data/jobs/a/y.dwg', '/data/jobs/ab/x.dwg', '/data/jobsite/a/x.dwg',
    'x.dwg', 'y.dwg', '/data/jobs/a/z.dwg',
  ];
  for (const root of ['C:\\Jobs', '/data/jobs', '/data/jobs/', '/', '']) {
    const proposals = paths.map((p) => fix(p));
    const got = listEntries(new ProposalBuckets(proposals, root), { filter: 'all', grouped: true, cap: 1000 }).entries;
    let label = null;
    for (const e of got) {
      if (e.kind === 'head') label = e.label;
      else assert.equal(label, relFolder(e.p.path, root), `${e.p.path} in ${root}`);
    }
    assert.equal(got.filter((e) => e.kind === 'row').length, paths.length);
  }
});

test('typeCounts: one count per extension, letter case folded', () => {
  const b = new ProposalBuckets([fix('/r/A.DWG'), fix('/r/b.dwg'), fix('/r/README'), review('/r/c.pdf')], '/r');
  assert.deepEqual([...b.typeCounts()].sort(), [['', 1], ['dwg', 2], ['pdf', 1]]);
  // Each name after one of the same written extension: a name that is only the extension, or
  // ends in it after a dot of its own, is still judged by its own last dot.
  const names = ['x.DWG', '.DWG', 'a.b.DWG', 'c..DWG', 'DWG', 'e.DWG.', 'f.DWG', 'g.dwg', 'h.DXF', 'i.DXF.DWG'];
  const tails = new ProposalBuckets(names.map((n) => fix(`/r/${n}`)), '/r');
  assert.deepEqual([...tails.typeCounts()].sort(), [['', 3], ['dwg', 6], ['dxf', 1]]);
  assert.deepEqual(tails.visible('').map((p) => p.old_name), ['.DWG', 'DWG', 'e.DWG.']);
  assert.deepEqual(listEntries(tails, { filter: '.dxf', grouped: true, cap: 10 }).entries.map((e) => e.p?.old_name ?? e.label), ['(root)', 'h.DXF']);
  assert.equal(b.visible('.dwg').length, 2);
  assert.equal(b.visible('.dxf').length, 0);
  assert.ok(b.holds(b.proposals, '/r'));
  assert.ok(!b.holds([...b.proposals], '/r'));
  assert.ok(!b.holds(b.proposals, '/R'));
});

test('typeCounts: names of types seen earlier, interleaved and in many spellings, each counted by its own extension', () => {
  // Types alternate from name to name, as a folder's listing mixes them; an extension seen a
  // few names back decides a name only when the name ends in it after a dot of its own, and
  // more spellings than are remembered are still judged one by one.
  const names = ['a.dwg', 'b.dxf', 'c.pdf', 'd.dwg', '.dxf', 'e.pdf.dwg', 'f.DXF', 'dwg', 'g.x.pdf', 'h.dwg.', 'i.DwG'];
  for (let i = 0; i < 20; i += 1) names.push(`j${i}.e${i}`, `k${i}.dwg`, `l${i}.E${i}`);
  const b = new ProposalBuckets(names.map((n) => fix(`/r/${n}`)), '/r');
  const want = new Map();
  for (const n of names) want.set(typeKey(n), (want.get(typeKey(n)) || 0) + 1);
  assert.deepEqual([...b.typeCounts()].sort(), [...want].map(([k, n]) => [k.slice(1), n]).sort());
  for (const key of want.keys()) {
    assert.deepEqual(b.visible(key).map((p) => p.old_name), names.filter((n) => typeKey(n) === key), `the ${key || 'no extension'} names`);
  }
});

test('selection: ticks count only on selectable fixes; Select all reaches every one', () => {
  const proposals = [fix('/r/1.dwg'), fix('/r/2.dwg', { blocked: 'name taken' }), review('/r/3.dwg'), fix('/r/4.dwg')];
  const [a, blocked, rev, d] = proposals;
  assert.deepEqual(selectionCounts(proposals), { n: 0, total: 2 });
  selectAllFixes(proposals, true);
  assert.deepEqual(selectionCounts(proposals), { n: 2, total: 2 });
  assert.deepEqual([a, blocked, rev, d].map(isSelected), [true, false, false, true]);
  setSelected(a, false);
  assert.deepEqual(selectionCounts(proposals), { n: 1, total: 2 });
  // A review given a name by hand becomes a fix, unticked until the user or the drawer ticks it.
  rev.status = 'fix';
  assert.deepEqual(selectionCounts(proposals), { n: 1, total: 3 });
  setSelected(rev, true);
  // A tick on a row that is then blocked stops counting; unblocked, it counts again.
  d.blocked = 'missing';
  assert.deepEqual(selectionCounts(proposals), { n: 1, total: 2 });
  assert.equal(isSelected(d), false);
  delete d.blocked;
  assert.deepEqual(selectionCounts(proposals), { n: 2, total: 3 });
  selectAllFixes(proposals, false);
  assert.deepEqual(selectionCounts(proposals), { n: 0, total: 3 });
});

test('Select all leaves guessed reorders to the user, unless asked to include them', () => {
  const guess = (path) => fix(path, { reason: 'fixed: reordered to match the standard' });
  const proposals = [fix('/r/1.dwg'), guess('/r/2.dwg'), fix('/r/3.dwg'), guess('/r/4.dwg')];
  const [a, g1, , g2] = proposals;
  selectAllFixes(proposals, true);
  assert.deepEqual(proposals.map(isSelected), [true, false, true, false]);
  assert.deepEqual(selectAllState(proposals), { checked: true, indeterminate: false }, 'every fix it would tick is ticked');
  // A guess ticked by hand stays ticked through another Select all; clearing clears it too.
  setSelected(g1, true);
  selectAllFixes(proposals, true);
  assert.deepEqual(proposals.map(isSelected), [true, true, true, false]);
  setSelected(a, false);
  assert.deepEqual(selectAllState(proposals), { checked: false, indeterminate: true });
  selectAllFixes(proposals, false);
  assert.equal(selectionCounts(proposals).n, 0);
  assert.deepEqual(selectAllState(proposals), { checked: false, indeterminate: false });
  selectAllFixes(proposals, true, { withGuessed: true });
  assert.deepEqual(proposals.map(isSelected), [true, true, true, true]);
  setSelected(g2, false);
  assert.deepEqual(selectAllState(proposals, { withGuessed: true }), { checked: false, indeterminate: true });
  assert.deepEqual(selectAllState(proposals), { checked: true, indeterminate: false });
  // Only guesses in view: nothing for Select all to tick by itself.
  assert.deepEqual(selectAllState([guess('/r/5.dwg')]), { checked: false, indeterminate: false });
});

test('fixes that want one name: none ticked for the user, and one ticked keeps the rest out', () => {
  const a = fix('/r/Site Plan.dwg');
  const b = fix('/r/Site_Plan.dwg');
  const c = fix('/r/site plan.dwg');
  const other = fix('/r/other.dwg');
  const group = [a, b, c];
  for (const p of group) p.clash = group;
  const all = [a, b, c, other];
  selectAllFixes(all, true);
  assert.deepEqual(all.map(isSelected), [false, false, false, true], 'Select all leaves the choice to the user');
  assert.deepEqual(selectAllState(all), { checked: true, indeterminate: false });
  assert.deepEqual(selectionCounts(all), { n: 1, total: 4 });

  setSelected(b, true);
  assert.deepEqual(all.map(isSelected), [false, true, false, true]);
  assert.deepEqual(all.map(canTick), [false, true, false, true], 'the others wait while one is ticked');
  assert.deepEqual(selectionCounts(all), { n: 2, total: 2 });

  // Two of one group ticked (an undone apply ticks its rows again): neither is sent, both
  // can be unticked; once all but one are, the one left is sent.
  setSelected(a, true);
  assert.deepEqual(all.map(isSelected), [false, false, false, true]);
  assert.deepEqual(all.map(canTick), [true, true, false, true]);
  setSelected(a, false);
  assert.deepEqual(all.map(isSelected), [false, true, false, true]);

  selectAllFixes(all, false);
  assert.deepEqual(all.map(isTicked), [false, false, false, false], 'clearing clears the group too');
  assert.deepEqual(all.map(canTick), [true, true, true, true]);
});
