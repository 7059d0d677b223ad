// A 100,000-file folder in Chromium with the real core behind the e2e bridge: the list
// painted, grouped and filtered, timed in the page exactly as the WebKitGTK suite times it
// inside the real program (figures printed, never failed on time).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { rmSync } from 'node:fs';
import { openApp, freshFolder } from './harness.mjs';
import { makeCadTree, armPaintProbe, paintProbeResult, timeSelectAll, timeGroupByFolder, timeTypeFilter, formatFigures } from './page_measure.mjs';

test('100,000 files: scanned, painted, grouped and filtered (figures printed)', async () => {
  const root = freshFolder('dv-e2e-100k-');
  makeCadTree(root, 100000);
  const app = await openApp();
  const { page } = app;
  try {
    await page.waitForFunction(() => document.getElementById('rail-standard').options.length > 0);
    await page.click('#onboard-close');
    await page.evaluate(armPaintProbe);
    await app.bridge.queueDialogAnswers([root]);
    const t = Date.now();
    await page.click('#audit-choose');
    const painted = (await page.waitForFunction(paintProbeResult, null, { timeout: 180000, polling: 50 })).jsonValue();
    const total = Date.now() - t;
    await page.waitForFunction(() => document.getElementById('app-status').textContent.startsWith('Scanned '), null, { timeout: 60000 });
    assert.ok(await page.locator('#list .row').count() > 0);
    const selectAll = await page.evaluate(timeSelectAll);
    const group = await page.evaluate(timeGroupByFolder);
    const filter = await page.evaluate(timeTypeFilter);
    console.log(formatFigures('Chromium', { total, replyToPaint: (await painted).replyToPaint, selectAll, group, filter }));
  } finally {
    await app.close();
    rmSync(root, { recursive: true, force: true });
  }
});
