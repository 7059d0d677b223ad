// A 100,000-file folder in WebKitGTK inside the real program, and beside it in the same run
// the same folder in Chromium through the e2e bridge, with the same page and core: click to
// list painted in each engine, timed inside the page from the click event to the frame after
// the first rows, then grouping and filtering in WebKitGTK (figures printed, never failed on
// time). The rounds alternate between the engines so both meet the same machine load.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { rmSync } from 'node:fs';
import { cpus, loadavg } from 'node:os';
import { openProgram, freshFolder } from './driver.mjs';
import { openApp } from '../e2e/harness.mjs';
import { makeCadTree, armPaintProbe, paintProbeResult, timeSelectAll, timeGroupByFolder, timeTypeFilter, formatFigures } from '../e2e/page_measure.mjs';

const ROUNDS = 3;

async function webkitRound(root, more) {
  const app = await openProgram();
  try {
    await app.closeWelcome();
    await app.exec(armPaintProbe);
    app.queueDialogAnswers([root]);
    const t = Date.now();
    await app.click('#audit-choose');
    const painted = await app.waitFor(paintProbeResult, { timeout: 180000, what: 'the list to paint' });
    const total = Date.now() - t;
    await app.waitFor(() => document.getElementById('app-status').textContent.startsWith('Scanned '), { timeout: 60000 });
    assert.equal(await app.exec(() => document.querySelectorAll('#list .row').length > 0), true);
    if (!more) return painted;
    await app.screenshot('100k-painted');
    const selectAll = await app.execAsync(timeSelectAll);
    const group = await app.execAsync(timeGroupByFolder);
    await app.screenshot('100k-grouped');
    const filter = await app.execAsync(timeTypeFilter);
    await app.screenshot('100k-filtered');
    console.log(formatFigures('WebKitGTK', { total, replyToPaint: painted.replyToPaint, selectAll, group, filter }));
    return painted;
  } finally {
    await app.close();
  }
}

async function chromiumRound(root) {
  const app = await openApp();
  const { page } = app;
  try {
    await page.waitForFunction(() => document.getElementById('rail-standard').options.length > 0);
    await page.click('#onboard-close');
    await page.evaluate(armPaintProbe);
    await app.bridge.queueDialogAnswers([root]);
    await page.click('#audit-choose');
    const painted = await (await page.waitForFunction(paintProbeResult, null, { timeout: 180000, polling: 50 })).jsonValue();
    await page.waitForFunction(() => document.getElementById('app-status').textContent.startsWith('Scanned '), null, { timeout: 60000 });
    assert.ok(await page.locator('#list .row').count() > 0);
    return painted;
  } finally {
    await app.close();
  }
}

const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];

test('100,000 files: click to painted beside Chromium, then grouped and filtered (figures printed)', async () => {
  const root = freshFolder('dv-webkit-100k-');
  makeCadTree(root, 100000);
  try {
    const webkit = [];
    const chromium = [];
    const load = [];
    for (let round = 0; round < ROUNDS; round += 1) {
      load.push(loadavg()[0]);
      webkit.push((await webkitRound(root, round === ROUNDS - 1)).clickToPaint);
      chromium.push((await chromiumRound(root)).clickToPaint);
    }
    const ms = (list) => list.map((v) => `${Math.round(v)}`).join(', ');
    const w = median(webkit);
    const c = median(chromium);
    console.log(`# 100,000-file scan, click to list painted (in the page, ${ROUNDS} alternating rounds): `
      + `WebKitGTK ${ms(webkit)} ms (median ${Math.round(w)}); Chromium ${ms(chromium)} ms (median ${Math.round(c)}); `
      + `ratio ${(w / c).toFixed(2)}; load average ${load.map((l) => l.toFixed(1)).join(', ')} on ${cpus().length} cores`);
  } finally {
    rmSync(root, { recursive: true, force: true });
  }
});
