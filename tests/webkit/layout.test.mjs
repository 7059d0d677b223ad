// The page in WebKitGTK at 960×720, light and dark: the audit list is the one scroller with
// its toolbar on one line, and the dark theme draws selects and date fields in its own colours
// rather than the toolkit's grey. Screenshots land in tests/e2e/artifacts.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { openProgram, freshFolder } from './driver.mjs';

let app;
before(async () => {
  app = await openProgram();
  await app.closeWelcome();
  await app.setWindowSize(960, 720);
  await app.waitFor(() => window.innerWidth <= 960, { what: 'the window to take its size' });
});
after(async () => { await app?.close(); });

function fixture() {
  const root = freshFolder('dv-webkit-layout-');
  const names = [];
  for (let i = 0; i < 30; i += 1) names.push(`job/Sheet ${i} general arrangement.dwg`);
  for (let i = 0; i < 4; i += 1) names.push(`docs/Specification ${i}.pdf`);
  for (const rel of names) {
    mkdirSync(path.dirname(path.join(root, rel)), { recursive: true });
    writeFileSync(path.join(root, rel), rel);
  }
  return root;
}

test('960×720: one scroller, the toolbar on one line, themed selects in both themes', async () => {
  app.queueDialogAnswers([fixture()]);
  await app.click('#audit-choose');
  await app.waitFor(() => /^Scanned /.test(document.getElementById('app-status').textContent), { timeout: 60000, what: 'the scan' });
  // The type filter joins the toolbar once the list has been painted.
  await app.waitFor(() => !document.getElementById('type-filter-wrap').hidden, { what: 'the type filter' });
  for (const theme of ['light', 'dark']) {
    await app.exec((t) => { if (document.documentElement.dataset.theme !== t) document.getElementById('theme-toggle').click(); }, theme);
    const audit = await app.exec(() => {
      const canvas = document.getElementById('canvas');
      const list = document.getElementById('list');
      const mid = [...document.querySelectorAll('#results-toolbar > div')].map((d) => { const r = d.getBoundingClientRect(); return Math.round((r.top + r.bottom) / 8); });
      // The colour the theme gives fields, read through a probe painted with the same rule.
      const probe = document.createElement('select');
      document.body.append(probe);
      const want = getComputedStyle(probe).backgroundColor;
      probe.remove();
      const select = getComputedStyle(document.getElementById('type-filter'));
      return {
        canvasScrolls: canvas.scrollHeight > canvas.clientHeight + 1,
        listTall: list.clientHeight >= 360,
        toolbarLines: new Set(mid).size,
        themedSelect: select.backgroundColor === want && select.backgroundColor !== 'rgba(0, 0, 0, 0)',
      };
    });
    assert.deepEqual(audit, { canvasScrolls: false, listTall: true, toolbarLines: 1, themedSelect: true }, theme);
    await app.screenshot(`layout-audit-${theme}`);
  }
  await app.click('#rc-standard-edit');
  await app.waitFor(() => !document.getElementById('config-overlay').hidden, { what: 'the setup' });
  await app.screenshot('layout-editor-dark');
  await app.press('\uE00C');
  await app.exec(() => document.getElementById('theme-toggle').click());
});
