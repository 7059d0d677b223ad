// The 100,000-file flow (tests/flows/scale.flow.mjs) in WebKitGTK inside the real program,
// and beside it in the same run the same folder in Chromium through the e2e bridge, with the
// same page and core: click to list painted in each engine, timed inside the page from the
// click event to the frame after the first rows; the last WebKitGTK round goes on through the
// flow's grouping and filtering. The rounds alternate between the engines so both meet the
// same machine load (figures printed, never failed on time). Then the Reorganize preview of a
// 1,706-file share in each engine, its trees' drawing timed apart from the core's plan.
import { test, before, after } from 'node:test';
import { cpus, loadavg } from 'node:os';
import { wrap as wrapWebkit } from '../flows/webkit.mjs';
import { wrap as wrapChromium } from '../flows/chromium.mjs';
import { scaleTree, scanToPainted, measureList, shareTree, measureReorgPreview } from '../flows/scale.flow.mjs';
import { openProgram } from './driver.mjs';
import { openApp, launchBrowser } from '../e2e/harness.mjs';

const ROUNDS = 3;

let browser;
before(async () => { browser = await launchBrowser(); });
after(async () => { await browser?.close(); });

async function round(app, more) {
  try {
    const painted = await scanToPainted(app, scaleTree());
    if (more) await measureList(app, painted);
    return painted.clickToPaint;
  } finally {
    await app.close();
  }
}

const median = (list) => [...list].sort((a, b) => a - b)[Math.floor(list.length / 2)];

test('100,000 files: click to painted beside Chromium, then grouped and filtered (figures printed)', async () => {
  const webkit = [];
  const chromium = [];
  const load = [];
  for (let i = 0; i < ROUNDS; i += 1) {
    load.push(loadavg()[0]);
    webkit.push(await round(wrapWebkit(await openProgram()), i === ROUNDS - 1));
    chromium.push(await round(wrapChromium(await openApp({ browser })), false));
  }
  const ms = (list) => list.map((v) => `${Math.round(v)}`).join(', ');
  const w = median(webkit);
  const c = median(chromium);
  console.log(`# 100,000-file scan, click to list painted (in the page, ${ROUNDS} alternating rounds): `
    + `WebKitGTK ${ms(webkit)} ms (median ${Math.round(w)}); Chromium ${ms(chromium)} ms (median ${Math.round(c)}); `
    + `ratio ${(w / c).toFixed(2)}; load average ${load.map((l) => l.toFixed(1)).join(', ')} on ${cpus().length} cores`);
});

test('a share of 1,706 drawings: the Reorganize preview’s trees drawn, beside Chromium (figures printed)', async () => {
  const root = shareTree();
  for (const open of [async () => wrapWebkit(await openProgram()), async () => wrapChromium(await openApp({ browser }))]) {
    const app = await open();
    try {
      await measureReorgPreview(app, root);
    } finally {
      await app.close();
    }
  }
});
