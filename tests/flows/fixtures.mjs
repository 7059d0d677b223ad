// Folders on disk for the views' flows, which both engines' suites run (Chromium through
// the e2e bridge, WebKitGTK inside the real program), so both drive the same case.
import assert from 'node:assert/strict';
import { copyFileSync, mkdirSync, mkdtempSync, readdirSync, utimesSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const repoRoot = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..', '..');
export const buildDir = process.env.DRAVOLINT_BUILD_DIR || path.join(repoRoot, 'build');
export const dwgreadStandin = path.join(repoRoot, 'tests/support/dwgread-standin');
// A DXF host written by the fixture script with ezdxf.
const dxfHost = path.join(repoRoot, 'tests/unit/xref/fixtures/r2018.dxf');

export function freshFolder(prefix = 'dv-flow-') {
  return mkdtempSync(path.join(tmpdir(), prefix));
}

// Polls `check` (in this process: the disk, a log) until it holds; for what the page does not
// show. Rejects with `what` once `timeout` ms have passed.
export async function until(check, { timeout = 15000, what = String(check) } = {}) {
  const end = Date.now() + timeout;
  while (!(await check())) {
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 25));
  }
}

// Every entry below `root`, folders ending in "/", sorted.
export function tree(root, rel = '') {
  const out = [];
  for (const entry of readdirSync(path.join(root, rel), { withFileTypes: true })) {
    const child = rel ? `${rel}/${entry.name}` : entry.name;
    if (entry.isDirectory()) out.push(`${child}/`, ...tree(root, child));
    else out.push(child);
  }
  return out.sort();
}

// Three byte-identical plans (ages set so each keeper policy has one answer), a hostile
// pair of the same name but different bytes (found after the plans: names sort), and a file
// alone. Returns the hostile stem.
export const DUP_HOSTILE = 'z<img src=x onerror=window.__p=1>';
export function writeDuplicates(root) {
  const same = 'x'.repeat(40);
  writeFileSync(path.join(root, 'plan.dwg'), same);
  writeFileSync(path.join(root, 'plan (1).dwg'), same);
  writeFileSync(path.join(root, 'Plan_Final_v3.dwg'), same);
  writeFileSync(path.join(root, `${DUP_HOSTILE}.dwg`), 'abc');
  writeFileSync(path.join(root, `${DUP_HOSTILE} copy.dwg`), 'abcdef');
  writeFileSync(path.join(root, 'notes.txt'), 'alone');
  const t = 1_700_000_000;
  utimesSync(path.join(root, 'plan.dwg'), t, t);
  utimesSync(path.join(root, 'plan (1).dwg'), t + 100, t + 100);
  utimesSync(path.join(root, 'Plan_Final_v3.dwg'), t + 50, t + 50);
}

// `count` files spread over three incoming folders, half .dwg and half .pdf, every one a
// mover under "By file type".
export function writeMovers(root, count) {
  for (let i = 0; i < count; i += 1) {
    const folder = path.join(root, `incoming ${i % 3}`);
    mkdirSync(folder, { recursive: true });
    writeFileSync(path.join(folder, `P1-A-${String(i).padStart(3, '0')}.${i % 2 ? 'pdf' : 'dwg'}`), String(i));
  }
}

// Checks the tree after writeMovers' files, all but the one named `kept`, moved by file type:
// 299 files in dwg/ and pdf/, the kept file and its folder left, the emptied folders gone.
export function assertMoversMoved(root, kept) {
  const moved = tree(root);
  assert.ok(moved.includes('dwg/') && moved.includes('pdf/'));
  assert.equal(moved.filter((p) => /^(dwg|pdf)\/P1-A-\d+\.(dwg|pdf)$/.test(p)).length, 299);
  const leftBehind = moved.filter((p) => p.startsWith('incoming'));
  assert.equal(leftBehind.length, 2, 'one file and its folder stay; the two emptied folders are gone');
  assert.ok(leftBehind.some((p) => p.endsWith(`/${kept}`)));
}

// Two DXF hosts of one name in two folders ("By host" must keep them apart), a DWG host only
// the dwgread stand-in can read, and a hostile name.
export function writeXrefFolder(root) {
  for (const sub of ['A', 'B']) {
    mkdirSync(path.join(root, sub), { recursive: true });
    copyFileSync(dxfHost, path.join(root, sub, 'plan.dxf'));
  }
  writeFileSync(path.join(root, 'grid.dwg'), 'JSON\n{"OBJECTS":[{"object":"BLOCK_HEADER","blkisxref":1,"name":"KEY","xref_pname":"key.pdf"}]}');
  writeFileSync(path.join(root, '<img src=x onerror=alert(1)>.pdf'), 'x');
}
