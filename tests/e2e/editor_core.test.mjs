// The standard editor end to end: the packaged page, the e2e bridge and the real core, with
// real standard files and folders in temporary places.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdirSync, writeFileSync, readFileSync, existsSync, rmSync } from 'node:fs';
import path from 'node:path';
import { openApp as open, launchBrowser, freshFolder, holdCommand } from './harness.mjs';
import { recordAnnouncements } from './announcements.mjs';
import { expectPageState, expectPageText, recordTexts } from '../support/expect.mjs';

let shared;
before(async () => { shared = await launchBrowser(); });
after(async () => { await shared.close(); });

async function openEditor(options = {}) {
  const app = await open({ ...options, browser: shared });
  const { page } = app;
  await page.waitForFunction(() => document.getElementById('rail-standard').options.length > 0);
  if (await page.isVisible('#onboard-overlay')) await page.click('#onboard-close');
  await page.click('#rc-standard-edit');
  await page.waitForSelector('#rs-select', { state: 'visible' });
  if (!(await page.evaluate(() => document.getElementById('rs-details').open))) await page.click('#rs-details summary');
  return app;
}

const fieldRow = (n) => `#fields > .rs-field:nth-child(${n})`;
// Waits for the problems listed under the fields to be `want`.
const expectProblems = (page, want, what = 'the problems listed') =>
  expectPageState(page, () => [...document.querySelectorAll('.rs-problem')].map((e) => e.textContent), want, { what });
const storeNames = async (app) => (await app.bridge.invoke('list_rulesets')).rulesets.map((r) => r.name);

async function addField(page, { name, type, params = {}, letterCase }) {
  await page.click('#rs-add-field');
  const row = `${fieldRow(await page.$$eval('#fields > .rs-field', (r) => r.length))}`;
  await page.fill(`${row} .rs-fname`, name);
  if (type) await page.selectOption(`${row} .rs-ftype`, type);
  for (const [sel, value] of Object.entries(params)) {
    if (sel.startsWith('select:')) await page.selectOption(`${row} ${sel.slice(7)}`, value);
    else await page.fill(`${row} ${sel}`, value);
  }
  if (letterCase) await page.selectOption(`${row} .rs-fcase`, letterCase);
  return row;
}

async function clearFields(page) {
  while (await page.$(`${fieldRow(1)} .rs-fremove`)) await page.click(`${fieldRow(1)} .rs-fremove`);
}

async function answerConfirm(page, yes) {
  await page.waitForSelector('#app-dialog-overlay:not([hidden])');
  const title = await page.textContent('#app-dialog-title');
  const message = await page.textContent('#app-dialog-msg');
  await page.click(yes ? '#app-dialog-ok' : '#app-dialog-cancel');
  return { title, message };
}

