import { test } from 'node:test';
import assert from 'node:assert/strict';
import { summaryText, scannedText, noReferencesFace, hostGroups, presenceOf } from '../../ui/src/views/references/logic.js';

const edge = (host, name) => ({ host_path: `/p/${host}`, host_name: host.split('/').pop(), referenced_name: name });

test('summary and scan lines choose their word forms by count', () => {
  const cases = [
    [{ edges: [edge('a.dxf', 'x.dwg')], references: [{ present: true }] }, '1 reference across 1 file.'],
    [{ edges: [edge('a.dxf', 'x.dwg'), edge('b.dxf', 'y.dwg')], references: [{ present: false }, { present: true }] },
      '2 references across 2 files. 1 points to a file missing from this folder.'],
    [{ edges: [], references: [{ present: false }, { present: false }] }, '0 references across 2 files. 2 point to files missing from this folder.'],
  ];
  for (const [graph, want] of cases) assert.equal(summaryText(graph), want);
  assert.equal(scannedText({ hosts_scanned: 1 }), 'Scanned 1 drawing');
  assert.equal(scannedText({ hosts_scanned: 3, hosts_unreadable: 2 }), 'Scanned 3 drawings · 2 unreadable');
});

test('a graph without references: complete, or incomplete because DWG hosts were skipped', () => {
  assert.deepEqual(noReferencesFace({}, '/p'), { title: 'No references found', sub: 'No XREF references found among the drawings in /p.', tick: true });
  const one = noReferencesFace({ dwg_hosts_skipped: 1 }, '/p');
  assert.equal(one.tick, false);
  assert.match(one.sub, /But 1 DWG drawing wasn’t read .* to check it too\.$/);
  assert.match(noReferencesFace({ dwg_hosts_skipped: 2 }, '/p').sub, /But 2 DWG drawings weren’t read .* to check them too\.$/);
});

test('hosts group by path, not by name, and presence ignores case', () => {
  const graph = {
    edges: [edge('one/plan.dxf', 'A.dwg'), edge('two/plan.dxf', 'b.dwg'), edge('one/plan.dxf', 'c.dwg')],
    references: [{ referenced_name: 'a.DWG', present: false }, { referenced_name: 'b.dwg', present: true }],
  };
  assert.deepEqual(hostGroups(graph).map((g) => [g.path, g.name, g.edges.length]),
    [['/p/one/plan.dxf', 'plan.dxf', 2], ['/p/two/plan.dxf', 'plan.dxf', 1]]);
  const isPresent = presenceOf(graph);
  assert.deepEqual(['A.dwg', 'b.dwg', 'unlisted.dwg'].map(isPresent), [false, true, true]);
});
