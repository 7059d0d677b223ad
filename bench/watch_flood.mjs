// A flood into a watched folder, as the user meets it: the real core watching a folder, its
// alerts carried to the page, thousands of badly named drawings written into the folder at
// once. Prints, per engine and file count, how fast the page took the alerts in and the longest
// frame while they came (the window answers no key or click for that long). Never fails on time.
//
//   node bench/watch_flood.mjs [chromium|webkit|both] [files...]      (default: chromium 3000 20000)
//
// Chromium runs the packaged page behind the e2e bridge; WebKitGTK runs the real program under
// WebDriver, so it needs a display (xvfb-run -a) and a session bus (dbus-run-session), as the
// WebKitGTK tests do. Both take the build from DRAVOLINT_BUILD_DIR (default build/).
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';

const [engineArg = 'chromium', ...countArgs] = process.argv.slice(2);
const counts = countArgs.length > 0 ? countArgs.map(Number) : [3000, 20000];
const engines = engineArg === 'both' ? ['chromium', 'webkit'] : [engineArg];

async function openEngine(engine) {
  if (engine === 'chromium') {
    const { wrap } = await import('../tests/flows/chromium.mjs');
    const { openApp, launchBrowser } = await import('../tests/e2e/harness.mjs');
    const browser = await launchBrowser();
    const app = wrap(await openApp({ browser }));
    return { app, done: async () => { await app.close(); await browser.close(); } };
  }
  const { wrap } = await import('../tests/flows/webkit.mjs');
  const { openProgram } = await import('../tests/webkit/driver.mjs');
  const app = wrap(await openProgram({}));
  return { app, done: () => app.close() };
}

// Starts two clocks in the page: a frame clock (the longest gap between two frames; WebKitGTK
// under Xvfb draws frames only now and then, so there it says little) and a timer probe (the
// longest a 10 ms timer waited beyond its time: while the page is busy no key or click is
// handled either), and notes when the first alert row and the full count were seen.
function startClock(total, countText) {
  const clock = { longest: 0, stall: 0, first: 0, last: 0, frames: 0, longestTask: -1 };
  window.__flood = clock;
  const seen = (now) => {
    if (!clock.first && document.querySelector('#watch-alerts > li')) clock.first = now;
    if (!clock.last && document.getElementById('watch-alert-count').textContent === countText) {
      clock.last = now;
      clock.lastEpoch = performance.timeOrigin + now;
    }
    return clock.last > 0;
  };
  if (PerformanceObserver.supportedEntryTypes?.includes('longtask')) {
    clock.longestTask = 0;
    new PerformanceObserver((list) => {
      for (const e of list.getEntries()) clock.longestTask = Math.max(clock.longestTask, e.duration);
    }).observe({ type: 'longtask' });
  }
  let prevFrame = performance.now();
  const frame = (now) => {
    clock.longest = Math.max(clock.longest, now - prevFrame);
    prevFrame = now;
    clock.frames += 1;
    if (!seen(now)) requestAnimationFrame(frame);
  };
  requestAnimationFrame(frame);
  let due = performance.now() + 10;
  const probe = () => {
    const now = performance.now();
    clock.stall = Math.max(clock.stall, now - due);
    due = now + 10;
    if (!seen(now)) setTimeout(probe, 10);
  };
  setTimeout(probe, 10);
  return total;
}

async function flood(app, files) {
  const root = mkdtempSync(path.join(tmpdir(), 'dv-flood-'));
  try {
    await app.queueDialogAnswers([root]);
    await app.click('#rc-folder');
    await app.waitFor((f) => document.getElementById('rail-folder-text').textContent === f, { args: [root], what: 'the folder chosen' });
    await app.click('#tab-watch');
    await app.click(await app.exec(() => (document.getElementById('watch-panel').hidden ? '#watch-empty-add' : '#watch-add')));
    await app.waitFor((f) => document.querySelector(`#watch-folders li[data-path="${f}"]`), { args: [root], what: 'the folder watched' });
    await app.exec(() => document.getElementById('watch-clear')?.click());
    const countText = await app.exec((n) => `${n.toLocaleString()} alerts`, files);
    await app.exec(startClock, files, countText);
    const began = Date.now();
    for (let i = 0; i < files; i += 1) writeFileSync(path.join(root, `Site Plan ${i} FINAL.DWG`), 'x');
    const written = Date.now() - began;
    await app.waitFor((t) => document.getElementById('watch-alert-count').textContent === t,
      { args: [countText], timeout: 600000, what: `${files} alerts` });
    await app.waitFor(() => window.__flood.last > 0, { what: 'the clock to stop' });
    const clock = await app.exec(() => window.__flood);
    await app.exec(() => document.getElementById('watch-stop-all').click());
    return { written, clock, whole: clock.lastEpoch - began };
  } finally {
    rmSync(root, { recursive: true, force: true });
  }
}

for (const engine of engines) {
  for (const files of counts) {
    const { app, done } = await openEngine(engine);
    try {
      await app.closeWelcome();
      const { written, clock, whole } = await flood(app, files);
      const span = clock.last - clock.first;
      console.log(`${engine.padEnd(8)} ${String(files).padStart(6)} files: written in ${written} ms, all shown ${Math.round(whole)} ms after the first write `
        + `(${Math.round(files / (whole / 1000))} alerts/s; first to last row ${Math.round(span)} ms); `
        + `longest timer stall ${Math.round(clock.stall)} ms; longest frame ${Math.round(clock.longest)} ms (${clock.frames} frames)`
        + (clock.longestTask >= 0 ? `; longest task ${Math.round(clock.longestTask)} ms` : ''));
    } finally {
      await done();
    }
  }
}