test('a standard with every field kind: live example, save, reload, find it again', async () => {
  const app = await openEditor();
  const { page } = app;
  try {
    await page.click('#rs-new');
    await page.click('#sf-blank');
    await expectPageText(page, '#rs-msg', 'Blank standard — edit and Save.');
    await page.fill('#rs-name', 'Every kind');
    await clearFields(page);
    await page.fill('#rs-separator', '_');
    await addField(page, { name: 'Disc', type: 'enum', params: { '.rs-p-allowed': 'ar, S, M' }, letterCase: 'upper' });
    await addField(page, { name: 'Co', type: 'literal', params: { '.rs-p-value': 'ACME' } });
    await addField(page, { name: 'Sheet', type: 'sequence', params: { '.rs-p-digits': '5' } });
    await addField(page, { name: 'Rev', type: 'revision', params: { '.rs-p-prefix': '', 'select:.rs-p-style': 'numeric', '.rs-p-rdigits': '3' } });
    await addField(page, { name: 'Issued', type: 'date', params: { '.rs-p-date': 'YYYY' } });
    await addField(page, { name: 'Zone', type: 'text', letterCase: 'title' });
    const year = String(new Date().getFullYear());
    await expectPageText(page, '#rs-example-name', `AR_ACME_00101_001_${year}_Zone.dwg`);
    await expectPageText(page, '#rs-example-state', '✓ compliant');
    await addField(page, { name: 'Code', type: 'regex', params: { '.rs-p-pattern': '^(?P<c>[A-Z]{2})$' } });
    await expectPageText(page, '#rs-example-name', `AR_ACME_00101_001_${year}_Zone_Code.dwg`);
    await expectPageText(page, '#rs-example-state', 'approximate — test a real name below');
    assert.equal(await page.isVisible('#rs-dirty'), true);
    await page.fill('#rs-allowed-ext', '.DWG, , pdf');
    const line = await recordTexts(page, '#rs-msg');
    await page.click('#rs-save');
    await line.said('✓ Saved “Every kind”');
    assert.equal(await page.isVisible('#rs-dirty'), false);
    const stored = (await app.bridge.invoke('list_rulesets')).rulesets.find((r) => r.name === 'Every kind');
    assert.deepEqual(stored.fields.map((f) => f.kind), [
      { type: 'enum', allowed: ['ar', 'S', 'M'] }, { type: 'literal', value: 'ACME' }, { type: 'sequence', digits: 5 },
      { type: 'revision', prefix: '', letters: false, digits: 3 }, { type: 'date', pattern: 'YYYY' }, { type: 'text' },
      { type: 'regex', pattern: '^(?P<c>[A-Z]{2})$' },
    ]);
    assert.deepEqual(stored.allowed_ext, ['DWG', 'pdf']);
    assert.equal(stored.source, 'custom');

    await page.reload();
    await page.waitForFunction(() => document.getElementById('rail-standard').options.length > 0);
    assert.equal(await page.inputValue('#rail-standard'), 'Every kind', 'the saved standard is the active one');
    assert.equal(await page.inputValue('#rs-name'), 'Every kind');
    assert.equal(await page.$$eval('#fields > .rs-field', (r) => r.length), 7);
    assert.equal(await page.inputValue(`${fieldRow(4)} .rs-p-style`), 'numeric');
    assert.equal(await page.inputValue(`${fieldRow(4)} .rs-p-prefix`), '');
    await expectPageText(page, '#rs-example-name', `AR_ACME_00101_001_${year}_Zone_Code.dwg`);
    assert.deepEqual(app.consoleErrors, []);
  } finally {
    await app.close();
  }
});

test('the checks before Save show their texts under the rows and clear as the user types', async () => {
  const app = await openEditor();
  const { page } = app;
  try {
    const storeFile = path.join(app.bridge.dataDir, 'rulesets.json');
    const storeText = () => (existsSync(storeFile) ? readFileSync(storeFile, 'utf8') : null);
    const before = storeText();
    await page.fill('#rs-name', 'Checked');
    await clearFields(page);
    await page.click('#rs-save');
    await expectPageText(page, '#rs-msg', 'Add at least one field — a standard with no fields and no title matches nothing.');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'rs-add-field');

    await addField(page, { name: 'Disc', type: 'enum', params: { '.rs-p-allowed': 'A, A-1' } });
    await addField(page, { name: 'Dup', type: 'enum' });
    await addField(page, { name: 'Dup', type: 'text' });
    await addField(page, { name: '', type: 'date', params: { '.rs-p-date': ' ' } });
    await page.check('#rs-title-on');
    await page.fill('#rs-title-sep', '');
    await page.fill('#rs-separator', '_');
    await page.fill('#rs-separator', '-');
    await page.click('#rs-save');
    await expectProblems(page, [
      '⚠ A value in “Disc” contains the separator “-”, so it can never match. Use values without “-”, or change the separator.',
      '⚠ List the values “Dup” accepts (e.g. A, S, M), or change its type.',
      '⚠ Another field is also named “Dup” — give each field a unique name.',
      '⚠ Enter a date format for “Field 4” (e.g. YYYY-MM-DD).',
    ]);
    await expectPageText(page, '#rs-msg', 'Fix 4 highlighted fields before saving.');
    assert.equal(await page.evaluate(() => document.activeElement.classList.contains('rs-p-allowed')), true);
    await expectPageText(page, '#rs-example-state', 'sample only — has fields to fix');

    await page.fill(`${fieldRow(4)} .rs-p-date`, 'YYMMDD');
    await expectPageState(page, () => document.querySelectorAll('.rs-problem').length, 3, { what: 'typing in a row removing its line' });
    await expectPageText(page, '#rs-msg', '', { what: 'and the summary' });

    await page.fill('#rs-separator', '_');
    await page.fill(`${fieldRow(2)} .rs-p-allowed`, 'X');
    await page.fill(`${fieldRow(3)} .rs-fname`, 'Other');
    await page.fill('#rs-title-sep', '');
    await page.click('#rs-save');
    await expectProblems(page, ['⚠ The title separator must differ from the field separator “_”.']);
    await expectPageText(page, '#rs-msg', 'The title separator must differ from the field separator “_”.');

    await page.fill('#rs-name', '   ');
    await page.click('#rs-save');
    await expectPageText(page, '#rs-msg', 'Give the standard a name first.');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'rs-name');
    assert.equal(storeText(), before, 'nothing was stored');
  } finally {
    await app.close();
  }
});

