// The standard editor against a stand-in core, where a test needs to see exactly what the page
// sends, or to make the core fail or answer late.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, closeBrowser, holdReplies, SAMPLE_RULESET } from './page_fake_bridge.mjs';
import { recordAnnouncements } from './announcements.mjs';
import { expectPageText, recordTexts } from '../support/expect.mjs';

after(closeBrowser);

const sent = (s, cmd) => s.calls.filter((c) => c.cmd === cmd).map((c) => c.args);

async function openEditor(handlers = {}) {
  const s = await openPage({ handlers: { list_templates: () => [], ...handlers } });
  await s.page.click('#rc-standard-edit');
  await s.page.waitForSelector('#rs-select', { state: 'visible' });
  if (!(await s.page.evaluate(() => document.getElementById('rs-details').open))) await s.page.click('#rs-details summary');
  return s;
}

test('the standard sent is read from the controls: lists split, blank clean-up rows left out, title defaults', async () => {
  const s = await openEditor({ save_ruleset: ({ ruleset }) => ({ active: ruleset.name, rulesets: [SAMPLE_RULESET, ruleset] }) });
  const { page } = s;
  try {
    await page.fill('#rs-name', '  Spaced  ');
    await page.fill('#rs-separator', '');
    await page.fill('#rs-allowed-ext', '.DWG, , pdf');
    await page.check('#rs-title-on');
    assert.equal(await page.inputValue('#rs-title-sep'), '_', 'ticking the title fills its separator');
    await page.click('#rs-tab-scope');
    await page.fill('#rs-apply-ext', 'dwg,.dxf');
    await page.fill('#rs-ignore', ' *.bak ,, ~$* ');
    await page.click('#rs-add-transform');
    await page.fill('#transforms > .rs-transform:nth-child(1) .rs-tfind', '   ');
    await page.click('#rs-add-transform');
    await page.fill('#transforms > .rs-transform:nth-child(2) .rs-tfind', ' (\\d{4})-(\\d{2}) ');
    await page.fill('#transforms > .rs-transform:nth-child(2) .rs-treplace', ' $2$1');
    await page.check('#transforms > .rs-transform:nth-child(2) .rs-tall');
    const line = await recordTexts(page, '#rs-msg');
    await page.keyboard.press('Control+s');
    await line.said('✓ Saved “Spaced”');
    const [args] = sent(s, 'save_ruleset');
    assert.deepEqual(Object.keys(args.ruleset), ['name', 'separator', 'fields', 'lowercase_ext', 'allowed_ext', 'apply_ext', 'ignore', 'transforms', 'title']);
    assert.equal(args.ruleset.name, 'Spaced');
    assert.equal(args.ruleset.separator, '-');
    assert.deepEqual(args.ruleset.allowed_ext, ['DWG', 'pdf']);
    assert.deepEqual(args.ruleset.apply_ext, ['dwg', 'dxf']);
    assert.deepEqual(args.ruleset.ignore, ['*.bak', '~$*']);
    assert.deepEqual(args.ruleset.transforms, [{ find: ' (\\d{4})-(\\d{2}) ', replace: ' $2$1', all: true }]);
    assert.deepEqual(args.ruleset.title, { name: 'Title', separator: '_', case: 'asis', optional: false });
    assert.equal(await page.inputValue('#rs-select'), 'Spaced');
    await page.waitForFunction(() => document.getElementById('rs-msg').textContent === '');
  } finally {
    await s.close();
  }
});

