import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  offeredBatches, isAtOrBelow, batchLabel, parseBatchId, repathHeadline, hostPathCount, createRepathState, planHosts,
} from '../../ui/src/views/references/repath_logic.js';

const batch = (id, { status = 'applied', kind = 'rename', root = '/jobs/P' } = {}) => ({ id, status, kind, root, count: 1, created_at: 0 });

test('the batch list offers applied rename and move batches at or below the folder, in order', () => {
  const batches = [
    batch(9, { kind: 'reorg' }),
    batch(8, { root: '/jobs/P/Xrefs' }),  // a rename batch is rooted at its first file's folder
    batch(7, { kind: 'archive' }),
    batch(6, { status: 'rolledback' }),
    batch(5, { status: 'partial' }),
    batch(4, { status: 'planned' }),
    batch(3, { root: '/jobs/Q' }),
    batch(2, { root: '/jobs/P2' }),  // shares only a text prefix
    batch(1, { root: '/jobs' }),  // above the folder
    batch(0, { root: '/jobs/p' }),
  ];
  assert.deepEqual(offeredBatches(batches, '/jobs/P').map((b) => b.id), [9, 8]);
  assert.deepEqual(offeredBatches(batches, '/jobs/P/').map((b) => b.id), [9, 8]);
  assert.deepEqual(offeredBatches(batches, '').map((b) => b.id), []);
  assert.deepEqual(offeredBatches(null, '/jobs/P'), []);
});

test('at or below compares whole components', () => {
  const cases = [
    ['/a/b', '/a/b', true], ['/a/b/c', '/a/b', true], ['/a//b/./c/', '/a/b', true], ['/a/x/../b/c', '/a/b', true],
    ['/a/bc', '/a/b', false], ['/a', '/a/b', false], ['/A/b', '/a/b', false], ['a/b', 'a/b', false],
    ['/../a', '/a', false], ['/a/b', '/', true],
  ];
  for (const [root, folder, want] of cases) assert.equal(isAtOrBelow(root, folder), want, `${root} in ${folder}`);
});

test('texts of the batch list and the plan', () => {
  assert.equal(batchLabel({ id: 12, kind: 'reorg', count: 3 }, 'then'), '#12 · move · 3 files · then');
  assert.equal(batchLabel({ id: 4, kind: 'rename', count: 1 }, 'then'), '#4 · rename · 1 file · then');
  assert.equal(batchLabel({ id: 5, kind: 'rename', count: 0 }, 'then'), '#5 · rename · 0 files · then');
  assert.equal(parseBatchId('12'), 12);
  assert.equal(parseBatchId(''), null);
  assert.equal(parseBatchId('1.5'), null);
  assert.equal(parseBatchId('9007199254740993'), null);
  const headlines = [
    [{ hosts_affected: 2, repaths_total: 3 }, '3 reference paths to fix across 2 drawings.'],
    [{ hosts_affected: 1, repaths_total: 1 }, '1 reference path to fix across 1 drawing.'],
    [{ hosts_affected: 0, repaths_total: 0 }, 'Nothing to repath — no affected references found.'],
    // What the plan could not cover joins the headline's one sentence, counts by the plural rule.
    [{ hosts_affected: 0, unresolved: 2, dwg_hosts_skipped: 3 },
      'Nothing to repath — no affected references found; 2 couldn’t be resolved automatically; 3 DWG hosts skipped (no LibreDWG).'],
    [{ hosts_affected: 1, repaths_total: 1, dwg_hosts_skipped: 1 },
      '1 reference path to fix across 1 drawing — 1 DWG host skipped (no LibreDWG).'],
    [{ hosts_affected: 1, repaths_total: 3, unresolved: 1, dwg_hosts_skipped: 175 },
      '3 reference paths to fix across 1 drawing — 1 couldn’t be resolved automatically; 175 DWG hosts skipped (no LibreDWG).'],
    [{ hosts_affected: 2, repaths_total: 1200, dwg_hosts_skipped: 1500 },
      `${(1200).toLocaleString()} reference paths to fix across 2 drawings — ${(1500).toLocaleString()} DWG hosts skipped (no LibreDWG).`],
  ];
  for (const [result, want] of headlines) assert.equal(repathHeadline(result), want);
  assert.equal(hostPathCount({ entries: [{}, {}] }), '2 paths');
  assert.equal(hostPathCount({ entries: [{}] }), '1 path');
});