test('a pattern is judged by the core: one the browser rejects saves, one the core rejects is refused', async () => {
  const app = await openEditor();
  const { page } = app;
  try {
    await page.fill('#rs-name', 'Patterns');
    await clearFields(page);
    await addField(page, { name: 'Code', type: 'regex', params: { '.rs-p-pattern': '^(?P<d>[A-Z])$' } });
    const line = await recordTexts(page, '#rs-msg');
    await page.click('#rs-save');
    await line.said('✓ Saved “Patterns”');
    await page.fill(`${fieldRow(1)} .rs-p-pattern`, '^(?=A)[A-Z]$');
    await page.click('#rs-save');
    // Save checks the pattern with the core first and stops on its refusal, in the engine's words.
    await page.waitForFunction(() => document.getElementById('rs-msg').textContent.startsWith('“Code”'));
    await expectPageText(page, '#rs-msg', '“Code” pattern isn’t valid: invalid perl operator: (?=');
    assert.equal(await page.isVisible('#rs-dirty'), true, 'the edits and the marker stay');
    const stored = (await app.bridge.invoke('list_rulesets')).rulesets.find((r) => r.name === 'Patterns');
    assert.equal(stored.fields[0].kind.pattern, '^(?P<d>[A-Z])$');
  } finally {
    await app.close();
  }
});

test('learning from three example names and from a folder paints an unsaved draft', async () => {
  const app = await openEditor();
  const { page } = app;
  const folder = freshFolder('dv-editor-learn-');
  for (const name of ['P1_0001.dwg', 'P2_0002.dwg', 'P3_0003.dwg', 'P4_0004.dwg']) writeFileSync(path.join(folder, name), '');
  mkdirSync(path.join(folder, 'sub'));
  writeFileSync(path.join(folder, 'sub', 'P5_0005.dwg'), '');
  try {
    await page.click('#rs-new');
    await page.click('#sf-tab-examples');
    await page.fill('#sf-examples', 'A-101.dwg\n\n   \nS-102.dwg\n');
    await page.click('#sf-examples-build');
    await expectPageText(page, '#rs-msg', 'Paste at least 3 example file names (one per line) to build a standard.');
    assert.equal(await page.evaluate(() => document.activeElement.id), 'sf-examples');
    await page.fill('#sf-examples', ' A-101.dwg \r\nS-102.dwg\r\nM-201.dwg');
    await page.click('#sf-examples-build');
    await page.waitForFunction(() => document.getElementById('rs-msg').textContent.startsWith('Learned'));
    assert.equal(await page.inputValue('#rs-name'), 'Learned from “your examples”');
    await expectPageText(page, '#rs-msg', /^Learned 2 fields from 3 files, using a dash “-” between the parts\./);
    // The summary is scrolled into the setup's view, not left below its fold.
    await page.waitForFunction(() => {
      const line = document.getElementById('rs-msg').getBoundingClientRect();
      const body = document.querySelector('#config-overlay .config-body').getBoundingClientRect();
      return line.top >= body.top - 1 && line.bottom <= body.bottom + 1;
    });
    assert.equal(await page.isVisible('#startfrom'), false, 'the menu closes');
    assert.equal(await page.evaluate(() => document.getElementById('rs-details').open), true);
    assert.equal((await storeNames(app)).includes('Learned from “your examples”'), false, 'not stored');

    await page.click('#rs-new');
    await page.click('#sf-tab-folder');
    await page.uncheck('#sf-recursive');
    assert.equal(await page.isVisible('#rs-dirty'), true, 'a learned draft is unsaved work');
    await app.bridge.queueDialogAnswers([folder]);
    await page.click('#sf-folder-choose');
    // Replacing that draft asks first.
    await page.waitForSelector('#app-dialog-overlay:not([hidden])');
    await page.click('#app-dialog-ok');
    await page.waitForFunction(() => document.getElementById('rs-msg').textContent.startsWith('Learned'));
    const base = path.basename(folder);
    assert.equal(await page.inputValue('#rs-name'), `Learned from “${base}”`);
    await expectPageText(page, '#rs-msg', /from 4 files, using an underscore “_”/);
    assert.equal(await page.inputValue('#rs-separator'), '_');
    assert.equal((await storeNames(app)).includes(`Learned from “${base}”`), false, 'not stored');
    const dialogs = await app.bridge.dialogRequests();
    assert.equal(dialogs.at(-1).options.title, 'Choose a folder to learn the naming pattern from');
  } finally {
    await app.close();
  }
});