test('Enter on the last row adds a row; a declined switch from the rail keeps everything', async () => {
  const other = { ...SAMPLE_RULESET, name: 'Other', fields: [{ name: 'Only', kind: { type: 'text' }, case: 'asis', optional: false }] };
  const s = await openEditor({ list_rulesets: () => ({ active: 'Sample', rulesets: [SAMPLE_RULESET, other] }) });
  const { page } = s;
  try {
    await page.press('#fields > .rs-field:nth-child(1) .rs-fname', 'Enter');
    assert.equal(await page.locator('#fields > .rs-field').count(), 2);
    assert.equal(await page.evaluate(() => document.activeElement === document.querySelector('#fields > .rs-field:nth-child(2) .rs-fname')), true);
    assert.equal(await page.isVisible('#rs-dirty'), true);
    await page.press('#fields > .rs-field:nth-child(1) .rs-fname', 'Enter');
    assert.equal(await page.locator('#fields > .rs-field').count(), 2, 'only the last row adds one');
    await page.click('#rs-tab-scope');
    await page.press('#rs-ignore', 'Enter');
    await page.click('#rs-add-transform');
    await page.press('#transforms > .rs-transform:nth-child(1) .rs-treplace', 'Enter');
    assert.equal(await page.locator('#transforms > .rs-transform').count(), 2);
    await page.click('#rs-tab-fields');

    await page.click('#config-close');
    await page.click('#tab-history');
    await page.selectOption('#rail-standard', 'Other');
    await page.waitForSelector('#app-dialog-overlay:not([hidden])');
    assert.equal(await page.textContent('#app-dialog-msg'), 'You have unsaved edits to “Sample”. Switching away will lose them.');
    await page.keyboard.press('Escape');
    assert.equal(await page.$eval('#rail-standard', (r) => r.options[r.selectedIndex].textContent), 'Unsaved draft of “Sample”');
    assert.equal(await page.inputValue('#rs-select'), 'Sample');
    assert.equal(await page.locator('#fields > .rs-field').count(), 2);

    await page.selectOption('#rail-standard', 'Other');
    await page.click('#app-dialog-ok');
    await page.waitForFunction(() => document.getElementById('rs-name').value === 'Other');
    assert.equal(await page.inputValue('#rs-select'), 'Other');
    assert.equal(await page.getAttribute('#rail-standard', 'title'), 'Other');
    assert.equal(sent(s, 'scan_folder').length, 0, 'no scan from another view');
  } finally {
    await s.close();
  }
});

test('picking the saved standard in the rail while its draft is in use asks about the draft, then goes back to what is saved', async () => {
  const other = { ...SAMPLE_RULESET, name: 'Other' };
  const s = await openEditor({ list_rulesets: () => ({ active: 'Sample', rulesets: [SAMPLE_RULESET, other] }) });
  const { page } = s;
  const railPick = () => page.$eval('#rail-standard', (r) => r.options[r.selectedIndex]?.textContent ?? '');
  try {
    await page.press('#fields > .rs-field:nth-child(1) .rs-fname', 'Enter');
    assert.equal(await page.locator('#fields > .rs-field').count(), 2);
    await page.click('#config-close');
    assert.equal(await page.textContent('#rail-standard-name'), 'Unsaved draft of “Sample”');
    assert.equal(await railPick(), 'Unsaved draft of “Sample”');

    // Kept: the draft stays in use, and the rail still names it.
    await page.selectOption('#rail-standard', 'Sample');
    await page.waitForSelector('#app-dialog-overlay:not([hidden])');
    assert.equal(await page.textContent('#app-dialog-msg'), 'You have unsaved edits to “Sample”. Switching away will lose them.');
    await page.keyboard.press('Escape');
    await page.waitForSelector('#app-dialog-overlay', { state: 'hidden' });
    assert.equal(await page.locator('#fields > .rs-field').count(), 2);
    assert.equal(await page.textContent('#rail-standard-name'), 'Unsaved draft of “Sample”');
    assert.equal(await railPick(), 'Unsaved draft of “Sample”');

    // Discarded: the saved standard is the one in use again.
    await page.selectOption('#rail-standard', 'Sample');
    await page.click('#app-dialog-ok');
    await page.waitForFunction(() => document.getElementById('rail-standard-name').textContent === 'Sample');
    assert.equal(await page.locator('#fields > .rs-field').count(), 1);
    assert.equal(await page.inputValue('#rail-standard'), 'Sample');
    assert.equal(await page.isVisible('#rs-dirty'), false);
  } finally {
    await s.close();
  }
});

test('switching from the rail rescans only while the audit results are shown', async () => {
  const other = { ...SAMPLE_RULESET, name: 'Other' };
  const s = await openEditor({
    list_rulesets: () => ({ active: 'Sample', rulesets: [SAMPLE_RULESET, other] }),
    __dialog_open: () => '/srv/jobs',
    scan_folder: ({ path }) => ({ root: path, total: 2, compliant: 1, proposals: [{ old_name: 'a.dwg', new_name: 'A.dwg', path: `${path}/a.dwg`, status: 'fix', reason: 'case' }], unreadable: 0 }),
  });
  const { page } = s;
  try {
    await page.click('#config-close');
    await page.click('#audit-choose');
    await page.waitForSelector('#audit-results:not([hidden])');
    assert.equal(sent(s, 'scan_folder').length, 1);
    await page.selectOption('#rail-standard', 'Other');
    await page.waitForFunction(() => document.querySelectorAll('#list .row').length > 0 && document.getElementById('rescan').disabled === false);
    const scans = sent(s, 'scan_folder');
    assert.equal(scans.length, 2);
    assert.equal(scans[1].ruleset.name, 'Other');
  } finally {
    await s.close();
  }
});

