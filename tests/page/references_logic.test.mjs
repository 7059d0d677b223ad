import { test } from 'node:test';
import assert from 'node:assert/strict';
import { summaryText, scannedText, noReferencesFace, hostGroups, presenceOf, noteText, skippedDwgText } from '../../ui/src/views/references/logic.js';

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
  assert.equal(scannedText({ hosts_scanned: 12000 }), `Scanned ${(12000).toLocaleString()} drawings`);
  assert.deepEqual([1, 84].map(skippedDwgText), ['1 DWG drawing wasn’t read.', '84 DWG drawings weren’t read.']);
});

// The core's notes as they come (see the xref and repath writers), shown beside the view's
// own caution or headline, which already give the count of unread DWG hosts.
test('the core’s note says the unread DWG hosts once, and its counts take the plural rule', () => {
  const graphNote = 'Host drawings are read from DXF files; DWG hosts need LibreDWG (dwgread) installed — put it on PATH or set the DWGREAD environment variable. '
    + '84 DWG host drawing(s) in this folder were NOT scanned (LibreDWG not found), so a reference inside those .dwg files won\'t be detected. '
    + 'Always keep the preview + Undo as your safety net.';
  // Beside the caution (count and "Set up DWG…") the note keeps neither the count nor the advice.
  assert.equal(noteText(graphNote, { withoutSkippedDwg: true }),
    'Host drawings are read from DXF files. Always keep the preview + Undo as your safety net.');
  assert.match(noteText(graphNote), /^Host drawings are read from DXF files; DWG hosts need LibreDWG/);
  assert.match(noteText(graphNote), /84 DWG host drawings in this folder were NOT scanned/);
  const repathNote = 'The script is a text artifact you run inside AutoCAD - Dravolint never opens or writes drawing contents. '
    + 'DWG host drawings need LibreDWG (dwgread) - put it on PATH or set DWGREAD to include them. '
    + '1 DWG host(s) were not scanned, so their references are not in this script. '
    + '1 reference(s) needed a fix but couldn\'t be resolved automatically - review these by hand. ';
  assert.equal(noteText(repathNote, { withoutSkippedDwg: true }),
    'The script is a text artifact you run inside AutoCAD - Dravolint never opens or writes drawing contents. '
    + '1 reference needed a fix but couldn\'t be resolved automatically - review these by hand.');
  assert.match(noteText(repathNote.replace('1 reference(s)', '4 reference(s)')), /4 references needed a fix/);
  assert.equal(noteText(''), '');
  assert.equal(noteText(undefined), '');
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
