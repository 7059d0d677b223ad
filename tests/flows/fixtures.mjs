// Folders on disk for the views' flows, which both engines' suites run (Chromium through
// the e2e bridge, WebKitGTK inside the real program), so both drive the same case.
import assert from 'node:assert/strict';
import { chmodSync, copyFileSync, mkdirSync, mkdtempSync, readdirSync, utimesSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { execFileSync, spawnSync } from 'node:child_process';
import path from 'node:path';
import { repoRoot, buildDir } from '../support/paths.mjs';

export { buildDir };
export const dwgreadStandin = path.join(repoRoot, 'tests/support/dwgread-standin');
// A DXF host written by the fixture script with ezdxf.
const dxfHost = path.join(repoRoot, 'tests/unit/xref/fixtures/r2018.dxf');

export function freshFolder(prefix = 'dv-flow-') {
  return mkdtempSync(path.join(tmpdir(), prefix));
}

// Makes the folder `dir` refuse every rename in it, as a read-only share does, and returns
// what undoes that. Root is not stopped by permissions, so for root the folder is made
// immutable instead (ext4 and most disk file systems; not tmpfs).
export function lockFolder(dir) {
  if (process.getuid && process.getuid() === 0) {
    execFileSync('chattr', ['+i', dir]);
    return () => execFileSync('chattr', ['-i', dir]);
  }
  chmodSync(dir, 0o555);
  return () => chmodSync(dir, 0o755);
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

// An office's shared folder as the views meet it: four projects with names in several styles
// (dates, accents, a quote, copies), Word, Excel and photos beside the drawings, a DXF sheet
// set whose hosts reference a base grid and title block (and one reference to a file that is
// gone), and the same bytes under several names in every project. About 120 files; the DXF
// files are written by ezdxf in one call.
const OFFICE_DXF = `
import ezdxf, os, sys, json
for host, refs in json.loads(sys.argv[1]):
    os.makedirs(os.path.dirname(host), exist_ok=True)
    doc = ezdxf.new("R2010")
    for i, ref in enumerate(refs):
        doc.add_xref_def(ref, f"XR{i}")
        doc.modelspace().add_blockref(f"XR{i}", (0, 0))
    doc.saveas(host)
`;
export function writeOffice(root) {
  const projects = ['P-101 Riverside Offices', 'P-102 Harbour School', 'P-103 Mill Lane Housing', 'Café Élan fit-out'];
  const titles = ['Site Plan', 'Ground Floor', 'First Floor', 'Sections', 'Elevations', 'Details'];
  const dxf = [];
  const put = (rel, data = 'x') => {
    mkdirSync(path.dirname(path.join(root, rel)), { recursive: true });
    writeFileSync(path.join(root, rel), data);
  };
  projects.forEach((project, p) => {
    const code = project.split(' ')[0];
    titles.forEach((title, t) => {
      const d = 'ASMEPC'[t];
      const n = 100 + t;
      const styles = [
        `${code}-${d}-${n}-${title.replace(' ', '')}-R${t % 3}.dwg`,
        `${d}-${n}_${title.replace(' ', '_')}_Rev${'ABC'[t % 3]}.dwg`,
        `${title} ${d}${n} FINAL.DWG`,
        `${d}-${n + 100} (1).pdf`,
      ];
      styles.forEach((name, s) => put(`${project}/${s % 2 ? 'Drawings/Superseded' : 'Drawings'}/${name}`, `${project}${name}`));
    });
    put(`${project}/Admin/Fee proposal.docx`, 'fee');
    put(`${project}/Admin/Drawing register.xlsx`, `register ${p}`);
    put(`${project}/Admin/Meeting notes 2024-03-05.docx`, `notes ${p}`);
    put(`${project}/Admin/Client's brief.pdf`, `brief ${p}`);
    put(`${project}/Photos/IMG_20${41 + p}.JPG`, `photo ${p}`);
    put(`${project}/Photos/Site photo 1.jpg`, `site ${p}`);
    for (const copy of ['plan.dwg', 'plan (1).dwg', 'Plan_Final_v3.dwg']) put(`${project}/Drawings/${copy}`, `plan of ${project}`);
    dxf.push([path.join(root, project, 'Xrefs', 'Base Grid.dxf'), []]);
    dxf.push([path.join(root, project, 'Xrefs', 'Title Block.dxf'), []]);
    for (let k = 0; k < 3; k += 1) {
      dxf.push([path.join(root, project, 'Drawings', `${code} host sheet ${k}.dxf`), ['..\\Xrefs\\Base Grid.dxf', '..\\Xrefs\\Title Block.dxf']]);
    }
    dxf.push([path.join(root, project, 'Drawings', 'missing-ref host.dxf'), ['..\\Xrefs\\Gone.dxf']]);
  });
  writeDxfHosts(dxf);
  return root;
}

// DXF drawings written by ezdxf in one call: [[full path, [reference as saved, ...]], ...].
function writeDxfHosts(hosts) {
  const made = spawnSync('/usr/bin/python3', ['-c', OFFICE_DXF, JSON.stringify(hosts)], { encoding: 'utf8' });
  assert.equal(made.status, 0, made.stderr);
}

// A base grid and `count` byte-identical copies of it ("Grid (1).dxf"...), the original the
// newest, so each copy is archived; and a sheet for each copy that references it, so archiving
// the copies breaks `count` references.
export function writeReferencedCopies(root, count) {
  mkdirSync(path.join(root, 'Xrefs'), { recursive: true });
  const hosts = [];
  for (let k = 0; k <= count; k += 1) {
    const name = k === 0 ? 'Grid.dxf' : `Grid (${k}).dxf`;
    writeFileSync(path.join(root, 'Xrefs', name), 'the same grid');
    utimesSync(path.join(root, 'Xrefs', name), 1_700_000_000 - k * 100, 1_700_000_000 - k * 100);
    if (k > 0) hosts.push([path.join(root, 'Drawings', `Sheet ${String.fromCharCode(64 + k)}.dxf`), [`..\\Xrefs\\${name}`]]);
  }
  writeDxfHosts(hosts);
}