test('a store that cannot load leaves the editor empty; an empty store paints the new-standard default', async () => {
  const s = await openEditor({ list_rulesets: () => { throw 'disk on fire'; } });
  try {
    await expectPageText(s.page, '#rs-msg', 'Couldn’t load standards: disk on fire');
    assert.equal(await s.page.locator('#fields > .rs-field').count(), 0);
    assert.equal(await s.page.inputValue('#rs-name'), '');
  } finally {
    await s.close();
  }
  const e = await openEditor({ list_rulesets: () => ({ active: '', rulesets: [] }) });
  try {
    await e.page.waitForFunction(() => document.getElementById('rs-name').value !== '');
    assert.equal(await e.page.inputValue('#rs-name'), 'Untitled standard');
    assert.equal(await e.page.textContent('#rs-example-name'), 'name.dwg');
    assert.equal(await e.page.isVisible('#rs-dirty'), false);
  } finally {
    await e.close();
  }
});

test('the tester keeps only the newest answer when an older one arrives late', async () => {
  let releaseSlow;
  const slowHeld = new Promise((r) => { releaseSlow = r; });
  const s = await openEditor({
    evaluate_name: async ({ name }) => {
      if (name === 'slow.dwg') await slowHeld;
      return { status: name === 'slow.dwg' ? 'review' : 'compliant', new_name: name, reason: name === 'slow.dwg' ? 'late' : '' };
    },
  });
  const { page } = s;
  try {
    await page.click('#rs-tab-test');
    await page.fill('#rs-test-input', 'slow.dwg');
    await page.fill('#rs-test-input', 'fast.dwg');
    // The newer answer is painted first; then the older one arrives and is taken in.
    await page.waitForFunction(() => document.getElementById('rs-test-out').dataset.look === 'compliant');
    assert.ok(sent(s, 'evaluate_name').some((a) => a.name === 'slow.dwg'), 'the older name was sent');
    releaseSlow();
    await s.replies('evaluate_name');
    assert.equal(await page.getAttribute('#rs-test-out', 'data-look'), 'compliant');
    const last = sent(s, 'evaluate_name').at(-1);
    assert.equal(last.name, 'fast.dwg');
    assert.deepEqual(Object.keys(last.ruleset), ['name', 'separator', 'fields', 'lowercase_ext', 'allowed_ext', 'apply_ext', 'ignore', 'transforms', 'title']);
  } finally {
    await s.close();
  }
});

test('export while the editor holds a draft names the saved standard it writes; a cancelled dialog writes nothing', async () => {
  const s = await openEditor();
  const { page } = s;
  try {
    await page.click('#rs-new');
    await page.click('#sf-blank');
    await page.fill('#rs-name', 'Draft');
    s.setHandler('__dialog_save', () => null);
    await page.click('#rs-export');
    await page.waitForFunction(() => document.getElementById('rs-msg').textContent !== '');
    await expectPageText(page, '#rs-msg', 'Exporting the saved “Sample”, not “Draft” in the editor — Save that first to export it.');
    assert.equal(sent(s, '__dialog_save')[0].defaultPath, 'Sample.dvstd');
    assert.equal(sent(s, 'export_ruleset').length, 0, 'a cancelled dialog exports nothing');
  } finally {
    await s.close();
  }
});

