// The page's modules import downwards only: kit/ knows nothing above it, core/ only kit/,
// frame/ core/ and kit/, and a view core/, kit/, frame/ and its own folder, never another
// view. News between views goes through the model and the registry instead. The import lines
// of every page script are read here and checked against that table, and for cycles.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync, readFileSync, existsSync } from 'node:fs';
import path from 'node:path';
import { uiSrc, scripts } from './page_scripts.mjs';

// Static imports and re-exports (`import x from`, `import 'x'`, `export { y } from`) and
// dynamic `import('x')`, as paths relative to ui/src.
const IMPORT = /(?:^|[\n;])\s*(?:import|export)\s+(?:[^'";]*?\sfrom\s*)?['"]([^'"]+)['"]|\bimport\(\s*['"]([^'"]+)['"]\s*\)/g;

function importsOf(text, file) {
  const found = [];
  for (const m of text.matchAll(IMPORT)) {
    const spec = m[1] || m[2];
    found.push(path.relative(uiSrc, path.resolve(path.dirname(file), spec)).split(path.sep).join('/'));
  }
  return found;
}

function readGraph() {
  const graph = new Map();
  for (const file of scripts()) {
    const rel = path.relative(uiSrc, file).split(path.sep).join('/');
    graph.set(rel, importsOf(readFileSync(file, 'utf8'), file));
  }
  return graph;
}

// The layer of a module: kit, core, frame, views/<name>, or main (the entry).
function layer(rel) {
  const parts = rel.split('/');
  if (parts[0] === 'views' && parts.length > 2) return `views/${parts[1]}`;
  if (['kit', 'core', 'frame'].includes(parts[0]) && parts.length > 1) return parts[0];
  if (rel === 'main.js') return 'main';
  return `misplaced:${rel}`;
}

function allowed(from, to) {
  if (from === 'main') return true;
  if (from === to) return true;
  if (from === 'kit') return false;
  if (from === 'core') return to === 'kit';
  if (from === 'frame') return to === 'kit' || to === 'core';
  if (from.startsWith('views/')) return to === 'kit' || to === 'core' || to === 'frame';
  return false;
}

function layerFaults(graph) {
  const faults = [];
  for (const [file, imports] of graph) {
    const from = layer(file);
    if (from.startsWith('misplaced:')) { faults.push(`${file}: not in kit/, core/, frame/ or views/<name>/`); continue; }
    for (const target of imports) {
      if (!allowed(from, layer(target))) faults.push(`${file} imports ${target}`);
    }
  }
  return faults;
}

// Every import cycle found, each as the chain of files that closes it.
function cycles(graph) {
  const found = [];
  const state = new Map();  // file -> 'open' while on the path, 'done' after
  const pathNow = [];
  const visit = (file) => {
    state.set(file, 'open');
    pathNow.push(file);
    for (const next of graph.get(file) || []) {
      if (state.get(next) === 'open') found.push([...pathNow.slice(pathNow.indexOf(next)), next].join(' -> '));
      else if (!state.has(next)) visit(next);
    }
    pathNow.pop();
    state.set(file, 'done');
  };
  for (const file of graph.keys()) if (!state.has(file)) visit(file);
  return found;
}

test('the checker catches what it guards against', () => {
  const cases = [
    { name: 'view imports another view', graph: { 'views/a/index.js': ['views/b/list.js'], 'views/b/list.js': [] }, layers: 1, cycles: 0 },
    { name: 'kit imports the frame', graph: { 'kit/dom.js': ['frame/shell.js'], 'frame/shell.js': [] }, layers: 1, cycles: 0 },
    { name: 'frame imports a view', graph: { 'frame/shell.js': ['views/audit/index.js'], 'views/audit/index.js': [] }, layers: 1, cycles: 0 },
    { name: 'script outside the layout', graph: { 'audit.js': [] }, layers: 1, cycles: 0 },
    { name: 'cycle inside one view', graph: { 'views/a/x.js': ['views/a/y.js'], 'views/a/y.js': ['views/a/x.js'] }, layers: 0, cycles: 1 },
    { name: 'allowed imports, no cycle', graph: { 'main.js': ['views/a/index.js'], 'views/a/index.js': ['frame/shell.js', 'views/a/x.js'], 'views/a/x.js': ['core/folder.js'], 'frame/shell.js': ['core/folder.js', 'kit/dom.js'], 'core/folder.js': [], 'kit/dom.js': [] }, layers: 0, cycles: 0 },
  ];
  for (const c of cases) {
    const graph = new Map(Object.entries(c.graph));
    assert.equal(layerFaults(graph).length, c.layers, `${c.name}: layer faults`);
    assert.equal(cycles(graph).length, c.cycles, `${c.name}: cycles`);
  }
});

test('the page imports follow the layers and form no cycle', () => {
  const graph = readGraph();
  assert.ok(graph.has('main.js') && graph.size > 20, 'the page scripts were found');
  const missing = [];
  for (const [file, imports] of graph) for (const target of imports) if (!existsSync(path.join(uiSrc, target))) missing.push(`${file} imports ${target}`);
  assert.deepEqual(missing, [], 'every import names a file that exists');
  assert.deepEqual(layerFaults(graph), []);
  assert.deepEqual(cycles(graph), []);
});

test('every view folder has an index.js, and only main.js imports it', () => {
  const graph = readGraph();
  const views = readdirSync(path.join(uiSrc, 'views'), { withFileTypes: true }).filter((e) => e.isDirectory()).map((e) => e.name);
  for (const name of views) assert.ok(graph.has(`views/${name}/index.js`), `views/${name}/index.js`);
  const fromMain = new Set(graph.get('main.js'));
  for (const name of views) assert.ok(fromMain.has(`views/${name}/index.js`), `main.js loads views/${name}`);
  const outsiders = [];
  for (const [file, imports] of graph) {
    if (file === 'main.js') continue;
    for (const target of imports) if (target.startsWith('views/') && layer(file) !== layer(target)) outsiders.push(`${file} imports ${target}`);
  }
  assert.deepEqual(outsiders, []);
});