test('export then import twice gives “(imported)” and “(imported 2)”; a corrupt file shows the core’s reason', async () => {
  const app = await openEditor();
  const { page } = app;
  const out = freshFolder('dv-editor-files-');
  const file = path.join(out, 'Team-Std.dvstd');
  try {
    await page.fill('#rs-name', 'Team/Std');
    const line = await recordTexts(page, '#rs-msg');
    await page.click('#rs-save');
    await line.said('✓ Saved “Team/Std”');
    await app.bridge.queueDialogAnswers([file]);
    await page.click('#rs-export');
    await line.said('✓ Exported “Team/Std”');
    const saveDialog = (await app.bridge.dialogRequests()).at(-1);
    assert.equal(saveDialog.options.defaultPath, 'Team-Std.dvstd');
    assert.equal(saveDialog.options.title, 'Export standard');
    assert.deepEqual(saveDialog.options.filters, [{ name: 'Dravolint Standard', extensions: ['dvstd'] }]);
    assert.match(readFileSync(file, 'utf8'), /dravolint\.ruleset/);

    for (const want of ['Team/Std (imported)', 'Team/Std (imported 2)']) {
      await app.bridge.queueDialogAnswers([file]);
      const imported = await recordTexts(page, '#rs-msg');
      await page.click('#rs-import');
      await imported.said(`✓ Imported “${want}”`);
      assert.equal(await page.inputValue('#rs-select'), want);
      assert.equal(await page.inputValue('#rail-standard'), want);
      assert.equal(await page.inputValue('#rs-name'), want);
    }
    const names = await storeNames(app);
    assert.deepEqual(names.slice(-3), ['Team/Std', 'Team/Std (imported)', 'Team/Std (imported 2)']);

    const bad = path.join(out, 'bad.dvstd');
    writeFileSync(bad, '{oops');
    await app.bridge.queueDialogAnswers([bad]);
    await page.click('#rs-import');
    await page.waitForFunction(() => document.getElementById('rs-msg').textContent.startsWith('Couldn'));
    await expectPageText(page, '#rs-msg', 'Couldn’t import that file: this doesn\'t look like a Dravolint standard file: key must be a string at line 1 column 2');
    assert.equal(await page.evaluate(() => document.getElementById('rs-msg').classList.contains('is-error')), true);
    assert.deepEqual(await storeNames(app), names);
  } finally {
    await app.close();
  }
});