test('row details: accessible names follow the field name, the unnamed warning, date presets and the notes', async () => {
  const nsc = {
    ...SAMPLE_RULESET,
    name: 'NCS-compatible Sheet Identification (U.S. National CAD Standard — UDS Module 1)',
    fields: [{ name: 'Level2', kind: { type: 'enum', allowed: [] }, case: 'upper', optional: true }],
  };
  const s = await openEditor({ list_rulesets: () => ({ active: nsc.name, rulesets: [nsc] }) });
  const { page } = s;
  const row = '#fields > .rs-field:nth-child(1)';
  try {
    await page.waitForFunction(() => !document.getElementById('rs-kind-note').hidden);
    const note = await page.textContent('#rs-kind-note');
    assert.match(note, /^Template Structured to the U\.S\. National CAD Standard/);
    assert.match(note, /Not affiliated with or endorsed by NIBS, AIA, or CSI\./);
    assert.match(note, /This template has empty value lists — add allowed values below/);
    assert.equal(await page.getAttribute('.rs-badge', 'title'), 'Editable starting point — tailor the codes to your project.');

    assert.equal(await page.getAttribute(`${row} .rs-ftype`, 'aria-label'), 'Type for Level2');
    assert.equal(await page.getAttribute(`${row} .rs-handle`, 'aria-label'), 'Reorder Level2, press Up or Down arrow to move');
    await page.fill(`${row} .rs-fname`, '  ');
    assert.equal(await page.isVisible(`${row} .rs-unnamed`), true);
    assert.equal(await page.getAttribute(`${row} .rs-fname`, 'aria-invalid'), 'true');
    assert.equal(await page.getAttribute(`${row} .rs-fcase`, 'aria-label'), 'Letter case for unnamed field');
    assert.equal(await page.getAttribute(`${row} .rs-fopt`, 'aria-label'), 'Make unnamed field optional');
    await page.fill(`${row} .rs-fname`, 'Made');
    assert.equal(await page.isVisible(`${row} .rs-unnamed`), false);

    await page.fill(`${row} .rs-p-allowed`, 'A, B');
    assert.equal(await page.getAttribute(`${row} .rs-p-allowed`, 'title'), 'Allowed values: A, B');
    await page.selectOption(`${row} .rs-ftype`, 'date');
    assert.equal(await page.inputValue(`${row} .rs-p-date`), 'YYYY-MM-DD');
    await page.click(`${row} .rs-preset[title="Use DD-MMM-YY"]`);
    assert.equal(await page.inputValue(`${row} .rs-p-date`), 'DD-MMM-YY');
    assert.match(await page.textContent(`${row} .rs-date-preview`), /^e\.g\. \d{2}-[A-Z][a-z]{2}-\d{2}$/);
    assert.match(await page.textContent(`${row} .rs-hint-line`), /^A date in a format you choose — e\.g\. YYYY-MM-DD\.$/);
    await page.fill(`${row} .rs-p-date`, '');
    assert.equal(await page.isVisible(`${row} .rs-date-preview`), false);

    await page.click('#rs-tab-scope');
    await page.click('#rs-cleanup-help');
    assert.equal(await page.isVisible('#rs-cleanup-pop'), true);
    await page.keyboard.press('Escape');
    assert.equal(await page.isVisible('#rs-cleanup-pop'), false);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'rs-cleanup-help');
    assert.equal(await page.isVisible('#config-overlay'), true, 'Escape in the popover leaves the setup open');
  } finally {
    await s.close();
  }
});

test('the New menu: one keyboard stop whose arrows move focus only; a method opens on Enter and closes on a second click', async () => {
  const s = await openEditor({ list_templates: () => [{ ...SAMPLE_RULESET, name: 'Tpl' }] });
  const { page } = s;
  try {
    await page.click('#rs-new');
    await expectPageText(page, '#rs-msg', 'Pick a starting point, or Start blank to build by hand.');
    assert.equal(await page.getAttribute('#rs-new', 'aria-expanded'), 'true');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'sf-tab-template');
    await page.keyboard.press('ArrowLeft');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'sf-tab-memo');
    await page.keyboard.press('Home');
    await page.keyboard.press('ArrowRight');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'sf-tab-folder');
    assert.equal(await page.isVisible('#sf-panel-folder'), false, 'arrows open nothing');
    await page.keyboard.press('Enter');
    assert.equal(await page.isVisible('#sf-panel-folder'), true);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'sf-folder-choose');
    await page.click('#sf-tab-folder');
    assert.equal(await page.isVisible('#sf-panel-folder'), false);
    await page.click('#sf-tab-template');
    assert.equal(await page.isDisabled('#sf-template-use'), false);
    assert.equal(await page.inputValue('#sf-template'), 'Tpl', 'the first template is chosen, not a blank select');
    await page.click('#rs-new');
    assert.equal(await page.isVisible('#startfrom'), false);
  } finally {
    await s.close();
  }
});