const plan = (tag, hosts = 1) => ({ hosts_affected: hosts, script_text: `scr ${tag}`, lisp_text: `lsp ${tag}` });

// A request whose reply the test hands over when it chooses.
function held() {
  let answer;
  const reply = new Promise((resolve) => { answer = resolve; });
  return { ask: () => reply, answer };
}

test('a reply older than the newest Generate is dropped, before or after the newer one lands', async () => {
  const state = createRepathState();
  const [a, b] = [held(), held()];
  const first = state.generate(a.ask);
  const second = state.generate(b.ask);
  a.answer(plan('first'));
  assert.equal(await first, null);
  assert.equal(state.lastRepath, null);
  assert.equal(state.canSave(), false);
  b.answer(plan('second'));
  assert.deepEqual(await second, { value: plan('second') });
  assert.equal(state.text(), 'scr second');

  const [c, d] = [held(), held()];
  const third = state.generate(c.ask);
  const fourth = state.generate(d.ask);
  d.answer(plan('fourth'));
  assert.deepEqual(await fourth, { value: plan('fourth') });
  c.answer(plan('third'));
  assert.equal(await third, null);
  assert.equal(state.text('lsp'), 'lsp fourth');
});

test('Save writes the shown plan in the shown dialect; a new Generate hides it and goes back to .scr', async () => {
  const state = createRepathState();
  await state.generate(async () => plan('a'));
  state.setDialect('lsp');
  assert.equal(state.text(), 'lsp a');
  state.setDialect('pdf');
  assert.equal(state.xrRpDialect, 'lsp');
  state.start();
  assert.equal(state.xrRpDialect, 'scr');
  assert.equal(state.text(), '');
  assert.equal(state.canSave(), false);
  const empty = createRepathState();
  await empty.generate(async () => plan('none', 0));
  assert.equal(empty.canSave(), false);
});

test('each unresolved reference is listed under its drawing, with the drawing’s new paths first', () => {
  const ref = (host, raw, name = 'Base.dwg') => ({ host_path: `/p/${host}`, host_name: host.split('/').pop(), block: 'B', raw_path: raw, referenced_name: name });
  const plan = {
    per_host: [
      { host_path: '/p/one/plan.dxf', host_name: 'plan.dxf', entries: [{ old_path: 'a.dwg', new_path: '..\\a.dwg' }] },
      { host_path: '/p/two/plan.dxf', host_name: 'plan.dxf', entries: [{ old_path: 'b.dwg', new_path: 'c.dwg' }] },
    ],
    // Two drawings of one name in two folders stay apart; one drawing has only unresolved ones.
    unresolved_references: [ref('two/plan.dxf', '..\\Old\\Base.dwg'), ref('C.dxf', ''), ref('two/plan.dxf', 'Grid.dwg', 'Grid.dwg')],
  };
  const hosts = planHosts(plan);
  assert.deepEqual(hosts.map((h) => [h.host_path, h.entries.length, h.unresolved.map((u) => u.raw_path)]), [
    ['/p/one/plan.dxf', 1, []],
    ['/p/two/plan.dxf', 1, ['..\\Old\\Base.dwg', 'Grid.dwg']],
    ['/p/C.dxf', 0, ['']],
  ]);
  assert.deepEqual(hosts.map(hostPathCount), ['1 path', '1 path · 2 unresolved', '1 unresolved']);
  // A plan from a core that does not list them shows its drawings as before.
  assert.deepEqual(planHosts({ per_host: plan.per_host }).map((h) => h.unresolved.length), [0, 0]);
  assert.deepEqual(planHosts(null), []);
});