test('import asks before replacing unsaved edits; export names the saved standard it writes', async () => {
  const app = await openEditor();
  const { page } = app;
  const out = freshFolder('dv-editor-guard-');
  const file = path.join(out, 'mine.dvstd');
  try {
    await page.fill('#rs-name', 'Mine');
    // A done note clears itself after a few seconds, which a busy machine may take before a
    // poll looks: the line is waited for to have said it.
    const line = await recordTexts(page, '#rs-msg');
    await page.click('#rs-save');
    await line.said('✓ Saved “Mine”');
    await page.fill(`${fieldRow(1)} .rs-fname`, 'Edited');
    await app.bridge.queueDialogAnswers([file]);
    await page.click('#rs-export');
    await line.said('✓ Exported “Mine” (the saved version, without the editor’s unsaved changes)');
    assert.doesNotMatch(readFileSync(file, 'utf8'), /Edited/);

    const dialogsBefore = (await app.bridge.dialogRequests()).length;
    await page.click('#rs-import');
    const asked = await answerConfirm(page, false);
    assert.equal(asked.title, 'Discard unsaved changes?');
    assert.equal(asked.message, 'You have unsaved edits to “Mine”. Switching away will lose them.');
    assert.equal((await app.bridge.dialogRequests()).length, dialogsBefore, 'Keep editing opens no file dialog');
    assert.equal(await page.inputValue(`${fieldRow(1)} .rs-fname`), 'Edited');

    await app.bridge.queueDialogAnswers([file]);
    await page.click('#rs-import');
    await answerConfirm(page, true);
    await line.said(/^✓ Imported/);
    assert.equal(await page.inputValue('#rs-name'), 'Mine (imported)');
    assert.equal(await page.isVisible('#rs-dirty'), false);

    await page.selectOption('#rs-select', 'ISO 19650 (UK) file naming — AEC(UK) protocol');
    await expectPageText(page, '#rs-kind-note', /Not affiliated with or endorsed by ISO or BSI\./);
    const before = (await app.bridge.dialogRequests()).length;
    await page.click('#rs-export');
    const alert = await answerConfirm(page, true);
    assert.equal(alert.title, 'Can’t export a built-in standard');
    assert.equal((await app.bridge.dialogRequests()).length, before, 'no save dialog for a built-in');
  } finally {
    await app.close();
  }
});

test('the tester: each verdict look, the clean-up step, failures, and one announcement after fast typing', async () => {
  const app = await openEditor();
  const { page } = app;
  try {
    const spoken = await recordAnnouncements(page);
    await page.click('#rs-tab-scope');
    await page.fill('#rs-ignore', '*.bak');
    await page.click('#rs-add-transform');
    await page.fill('#transforms > .rs-transform:nth-child(1) .rs-tfind', '^COPY OF ');
    const line = await recordTexts(page, '#rs-msg');
    await page.click('#rs-save');
    await line.said(/^✓ Saved /);
    await page.click('#rs-tab-test');
    const look = () => page.getAttribute('#rs-test-out', 'data-look');
    // Typing asks for a check and so does Enter. Both answers are held until both are asked, so
    // the typing's is stale when it comes and only Enter's verdict is spoken, however long a
    // busy machine takes between the key and Enter (a pause after typing speaks as well).
    const check = async (name, wantLook) => {
      await page.fill('#rs-test-input', '');
      const hold = await holdCommand(page, 'evaluate_name');
      await page.fill('#rs-test-input', name);
      await page.press('#rs-test-input', 'Enter');
      await hold.asked(2);
      await hold.release();
      await page.waitForFunction((w) => document.getElementById('rs-test-out').dataset.look === w, wantLook);
      return page.textContent('#rs-test-out');
    };
    assert.match(await check('plan-a.dwg', 'compliant'), /✓ Compliant.*already matches this standard — a scan would leave it untouched\./);
    const fix = await check('COPY OF Plan A.dwg', 'fix');
    assert.match(fix, /^Cleaned up first, then checked:COPY OF Plan A\.dwg→Plan A\.dwg/);
    assert.equal(await page.textContent('#rs-test-out > .names .name-new'), 'plan-a.dwg');
    const noClean = await check('Plan B.dwg', 'fix');
    assert.doesNotMatch(noClean, /Cleaned up first/);
    assert.match(await check('###.dwg', 'review'), /needs review.*a scan would flag this for you to fix by hand — it’s never auto-renamed\./);
    assert.match(await check('old.bak', 'ignored'), /^Ignored matches an ignore rule — a scan would skip this file$/);
    assert.equal(await page.isVisible('#rs-dirty'), false, 'testing marks nothing unsaved');

    // The verdict's own announcement lands on the next frame, which a busy machine can hold
    // back: it is waited for, so the count below starts clean.
    await page.waitForFunction(() => window.__spoken.some((t) => t.startsWith('old.bak')));
    await page.evaluate(() => { window.__spoken.length = 0; });
    await page.fill('#rs-test-input', '');
    // Fast typing: each key's input event in one go, so no pause between keys can pass for
    // the one after the last key on however busy a machine.
    await page.evaluate(() => {
      const input = document.getElementById('rs-test-input');
      for (const typed of ['P', 'Pl', 'Pla', 'Plan', 'Plan ', 'Plan C', 'Plan C.', 'Plan C.d', 'Plan C.dw', 'Plan C.dwg']) {
        input.value = typed;
        input.dispatchEvent(new InputEvent('input', { bubbles: true, inputType: 'insertText', data: typed.at(-1) }));
      }
    });
    // The pause after the last key announces the final name; an earlier key's verdict
    // would have been spoken before it.
    await page.waitForFunction(() => window.__spoken.some((t) => t.startsWith('Plan C.dwg:')));
    assert.deepEqual(await spoken(), ['Plan C.dwg: would be renamed to plan-c.dwg. ' + (await page.textContent('#rs-test-out .reason'))]);

    await page.fill('#rs-test-input', '');
    assert.equal(await page.isVisible('#rs-test-out'), false, 'a blank name hides the verdict');

    await page.click('#rs-tab-fields');
    await page.selectOption(`${fieldRow(1)} .rs-ftype`, 'regex');
    await page.fill(`${fieldRow(1)} .rs-p-pattern`, '(?=x)');
    await page.click('#rs-tab-test');
    const failure = await check('x.dwg', 'error');
    assert.equal(failure, 'This standard can’t run: field \'Name\': invalid regex: invalid perl operator: (?=');
  } finally {
    await app.close();
  }
});