test('dragging a row by its handle moves it and marks the editor unsaved', async () => {
  const three = {
    ...SAMPLE_RULESET,
    fields: ['One', 'Two', 'Three'].map((name) => ({ name, kind: { type: 'text' }, case: 'asis', optional: false })),
  };
  const s = await openEditor({ list_rulesets: () => ({ active: 'Sample', rulesets: [three] }) });
  const { page } = s;
  try {
    await page.waitForFunction(() => document.querySelectorAll('#fields > .rs-field').length === 3);
    await page.locator('#fields > .rs-field:nth-child(3)').scrollIntoViewIfNeeded();
    const from = await page.locator('#fields > .rs-field:nth-child(1) .rs-handle').boundingBox();
    const to = await page.locator('#fields > .rs-field:nth-child(3) .rs-hint-line').boundingBox();
    await page.mouse.move(from.x + from.width / 2, from.y + from.height / 2);
    await page.mouse.down();
    await page.mouse.move(from.x + from.width / 2, from.y + 20, { steps: 4 });
    await page.mouse.move(to.x + 10, to.y + to.height / 2, { steps: 8 });
    await page.mouse.up();
    assert.deepEqual(await page.$$eval('#fields .rs-fname', (i) => i.map((x) => x.value)), ['Two', 'Three', 'One']);
    assert.equal(await page.textContent('#rs-example-name'), 'Two-Three-One.dwg');
    assert.equal(await page.isVisible('#rs-dirty'), true);
  } finally {
    await s.close();
  }
});

test('deleting a built-in standard warns how it comes back; Cancel sends nothing', async () => {
  const preset = { ...SAMPLE_RULESET, name: 'Shipped', source: 'preset' };
  const s = await openEditor({
    list_rulesets: () => ({ active: 'Shipped', rulesets: [preset, SAMPLE_RULESET] }),
    delete_ruleset: () => { throw 'store is read-only'; },
  });
  const { page } = s;
  try {
    await page.waitForFunction(() => document.getElementById('rs-name').value === 'Shipped');
    await page.click('#rs-delete');
    await page.waitForSelector('#app-dialog-overlay:not([hidden])');
    assert.equal(await page.textContent('#app-dialog-title'), 'Delete standard');
    assert.equal(await page.textContent('#app-dialog-msg'), 'Delete the built-in standard “Shipped”?\n\nThis removes it from your saved standards and can’t be undone. Built-in standards are only restored if you clear the whole list.');
    assert.equal(await page.textContent('#app-dialog-ok'), 'Delete');
    await page.click('#app-dialog-cancel');
    assert.equal(sent(s, 'delete_ruleset').length, 0);
    await page.click('#rs-delete');
    await page.click('#app-dialog-ok');
    await page.waitForFunction(() => document.getElementById('rs-msg').textContent !== '');
    await expectPageText(page, '#rs-msg', 'Couldn’t delete this standard: store is read-only');
    assert.equal(await page.inputValue('#rs-select'), 'Shipped');
  } finally {
    await s.close();
  }
});

test('a refused learn or build leaves the editor as it was and re-enables its button', async () => {
  const s = await openEditor({
    __dialog_open: () => '/j/drawings',
    infer_ruleset: () => { throw 'Cannot read folder: /j/drawings'; },
    infer_ruleset_from_names: () => { throw 'no common pattern in these names'; },
  });
  const { page } = s;
  try {
    await page.fill('#rs-name', 'Edited');
    await page.click('#rs-new');
    await page.click('#sf-tab-examples');
    await page.fill('#sf-examples', 'a.dwg\nb.dwg\nc.dwg');
    await page.click('#sf-examples-build');
    // The editor holds unsaved edits: the guard asks first.
    const discard = page.getByRole('button', { name: 'Discard changes' });
    await discard.click();
    await page.waitForFunction(() => document.getElementById('rs-msg').textContent.startsWith('Couldn’t'));
    await expectPageText(page, '#rs-msg', 'Couldn’t build a standard: no common pattern in these names');
    assert.equal(await page.inputValue('#rs-name'), 'Edited', 'nothing is painted');
    assert.equal(await page.isEnabled('#sf-examples-build'), true);
    assert.deepEqual(sent(s, 'infer_ruleset_from_names'), [{ names: ['a.dwg', 'b.dwg', 'c.dwg'] }]);

    await page.click('#sf-tab-folder');
    await page.click('#sf-folder-choose');
    await page.getByRole('button', { name: 'Discard changes' }).click();
    await page.waitForFunction(() => document.getElementById('rs-msg').textContent.startsWith('Couldn’t learn'));
    await expectPageText(page, '#rs-msg', 'Couldn’t learn a pattern: Cannot read folder: /j/drawings');
    assert.equal(await page.inputValue('#rs-name'), 'Edited');
    assert.equal(await page.isEnabled('#sf-folder-choose'), true);
    assert.deepEqual(sent(s, 'infer_ruleset'), [{ path: '/j/drawings', recursive: true }]);
    assert.equal(await page.isVisible('#rs-dirty'), true, 'the edits stay unsaved');
  } finally {
    await s.close();
  }
});

