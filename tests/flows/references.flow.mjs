// The References view with the real core: a folder of DXF hosts (made by the fixture script
// with ezdxf) mapped by file and by host, the caution for the DWG drawing not read, and the
// DWG setup dialog with the dwgread stand-in: Verify, Save (checked in the settings on disk),
// Escape, and a rescan that now reads the DWG host.
import assert from 'node:assert/strict';
import { readFileSync, rmSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { dwgreadStandin as standin, freshFolder, writeOffice, writeXrefFolder } from './fixtures.mjs';
import { assertNothingCut, at960, inEachTheme } from './layout.mjs';

// Chooses `root` as the shared folder (through the folder dialog) and maps its references.
export async function mapReferences(app, root) {
  await app.queueDialogAnswers([root]);
  await app.click('#rc-folder');
  await app.waitFor((f) => document.getElementById('rail-folder-text').textContent === f, { args: [root], what: 'the folder chosen' });
  await app.click('#tab-xref');
  await app.waitFor(() => document.querySelector('#xref-body .empty-card:not([hidden]) button'), { what: 'the map button' });
  await app.click('#xref-body .empty-card button');
  await app.waitFor(() => document.querySelector('#xref-body .xr-count-head:not([hidden])'), { timeout: 60000, what: 'the map' });
}

// Each waits for the state it names; a wait that runs out names what the page showed.
const expectRowLabels = (app, want, what = 'the rows listed') =>
  app.expect(() => [...document.querySelectorAll('#xref-body .xr-list > .xr-row')].map((r) => r.getAttribute('aria-label')), want, { what });
const expectFocusOn = (app, id, what = `the focus on #${id}`) =>
  app.expect(() => document.activeElement?.id || document.activeElement?.tagName, id, { what });
const expectCautionHidden = (app) => app.expect(() => {
  const c = document.querySelector('#xref-body .xr-caution');
  return !c || c.hidden || c.offsetParent === null;
}, true, { what: 'the caution hidden' });

export default [{
  name: 'a folder mapped by file and by host; DWG setup with the stand-in, saved, and the rescan reads the DWG host',
  async run(open) {
    const root = freshFolder('dv-flow-xref-');
    writeXrefFolder(root);
    const app = await open();
    try {
      await app.closeWelcome();
      await mapReferences(app, root);
      await app.expectText('#xref-body .xr-subline', `${root} · 8 references across 4 files. 3 point to files missing from this folder.`);
      await expectRowLabels(app, [
        'grid.dwg, in this folder, referenced by 2 drawings',
        'NOPATH, missing from folder, referenced by 2 drawings',
        'site.dwg, missing from folder, referenced by 2 drawings',
        'Ω-plan.dwg, missing from folder, referenced by 2 drawings',
      ]);
      await app.expectText('#xref-body .xr-caution', /1 DWG drawing wasn’t read\. Any XREFs inside it aren’t in this map/);
      // The caution is the one place that says so: the core's note below it does not repeat it.
      const coverage = await app.expectText('#xref-body .xr-coverage', /^Host drawings are read from DXF files/);
      assert.doesNotMatch(coverage, /not scanned|\(s\)/i, coverage);
      await app.expectText('#xref-body .xr-count', 'Scanned 2 drawings');
      await app.screenshot('references-by-file');

      await app.click('#xref-body .segmented button:nth-child(2)');
      await app.expect(() => [...document.querySelectorAll('#xref-body .xr-list > .xr-row')].map((r) => [r.getAttribute('aria-label'), r.title]), [
        ['plan.dxf, references 4 files', path.join(root, 'A', 'plan.dxf')],
        ['plan.dxf, references 4 files', path.join(root, 'B', 'plan.dxf')],
      ], { what: 'the map by host' });
      assert.equal(await app.exec(() => document.querySelectorAll('#xref-body .xr-list > .xr-row:first-child .xr-tag.missing').length), 3);
      await app.screenshot('references-by-host');

      await app.click('#xr-dwg-open');
      await app.waitFor(() => !document.getElementById('xr-dwg-overlay').hidden, { what: 'the DWG setup' });
      await app.expectText('#xr-dwg-badge', 'Not found — DXF hosts only');
      await expectFocusOn(app, 'xr-dwg-path');
      assert.equal(await app.exec(() => document.getElementById('xr-dwg-path').placeholder), '/usr/bin/dwgread — leave blank to use PATH / DWGREAD');
      await app.clickText('#xr-dwg-overlay .btn', 'Verify');
      await app.expectText('#xr-dwg-overlay .xr-dwg-message', 'Enter a path to dwgread first (or Browse…).');
      // A program that is not dwgread is refused with what it answered.
      await app.type('#xr-dwg-path', '/usr/bin/ls');
      await app.clickText('#xr-dwg-overlay .btn', 'Verify');
      await app.waitFor(() => document.querySelector('#xr-dwg-overlay .xr-dwg-message').textContent.startsWith('Couldn'), { what: 'the refused verify' });
      await app.expectText('#xr-dwg-overlay .xr-dwg-message', /^Couldn’t verify that dwgread — That program does not look like dwgread: it answered "ls /);
      await app.type('#xr-dwg-path', standin);
      await app.clickText('#xr-dwg-overlay .btn', 'Verify');
      await app.waitFor(() => document.querySelector('#xr-dwg-overlay .xr-dwg-message').textContent.startsWith('✓'), { what: 'the verify' });
      await app.expectText('#xr-dwg-overlay .xr-dwg-message', '✓ dwgread 0.12.5 (stand-in)');
      await app.clickText('#xr-dwg-overlay .btn', 'Save');
      await app.waitFor(() => document.querySelector('#xr-dwg-overlay .xr-dwg-message').textContent.startsWith('Saved'), { what: 'the save' });
      assert.equal(JSON.parse(readFileSync(path.join(app.dataDir, 'settings.json'), 'utf8')).dwgread_path, standin);
      assert.equal((await app.invoke('get_settings')).dwgread_path, standin);
      await app.screenshot('references-dwg-setup');
      await app.press('Escape');
      await app.waitFor(() => document.getElementById('xr-dwg-overlay').hidden, { what: 'Escape to close the dialog' });
      await expectFocusOn(app, 'xr-dwg-open', 'the focus back on the button that opened the dialog');

      await app.clickText('#xref-body .xr-head .btn', 'Rescan');
      await app.waitFor(() => document.querySelector('#xref-body .xr-count').textContent === 'Scanned 3 drawings', { timeout: 60000, what: 'the rescan' });
      await expectCautionHidden(app);
      await app.expectText('#xr-dwg-badge', 'LibreDWG active — DWG hosts read');
      // Still by host: the DWG drawing is a host now; by file, what it references is listed.
      await expectRowLabels(app, ['grid.dwg, references 1 file', 'plan.dxf, references 4 files', 'plan.dxf, references 4 files'], 'the rows by host after the rescan');
      await app.click('#xref-body .segmented button:nth-child(1)');
      await app.waitFor(() => [...document.querySelectorAll('#xref-body .xr-list .xr-name')].some((e) => e.textContent === 'key.pdf'),
        { what: 'key.pdf listed by file' });
      assert.equal(await app.exec(() => document.querySelectorAll('#xref-body img').length), 0);
    } finally {
      await app.close();
      rmSync(root, { recursive: true, force: true });
    }
  },
}, {
  name: 'a file referenced by 25 drawings and a drawing with 25 references: 20 lines, then a row that draws the rest',
  async run(open) {
    const root = freshFolder('dv-flow-xref-many-');
    const block = (name, saved) => `0\nBLOCK\n2\n${name}\n70\n4\n1\n${saved}\n0\nENDBLK\n`;
    const dxf = (blocks) => `0\nSECTION\n2\nBLOCKS\n${blocks.join('')}0\nENDSEC\n0\nEOF\n`;
    for (let i = 0; i < 25; i += 1) writeFileSync(path.join(root, `host-${String(i).padStart(2, '0')}.dxf`), dxf([block('BASE', 'base.dwg')]));
    writeFileSync(path.join(root, 'big.dxf'),
      dxf(Array.from({ length: 25 }, (_, i) => block(`R${i}`, `ref-${String(i).padStart(2, '0')}.dwg`))));
    const app = await open();
    try {
      await app.closeWelcome();
      await mapReferences(app, root);
      const subLines = (css) => app.exec((c) => document.querySelector(c).querySelectorAll('.xr-sub-line').length, css);
      const first = '#xref-body .xr-list > .xr-row:first-child';
      assert.match(await app.exec(() => document.querySelector('#xref-body .xr-list > .xr-row').getAttribute('aria-label')), /^base\.dwg,.*25 drawings$/);
      assert.equal(await subLines(first), 20);
      await app.expect((s) => document.querySelector(s)?.textContent.trim(), 'Show 5 more drawings', { args: [`${first} .xr-more button`], what: 'the first row\'s button for more' });
      await app.click(`${first} .xr-more button`);
      assert.equal(await subLines(first), 25);

      await app.click('#xref-body .segmented button:nth-child(2)');
      const big = await app.exec(() => [...document.querySelectorAll('#xref-body .xr-list > .xr-row')].findIndex((r) => r.getAttribute('aria-label').startsWith('big.dxf')));
      assert.ok(big >= 0, 'big.dxf is listed');
      const bigRow = `#xref-body .xr-list > .xr-row:nth-child(${big + 1})`;
      assert.equal(await subLines(bigRow), 20);
      await app.expect((s) => document.querySelector(s)?.textContent.trim(), 'Show 5 more references', { args: [`${bigRow} .xr-more button`], what: 'big.dxf\'s button for more' });
      await app.click(`${bigRow} .xr-more button`);
      assert.equal(await subLines(bigRow), 25);
    } finally {
      await app.close();
      rmSync(root, { recursive: true, force: true });
    }
  },
}, {
  name: '960×720, light and dark, an office folder: References by file and by host and the repath dialog cut nothing short',
  async run(open) {
    const root = writeOffice(freshFolder('dv-flow-xref-office-'));
    const app = await open();
    try {
      await app.closeWelcome();
      await at960(app);
      await mapReferences(app, root);
      // Ctrl+4 from another view lands the focus on the view's heading, in sight.
      await app.press('Control+1');
      await app.press('Control+4');
      await app.waitFor(() => {
        const a = document.activeElement;
        const box = a.getBoundingClientRect();
        return a.closest('#view-xref') && a.tagName === 'H2' && box.height > 0 && box.top >= 0 && box.bottom <= window.innerHeight;
      }, { what: 'the References heading focused and in view' });
      await inEachTheme(app, async (theme) => {
        await app.click('#xref-body .segmented button:nth-child(1)');
        await assertNothingCut(app, '#view-xref', 'References by file');
        await app.screenshot(`references-file-960-${theme}`);
        await app.click('#xref-body .segmented button:nth-child(2)');
        await assertNothingCut(app, '#view-xref', 'References by host');
        await app.screenshot(`references-host-960-${theme}`);
        await app.click('#xr-repath-open');
        await app.waitFor(() => !document.getElementById('xr-repath-overlay').hidden, { what: 'the repath dialog' });
        await app.click('#xr-rp-generate');
        await app.waitFor(() => !document.getElementById('xr-rp-preview').hidden, { timeout: 60000, what: 'the repath plan' });
        await assertNothingCut(app, '#xr-repath-overlay', 'Repair & repath');
        await app.screenshot(`repath-960-${theme}`);
        await app.press('Escape');
        await app.waitFor(() => document.getElementById('xr-repath-overlay').hidden, { what: 'the repath dialog closed' });
        await app.click('#xr-dwg-open');
        await app.waitFor(() => !document.getElementById('xr-dwg-overlay').hidden, { what: 'the DWG setup' });
        await assertNothingCut(app, '#xr-dwg-overlay', 'DWG setup');
        await app.screenshot(`references-dwg-960-${theme}`);
        await app.press('Escape');
        await app.waitFor(() => document.getElementById('xr-dwg-overlay').hidden, { what: 'the DWG setup closed' });
      });
    } finally {
      await app.close();
      rmSync(root, { recursive: true, force: true });
    }
  },
}, {
  name: 'by keyboard: the empty card offers Map references before Learn more; Enter on it lands on the heading, and Tab goes on in the view',
  async run(open) {
    const root = freshFolder('dv-flow-xref-keys-');
    writeXrefFolder(root);
    const app = await open();
    try {
      await app.closeWelcome();
      await app.queueDialogAnswers([root]);
      await app.click('#rc-folder');
      await app.waitFor((f) => document.getElementById('rail-folder-text').textContent === f, { args: [root], what: 'the folder chosen' });
      await app.click('#tab-xref');
      await app.waitFor(() => document.querySelector('#xref-body .empty-card:not([hidden]) button')?.textContent === 'Map references', { what: 'the map button' });
      // From the view's heading, the card's action comes first, then its help link.
      const heading = () => app.exec(() => {
        const h = document.querySelector('#view-xref h2');
        h.tabIndex = -1;
        h.focus();
      });
      await heading();
      await app.press('Tab');
      assert.equal(await app.exec(() => document.activeElement.textContent), 'Map references');
      await app.press('Tab');
      assert.equal(await app.exec(() => document.activeElement.textContent), 'Learn more →');
      await app.exec(() => document.querySelector('#xref-body .empty-card button').focus());
      await app.press('Enter');
      await app.waitFor(() => document.querySelector('#xref-body .xr-count-head:not([hidden])'), { timeout: 60000, what: 'the map' });
      assert.equal(await app.exec(() => document.activeElement.matches('#view-xref h2')), true, 'the view’s heading has the focus');
      await app.press('Tab');
      assert.equal(await app.exec(() => Boolean(document.activeElement.closest('#view-xref'))), true, 'Tab goes on inside the view');
      assert.equal(await app.exec(() => document.activeElement.textContent), 'Repair & repath…');
    } finally {
      await app.close();
      rmSync(root, { recursive: true, force: true });
    }
  },
}, {
  name: 'the unreadable count opens on the drawings it counts, each with its place and the reader’s reason',
  async run(open) {
    const root = freshFolder('dv-flow-xref-unread-');
    writeXrefFolder(root);
    writeFileSync(path.join(root, 'A', 'torn sheet.dxf'), 'this is no drawing');
    writeFileSync(path.join(root, 'empty.dxf'), '');
    const app = await open();
    try {
      await app.closeWelcome();
      await mapReferences(app, root);
      const count = await app.exec(() => ({
        text: document.querySelector('#xref-body .xr-count').textContent,
        summary: document.querySelector('#xref-body .xr-count .xr-unread > summary')?.textContent ?? null,
        open: document.querySelector('#xref-body .xr-count .xr-unread')?.open ?? null,
      }));
      assert.match(count.text, /^Scanned \d+ drawings · 2 unreadable/);
      assert.deepEqual([count.summary, count.open], ['2 unreadable', false]);
      await app.click('#xref-body .xr-unread > summary');
      await app.waitFor(() => document.querySelector('#xref-body .xr-unread').open, { what: 'the list opened' });
      const lines = await app.exec(() => [...document.querySelectorAll('#xref-body .xr-unread-list > li')].map((li) => li.textContent));
      assert.deepEqual(lines.map((l) => l.split(' — ')[0]).sort(), ['A/torn sheet.dxf', 'empty.dxf']);
      for (const line of lines) assert.match(line, / — \S/, `a reason: ${line}`);
    } finally {
      await app.close();
      rmSync(root, { recursive: true, force: true });
    }
  },
}];