test('hostile standard names and field values show as text', async () => {
  const app = await openEditor();
  const { page } = app;
  const evil = '<img src=x onerror="window.__pwned=1">';
  try {
    await page.fill('#rs-name', evil);
    await clearFields(page);
    await addField(page, { name: evil, type: 'enum', params: { '.rs-p-allowed': evil } });
    await page.fill('#rs-separator', '+');
    const line = await recordTexts(page, '#rs-msg');
    await page.click('#rs-save');
    await line.said(`✓ Saved “${evil}”`);
    await page.fill(`${fieldRow(1)} .rs-fname`, '');
    await page.fill(`${fieldRow(1)} .rs-fname`, evil);
    await page.click('#rs-delete');
    const asked = await answerConfirm(page, false);
    assert.equal(asked.message, `Delete the standard “${evil}”?\n\nThis removes it from your saved standards and can’t be undone.`);
    assert.equal(await page.$$eval('img[src="x"]', (n) => n.length), 0);
    assert.equal(await page.evaluate(() => window.__pwned), undefined);
    // The rail names the unsaved draft of the renamed standard, as text.
    assert.equal(await page.$eval('#rail-standard', (s) => s.options[s.selectedIndex].textContent), `Unsaved draft of “${evil}”`);
  } finally {
    await app.close();
  }
});

test('rows move by keys with a spoken position; a declined switch keeps selectors and edits', async () => {
  const app = await openEditor();
  const { page } = app;
  try {
    const spoken = await recordAnnouncements(page);
    await page.selectOption('#rs-select', 'Project-Discipline-Sheet-Rev (custom example)');
    await page.focus(`${fieldRow(1)} .rs-handle`);
    await page.keyboard.press('ArrowDown');
    await page.waitForFunction(() => window.__spoken.length > 0);
    assert.deepEqual(await page.$$eval('#fields .rs-fname', (i) => i.map((x) => x.value)), ['Discipline', 'Project', 'Sheet', 'Revision']);
    assert.equal(await page.evaluate(() => document.activeElement.closest('.rs-field').querySelector('.rs-fname').value), 'Project');
    assert.deepEqual(await spoken(), ['Project moved to position 2 of 4']);
    await page.focus(`${fieldRow(1)} .rs-handle`);
    await page.keyboard.press('ArrowUp');
    assert.equal(await page.inputValue(`${fieldRow(1)} .rs-fname`), 'Discipline', 'nothing moves past the top');
    assert.equal(await page.isVisible('#rs-dirty'), true);
    assert.equal(await page.isDisabled('#rs-revert'), false);

    await page.selectOption(`${fieldRow(1)} .rs-ftype`, 'regex');
    await page.selectOption(`${fieldRow(1)} .rs-ftype`, 'enum');
    assert.equal(await page.inputValue(`${fieldRow(1)} .rs-p-allowed`), 'A, S, M, E, P, C', 'the list comes back');

    await page.selectOption('#rail-standard', 'Lowercase-dashed (general)');
    await answerConfirm(page, false);
    assert.equal(await page.inputValue('#rs-select'), 'Project-Discipline-Sheet-Rev (custom example)');
    // Declined: the rail still holds the draft's own entry, so picking the saved standard again asks again.
    assert.equal(await page.$eval('#rail-standard', (r) => r.options[r.selectedIndex].textContent),
      'Unsaved draft of “Project-Discipline-Sheet-Rev (custom example)”');
    assert.equal(await page.inputValue(`${fieldRow(1)} .rs-fname`), 'Discipline');

    await page.click('#rs-revert');
    const asked = await answerConfirm(page, true);
    assert.equal(asked.message, 'Discard your edits to “Project-Discipline-Sheet-Rev (custom example)” and reload the saved version?');
    await expectPageText(page, '#rs-msg', 'Reverted to the saved “Project-Discipline-Sheet-Rev (custom example)”.');
    assert.equal(await page.inputValue(`${fieldRow(1)} .rs-fname`), 'Project');
    assert.equal(await page.isDisabled('#rs-revert'), true);
  } finally {
    await app.close();
  }
});