test('with nothing stored, Revert and Export say there is nothing saved', async () => {
  const s = await openEditor({ list_rulesets: () => ({ active: '', rulesets: [] }) });
  const { page } = s;
  try {
    assert.equal(await page.inputValue('#rs-name'), 'Untitled standard');
    await page.fill('#rs-name', 'Mine');
    assert.equal(await page.isEnabled('#rs-revert'), true);
    await page.click('#rs-revert');
    await expectPageText(page, '#rs-msg', 'Nothing saved to revert to yet — Save first, or use New to start over.');
    assert.equal(await page.inputValue('#rs-name'), 'Mine', 'the edits stay');
    await page.click('#rs-export');
    await expectPageText(page, '#rs-msg', 'Pick a saved standard to export first.');
    assert.equal(sent(s, '__dialog_save').length, 0);
    assert.equal(sent(s, 'export_ruleset').length, 0);
  } finally {
    await s.close();
  }
});

test('a pattern is checked by the core as it is typed; its message stands under the row until mended', async () => {
  const s = await openEditor({
    // The core's refusal, in its own words, for a pattern its engine cannot compile.
    evaluate_name: ({ ruleset }) => {
      const field = ruleset.fields[0];
      if (field.kind.type === 'regex' && field.kind.pattern.includes('(?=')) throw `field '${field.name}': invalid regex: invalid perl operator: (?=`;
      return { status: 'compliant', new_name: 'x', reason: '' };
    },
  });
  const { page } = s;
  const row = '#fields > .rs-field:nth-child(1)';
  const note = `${row} .rs-pattern-note`;
  try {
    await page.fill(`${row} .rs-fname`, 'Code');
    await page.selectOption(`${row} .rs-ftype`, 'regex');
    await page.fill(`${row} .rs-p-pattern`, '^(?=A)[A-Z]$');
    await page.waitForSelector(note, { state: 'visible' });
    assert.equal(await page.textContent(note), '⚠ “Code” pattern isn’t valid: invalid perl operator: (?=');
    const probe = sent(s, 'evaluate_name').at(-1);
    assert.deepEqual(probe.ruleset.fields.map((f) => f.kind), [{ type: 'regex', pattern: '^(?=A)[A-Z]$' }], 'the field alone is compiled');
    assert.equal(await page.textContent('#rs-msg'), '', 'not a general save error');
    // A pattern the browser would refuse but the core's engine takes shows nothing.
    await page.fill(`${row} .rs-p-pattern`, '^(?P<d>[A-Z])$');
    await page.waitForSelector(note, { state: 'hidden' });
    await page.fill(`${row} .rs-p-pattern`, '(?=x)');
    await page.waitForSelector(note, { state: 'visible' });
    await page.selectOption(`${row} .rs-ftype`, 'text');
    assert.equal(await page.isVisible(note), false, 'a row that is no longer a pattern drops the message');
  } finally {
    await s.close();
  }
});

test('the Type select shows its longest kind whole; the digits box is styled like its neighbours; the rail shows a long standard name', async () => {
  const long = { ...SAMPLE_RULESET, name: 'Architectural sheets of the north campus extension, phase two (2026)' };
  const s = await openEditor({ list_rulesets: () => ({ active: long.name, rulesets: [long] }) });
  const { page } = s;
  const row = '#fields > .rs-field:nth-child(1)';
  try {
    // Every kind fits the select when chosen: its text, measured in the select's font, within its box.
    const cuts = await page.$eval(`${row} .rs-ftype`, (select) => {
      const style = getComputedStyle(select);
      const ctx = document.createElement('canvas').getContext('2d');
      ctx.font = style.font;
      const room = select.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight) - 16;
      return [...select.options].filter((o) => ctx.measureText(o.textContent).width > room).map((o) => o.textContent);
    });
    assert.deepEqual(cuts, []);
    const head = await page.$$eval('.rs-cols > span', (spans) => spans.map((n) => Math.round(n.getBoundingClientRect().left)));
    const cells = await page.$$eval(`${row} .rs-field-main > *`, (els) => els.map((n) => Math.round(n.getBoundingClientRect().left)));
    assert.deepEqual(cells.slice(0, 3), head.slice(0, 3), 'the head lines up with the row');

    await page.selectOption(`${row} .rs-ftype`, 'sequence');
    const look = (sel) => page.$eval(sel, (n) => { const c = getComputedStyle(n); return [c.borderTopWidth, c.borderTopStyle, c.borderRadius, c.fontFamily]; });
    await page.selectOption(`#fields > .rs-field:nth-child(1) .rs-ftype`, 'sequence');
    assert.deepEqual(await look(`${row} .rs-p-digits`), await look(`${row} .rs-fname`));

    await page.keyboard.press('Escape');
    // The kind changed above is unsaved work, which the rail names as such.
    const face = `Unsaved draft of “${long.name}”`;
    assert.equal(await page.getAttribute('#rail-standard', 'title'), face);
    // The rail shows the whole name at all times: the selector's face wraps it.
    assert.equal(await page.isVisible('#rail-standard-name'), true);
    assert.equal(await page.textContent('#rail-standard-name'), face);
    const box = await page.$eval('#rail-standard-name', (n) => [n.scrollWidth <= n.clientWidth, n.getBoundingClientRect().height > 30]);
    assert.deepEqual(box, [true, true], 'whole, on more than one line');
  } finally {
    await s.close();
  }
});

