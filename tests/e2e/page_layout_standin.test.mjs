// The page at the size of an office laptop's window, 960×720, in both themes: the audit list
// is the work area (one scroller, the toolbar on one line, room for rows), and no control of
// the standard editor, the rail or the list rows cuts its text short.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, mkdirSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { openPage, closeBrowser, SAMPLE_RULESET } from './page_fake_bridge.mjs';
import { fakeCore } from './page_fake_core.mjs';
import { clippedIn } from '../flows/layout.mjs';

after(closeBrowser);

// The built-in example standard, with a numbered revision: its rows hold the widest controls.
const EXAMPLE = {
  ...SAMPLE_RULESET,
  name: 'Project-Discipline-Sheet-Rev (custom example)',
  fields: [
    { name: 'SheetNumber', kind: { type: 'text' }, case: 'upper', optional: false },
    { name: 'Discipline', kind: { type: 'enum', allowed: ['A', 'S', 'M', 'E', 'P', 'C'] }, case: 'upper', optional: false },
    { name: 'Sheet', kind: { type: 'sequence', digits: 3 }, case: 'asis', optional: false },
    { name: 'Revision', kind: { type: 'revision', prefix: 'Rev', letters: false, digits: 2 }, case: 'asis', optional: true },
  ],
};
const LONG = { ...SAMPLE_RULESET, name: 'Lowercase-dashed (general)' };

function folder() {
  const root = mkdtempSync(path.join(tmpdir(), 'dv-layout-'));
  const names = [];
  for (let i = 0; i < 40; i += 1) names.push(`job/Sheet ${i} general arrangement details.dwg`);
  for (let i = 0; i < 6; i += 1) names.push(`docs/Specification ${i}.pdf`);
  for (let i = 0; i < 4; i += 1) names.push(`docs/review ${i}.docx`);
  for (const n of names) {
    mkdirSync(path.dirname(path.join(root, n)), { recursive: true });
    writeFileSync(path.join(root, n), n);
  }
  return root;
}

for (const scheme of ['light', 'dark']) {
  test(`960×720 ${scheme}: the list is the work area and nothing is cut short`, async () => {
    const root = folder();
    const core = fakeCore();
    const s = await openPage({
      colorScheme: scheme,
      viewport: { width: 960, height: 720 },
      handlers: {
        __dialog_open: () => root,
        scan_folder: (a) => core.scan_folder(a),
        evaluate_name: (a) => core.evaluate_name(a),
        list_rulesets: () => ({ active: LONG.name, rulesets: [LONG, EXAMPLE] }),
        list_templates: () => [],
      },
    });
    const { page } = s;
    try {
      await page.click('#audit-choose');
      await page.waitForSelector('#results-head:not([hidden])');
      const audit = await page.evaluate(() => {
        const canvas = document.getElementById('canvas');
        const list = document.getElementById('list');
        const tops = [...document.querySelectorAll("#results-toolbar > div")].map((d) => { const r = d.getBoundingClientRect(); return Math.round((r.top + r.bottom) / 2 / 4); });
        return {
          canvasScrolls: canvas.scrollHeight > canvas.clientHeight + 1,
          listScrolls: list.scrollHeight > list.clientHeight,
          listHeight: list.clientHeight,
          toolbarLines: new Set(tops).size,
        };
      });
      assert.deepEqual(audit.canvasScrolls, false, 'one scroller: the list');
      assert.equal(audit.listScrolls, true);
      assert.ok(audit.listHeight >= 360, `the list has ${audit.listHeight}px`);
      assert.equal(audit.toolbarLines, 1, 'the toolbar on one line');
      assert.deepEqual(await page.evaluate(clippedIn, '#list .row'), [], 'list rows');
      assert.deepEqual(await page.evaluate(clippedIn, '.rail'), [], 'rail');
      await page.screenshot({ path: path.join(import.meta.dirname, 'artifacts', `layout-audit-${scheme}.png`) });

      await page.selectOption('#rail-standard', EXAMPLE.name);
      await page.click('#rc-standard-edit');
      await page.waitForSelector('#rs-select', { state: 'visible' });
      if (!(await page.evaluate(() => document.getElementById('rs-details').open))) await page.click('#rs-details summary');
      assert.deepEqual(await page.evaluate(clippedIn, '#config-step-2'), [], 'standard editor');
      await page.evaluate(() => document.querySelector('#fields > .rs-field:nth-child(4)').scrollIntoView({ block: 'center' }));
      await page.screenshot({ path: path.join(import.meta.dirname, 'artifacts', `layout-editor-${scheme}.png`) });
    } finally {
      await s.close();
    }
  });
}