test('using a template twice starts from the unedited template; delete falls back on the first standard', async () => {
  const app = await openEditor();
  const { page } = app;
  try {
    await page.click('#rs-new');
    await page.click('#sf-tab-template');
    const first = await page.$eval('#sf-template', (s) => s.options[0].value);
    assert.equal(await page.inputValue('#sf-template'), first, 'the select opens on the first template');
    await page.click('#sf-template-use');
    assert.equal(await page.inputValue('#rs-name'), first);
    await page.fill('#rs-name', 'Changed');
    await page.click('#rs-new');
    await page.click('#sf-tab-template');
    await page.selectOption('#sf-template', first);
    await page.click('#sf-template-use');
    await answerConfirm(page, true);
    assert.equal(await page.inputValue('#rs-name'), first);

    // The template is unsaved work: switching away asks first.
    await page.selectOption('#rs-select', 'Project-Discipline-Sheet-Rev (custom example)');
    await answerConfirm(page, true);
    await page.click('#rs-delete');
    await answerConfirm(page, true);
    await page.waitForFunction(() => document.getElementById('rs-msg').textContent.startsWith('Deleted'));
    await expectPageText(page, '#rs-msg', 'Deleted “Project-Discipline-Sheet-Rev (custom example)”.');
    assert.equal((await storeNames(app)).includes('Project-Discipline-Sheet-Rev (custom example)'), false);
    assert.equal(await page.inputValue('#rs-select'), await page.inputValue('#rs-name'));
    assert.equal(existsSync(path.join(app.bridge.dataDir, 'rulesets.json')), true);
  } finally {
    await app.close();
  }
});

test('saved standards that cannot be read are set aside, and the page says so once, naming the file kept', async () => {
  const home = freshFolder('dv-e2e-data-');
  const dataDir = path.join(home, 'app.dravolint.desktop');
  mkdirSync(dataDir, { recursive: true, mode: 0o700 });
  const damaged = '{"active":"Mine","rulesets":[{"name":"Mine"';
  writeFileSync(path.join(dataDir, 'rulesets.json'), damaged);
  const storeLoaded = (page) => page.waitForFunction(() => document.getElementById('rs-select').options.length > 0);
  let app = await open({ dataHome: home, browser: shared });
  try {
    await app.page.waitForSelector('#app-dialog-overlay:not([hidden])');
    await expectPageText(app.page, '#app-dialog-title', 'Saved standards set aside');
    await expectPageText(app.page, '#app-dialog-msg', `Your saved standards couldn’t be read, so they were set aside as rulesets.json.corrupt in the data folder (${dataDir}). `
      + 'The built-in standards are shown instead; the file is kept so it can be repaired or sent to support.');
    assert.equal(readFileSync(path.join(dataDir, 'rulesets.json.corrupt'), 'utf8'), damaged);
    await app.page.click('#app-dialog-ok');
    await storeLoaded(app.page);
    assert.ok((await storeNames(app)).includes('Lowercase-dashed (general)'));
    await app.close();
    app = null;

    // The next start finds nothing damaged and says nothing; the kept copy stays.
    app = await open({ dataHome: home, browser: shared });
    await storeLoaded(app.page);
    assert.equal(await app.page.isVisible('#app-dialog-overlay'), false);
    assert.equal(readFileSync(path.join(dataDir, 'rulesets.json.corrupt'), 'utf8'), damaged);
  } finally {
    if (app) await app.close();
    rmSync(home, { recursive: true, force: true });
  }
});