test('Save stops on a pattern the core refused, even one typed just before pressing Save; the example says it has fields to fix', async () => {
  const saved = [];
  const s = await openEditor({
    evaluate_name: ({ ruleset }) => {
      const field = ruleset.fields[0];
      if (field.kind.type === 'regex' && field.kind.pattern.includes('(?=')) throw `field '${field.name}': invalid regex: invalid perl operator: (?=`;
      return { status: 'compliant', new_name: 'x', reason: '' };
    },
    save_ruleset: ({ ruleset }) => { saved.push(ruleset); return { active: ruleset.name, rulesets: [SAMPLE_RULESET, ruleset] }; },
  });
  const { page } = s;
  const row = '#fields > .rs-field:nth-child(1)';
  try {
    await page.fill(`${row} .rs-fname`, 'Code');
    await page.selectOption(`${row} .rs-ftype`, 'regex');
    await page.fill(`${row} .rs-p-pattern`, '^(?=A)[A-Z]$');
    // Pressed before the pattern's own check has run.
    await page.click('#rs-save');
    await page.waitForFunction(() => document.getElementById('rs-msg').textContent !== '');
    assert.equal(await page.textContent('#rs-msg'), '“Code” pattern isn’t valid: invalid perl operator: (?=');
    assert.deepEqual(saved, [], 'nothing saved');
    assert.equal(await page.textContent(`${row} .rs-problem`), '⚠ “Code” pattern isn’t valid: invalid perl operator: (?=');
    assert.equal(await page.isVisible(`${row} .rs-pattern-note`), false, 'said once, under the row');
    assert.equal(await page.textContent('#rs-example-state'), 'sample only — has fields to fix');
    // Two problems are counted in the summary.
    await page.click('#rs-add-field');
    await page.selectOption('#fields > .rs-field:nth-child(2) .rs-ftype', 'enum');
    await page.click('#rs-save');
    await page.waitForFunction(() => document.getElementById('rs-msg').textContent === 'Fix 2 highlighted fields before saving.');
    await page.click('#fields > .rs-field:nth-child(2) .rs-fremove');
    await page.fill(`${row} .rs-p-pattern`, '^[A-Z]$');
    await page.waitForFunction(() => document.getElementById('rs-example-state').textContent === 'approximate — test a real name below');
    const line = await recordTexts(page, '#rs-msg');
    await page.click('#rs-save');
    await line.said(/^✓ Saved /);
    assert.equal(saved.length, 1);
  } finally {
    await s.close();
  }
});

test('a template painted into the editor is unsaved work: loading another asks first', async () => {
  const s = await openEditor({ list_templates: () => [{ ...SAMPLE_RULESET, name: 'Tpl' }, { ...SAMPLE_RULESET, name: 'Other' }] });
  const { page } = s;
  try {
    await page.click('#rs-new');
    await page.click('#sf-tab-template');
    await page.selectOption('#sf-template', 'Tpl');
    await page.click('#sf-template-use');
    await page.waitForFunction(() => document.getElementById('rs-name').value === 'Tpl');
    assert.equal(await page.isVisible('#rs-dirty'), true, 'a draft is unsaved from its first paint');
    await page.click('#rs-new');
    await page.click('#sf-tab-template');
    await page.selectOption('#sf-template', 'Other');
    await page.click('#sf-template-use');
    await page.waitForSelector('#app-dialog-overlay:not([hidden])');
    assert.equal(await page.textContent('#app-dialog-msg'), 'You have unsaved edits to “Tpl”. Switching away will lose them.');
    await page.click('#app-dialog-cancel');
    assert.equal(await page.inputValue('#rs-name'), 'Tpl', 'kept');
  } finally {
    await s.close();
  }
});

