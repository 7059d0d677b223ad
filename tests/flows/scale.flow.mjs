// A 100,000-file folder with the real core: click to list painted, then Select all, group by
// folder and the type filter, each timed inside the page from the event to the frame that
// shows it, the same way in both engines (figures printed, never failed on time). The tree is
// made once per test file and only read, so every round in the file scans the same folder.
// Then a share of 1,706 drawings in eight projects: the Reorganize preview of its root, the
// core's plan and the drawing of the two trees timed apart.
import assert from 'node:assert/strict';
import { rmSync } from 'node:fs';
import { freshFolder } from './fixtures.mjs';
import {
  makeCadTree, armPaintProbe, paintProbeResult, allInAfterPaint, timeSelectAll, timeGroupByFolder, timeTypeFilter, timePlainTable, formatFigures, formatSegments,
  makeShareTree, timeReorgPreview, formatReorgFigures,
} from '../e2e/page_measure.mjs';

export const FILES = 100000;
const ENGINE = { chromium: 'Chromium', webkit: 'WebKitGTK' };

let tree = null;
// The folder of FILES names, made on first use and removed when the test file's process ends.
// DRAVOLINT_SCALE_TREE names one made already (test.sh makes it once for both suites).
export function scaleTree() {
  if (tree) return tree;
  if (process.env.DRAVOLINT_SCALE_TREE) return (tree = process.env.DRAVOLINT_SCALE_TREE);
  tree = freshFolder('dv-flow-100k-');
  process.once('exit', () => rmSync(tree, { recursive: true, force: true }));
  makeCadTree(tree, FILES);
  return tree;
}

// One scan of `root` from the Choose button: the in-page probe's figures once the list is
// painted, with `total` the same span seen from the test, and `allIn` the time from that
// paint until the whole list was in (an answer taken in parts).
export async function scanToPainted(app, root) {
  await app.closeWelcome();
  await app.exec(armPaintProbe);
  await app.queueDialogAnswers([root]);
  const t = Date.now();
  await app.click('#audit-choose');
  const painted = await app.waitFor(paintProbeResult, { timeout: 180000, what: 'the list to paint' });
  const total = Date.now() - t;
  await app.waitFor(() => document.getElementById('app-status').textContent.startsWith('Scanned '), { timeout: 60000, what: 'the scan' });
  assert.ok(await app.exec(() => document.querySelectorAll('#list .row').length) > 0);
  return { ...painted, total, allIn: await app.exec(allInAfterPaint) };
}

// After a scan: Select all off and on, group by folder and the type filter, each timed in
// the page; prints the figures of the engine with those of `painted`.
export async function measureList(app, painted) {
  await app.screenshot('100k-painted');
  const selectAll = await app.exec(timeSelectAll);
  const group = await app.exec(timeGroupByFolder);
  await app.screenshot('100k-grouped');
  const filter = await app.exec(timeTypeFilter);
  await app.screenshot('100k-filtered');
  // The yardstick in the same page and engine, just after: the median of three.
  const plain = [];
  for (let i = 0; i < 3; i += 1) plain.push(await app.exec(timePlainTable));
  const plainTable = plain.sort((a, b) => a - b)[1];
  console.log(formatFigures(ENGINE[app.engine], { total: painted.total, replyToPaint: painted.replyToPaint, allIn: painted.allIn, selectAll, group, filter, plainTable }));
  console.log(formatSegments(ENGINE[app.engine], painted.segments));
}

export const SHARE_FILES = 1706;

// A share of SHARE_FILES drawings made in a fresh folder; removed when the process ends.
export function shareTree() {
  const root = freshFolder('dv-flow-share-');
  process.once('exit', () => rmSync(root, { recursive: true, force: true }));
  makeShareTree(root, SHARE_FILES);
  return root;
}

// The Reorganize preview of `root` under the default layout (by file type), then `rounds`
// previews again, each timed in the page: the core's plan, then the trees drawn. Prints the
// engine's figures and returns the rounds.
export async function measureReorgPreview(app, root, rounds = 3) {
  await app.closeWelcome();
  await app.click('#tab-reorg');
  await app.queueDialogAnswers([root]);
  await app.click('#ro-empty-go');
  await app.waitFor(() => !document.getElementById('ro-head').hidden, { timeout: 60000, what: 'the dry run' });
  const figures = [];
  for (let i = 0; i < rounds; i += 1) figures.push(await app.exec(timeReorgPreview));
  await app.screenshot('share-reorganise-preview');
  console.log(formatReorgFigures(ENGINE[app.engine], SHARE_FILES, figures));
  return figures;
}

export default [{
  name: '100,000 files: scanned, painted, grouped and filtered (figures printed)',
  async run(open) {
    const app = await open();
    try {
      await measureList(app, await scanToPainted(app, scaleTree()));
    } finally {
      await app.close();
    }
  },
}, {
  name: 'a share of 1,706 drawings in 8 projects: the Reorganize preview, the core’s plan and the trees drawn timed apart (figures printed)',
  async run(open) {
    const app = await open();
    try {
      await measureReorgPreview(app, shareTree());
    } finally {
      await app.close();
    }
  },
}];
