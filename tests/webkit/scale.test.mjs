// A 100,000-file folder in WebKitGTK inside the real program: the list painted, grouped and
// filtered, timed in the page as the Chromium suite times it (figures printed, never failed
// on time).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { rmSync } from 'node:fs';
import { openProgram, freshFolder } from './driver.mjs';
import { makeCadTree, armPaintProbe, paintProbeResult, timeSelectAll, timeGroupByFolder, timeTypeFilter, formatFigures } from '../e2e/page_measure.mjs';

test('100,000 files: scanned, painted, grouped and filtered (figures printed)', async () => {
  const root = freshFolder('dv-webkit-100k-');
  makeCadTree(root, 100000);
  const app = await openProgram();
  try {
    if (await app.exec(() => !document.getElementById('onboard-overlay').hidden)) await app.click('#onboard-close');
    await app.exec(armPaintProbe);
    app.queueDialogAnswers([root]);
    const t = Date.now();
    await app.click('#audit-choose');
    const painted = await app.waitFor(paintProbeResult, { timeout: 180000, what: 'the list to paint' });
    const total = Date.now() - t;
    await app.waitFor(() => document.getElementById('app-status').textContent.startsWith('Scanned '), { timeout: 60000 });
    assert.equal(await app.exec(() => document.querySelectorAll('#list .row').length > 0), true);
    await app.screenshot('100k-painted');
    const selectAll = await app.execAsync(timeSelectAll);
    const group = await app.execAsync(timeGroupByFolder);
    await app.screenshot('100k-grouped');
    const filter = await app.execAsync(timeTypeFilter);
    await app.screenshot('100k-filtered');
    console.log(formatFigures('WebKitGTK', { total, replyToPaint: painted.replyToPaint, selectAll, group, filter }));
  } finally {
    await app.close();
    rmSync(root, { recursive: true, force: true });
  }
});