test('Revert names the loaded draft it throws away; a learned standard’s own quotes nest in the messages', async () => {
  const learned = { ...SAMPLE_RULESET, name: 'Learned from “your examples”' };
  const s = await openEditor({
    list_templates: () => [{ ...SAMPLE_RULESET, name: 'Tpl' }],
    infer_ruleset_from_names: () => ({ ruleset: learned, summary: 'Learned 1 field from 3 files.' }),
    save_ruleset: ({ ruleset }) => ({ active: ruleset.name, rulesets: [SAMPLE_RULESET, ruleset] }),
  });
  const { page } = s;
  const asked = async () => {
    await page.waitForSelector('#app-dialog-overlay:not([hidden])');
    const message = await page.textContent('#app-dialog-msg');
    await page.click('#app-dialog-cancel');
    await page.waitForSelector('#app-dialog-overlay', { state: 'hidden' });
    return message;
  };
  try {
    await page.click('#rs-new');
    await page.click('#sf-tab-template');
    await page.selectOption('#sf-template', 'Tpl');
    await page.click('#sf-template-use');
    await page.waitForFunction(() => document.getElementById('rs-name').value === 'Tpl');
    await page.click('#rs-revert');
    assert.equal(await asked(), 'Discard the draft “Tpl” and reload the saved “Sample”?');
    await page.fill('#rs-name', '');
    await page.click('#rs-revert');
    assert.equal(await asked(), 'Discard this draft and reload the saved “Sample”?');

    await page.click('#rs-new');
    await page.click('#sf-tab-examples');
    await page.fill('#sf-examples', 'a.dwg\nb.dwg\nc.dwg');
    await page.click('#sf-examples-build');
    await page.click('#app-dialog-ok');
    await page.waitForFunction(() => document.getElementById('rs-name').value.startsWith('Learned'));
    await page.click('#rs-revert');
    assert.equal(await asked(), 'Discard the draft “Learned from ‘your examples’” and reload the saved “Sample”?');
    await page.click('#rs-new');
    await page.click('#sf-blank');
    assert.equal(await asked(), 'You have unsaved edits to “Learned from ‘your examples’”. Switching away will lose them.');
    const line = await recordTexts(page, '#rs-msg');
    await page.click('#rs-save');
    await line.said('✓ Saved “Learned from ‘your examples’”');
    assert.equal(await page.inputValue('#rs-name'), 'Learned from “your examples”', 'the name itself is kept as it is');
  } finally {
    await s.close();
  }
});

test('a tested name is judged again whenever the standard changes, and not spoken', async () => {
  const hold = holdReplies();
  const s = await openEditor({
    evaluate_name: hold.wrap(({ ruleset, name }) => ({ status: ruleset.separator === '_' ? 'compliant' : 'review', new_name: name, reason: 'by separator' })),
  });
  const { page } = s;
  try {
    await recordAnnouncements(page);
    await page.click('#rs-tab-test');
    // The typing asks for a check and so does Enter; both are held until both are asked, so
    // the typing's answer is stale when it comes and the verdict is spoken once, for Enter,
    // however long the machine takes between the two (a pause after typing speaks too).
    await page.fill('#rs-test-input', 'x.dwg');
    await page.press('#rs-test-input', 'Enter');
    await page.waitForFunction(() => window.__asked.evaluate_name === 2);
    hold.release();
    await page.waitForFunction(() => document.getElementById('rs-test-out').dataset.look === 'review');
    await page.waitForFunction(() => window.__spoken.length === 1);
    // An edit of the standard while the name stays in the test input (leaving the input would
    // run and speak the check anew).
    await page.evaluate(() => {
      const separator = document.getElementById('rs-separator');
      separator.value = '_';
      separator.dispatchEvent(new InputEvent('input', { bubbles: true, inputType: 'insertText', data: '_' }));
    });
    assert.equal(await page.evaluate(() => document.activeElement.id), 'rs-test-input');
    await page.waitForFunction(() => document.getElementById('rs-test-out').dataset.look === 'compliant');
    assert.equal(sent(s, 'evaluate_name').at(-1).ruleset.separator, '_');
    assert.deepEqual(await page.evaluate(() => window.__spoken), ['x.dwg: needs review. by separator'], 'a redone verdict is not spoken');
    assert.equal(await page.isVisible('#rs-dirty'), true);
  } finally {
    await s.close();
  }
});
