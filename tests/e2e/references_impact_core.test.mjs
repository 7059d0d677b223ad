// An audit apply of a file that a drawing references, against the real core: the
// confirmation names the breaking reference and asks for the acknowledgement first.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { writeFileSync, rmSync } from 'node:fs';
import path from 'node:path';
import { openApp as open, launchBrowser, freshFolder } from './harness.mjs';

let shared;
before(async () => { shared = await launchBrowser(); });
after(async () => { await shared.close(); });

const host = '0\nSECTION\n2\nBLOCKS\n0\nBLOCK\n2\nSITE\n70\n4\n1\n..\\base\\Site Plan.dwg\n0\nENDBLK\n0\nENDSEC\n0\nEOF\n';

test('renaming a referenced drawing shows the breaking sentence and needs the acknowledgement', async () => {
  const app = await open({ browser: shared });
  const root = freshFolder('dv-e2e-impact-');
  try {
    const { page } = app;
    await page.waitForFunction(() => document.getElementById('rail-standard').options.length > 0);
    await page.click('#onboard-close');
    writeFileSync(path.join(root, 'Site Plan.dwg'), 'x');
    writeFileSync(path.join(root, 'host.dxf'), host);
    writeFileSync(path.join(root, 'host2.dxf'), host);
    await app.bridge.queueDialogAnswers([root]);
    await page.click('#audit-choose');
    await page.waitForFunction(() => /^(Scanned |✓ All |No files found|Couldn’t scan)/.test(document.getElementById('app-status').textContent), null, { timeout: 60000 });
    await page.click('#apply');
    await page.waitForFunction(() => document.getElementById('confirm-msg').textContent.includes('This will break XREF references'), null, { timeout: 60000 });
    const message = await page.textContent('#confirm-msg');
    assert.match(message, /^Rename 1 selected file to match the standard\? ⚠ This will break XREF references to 1 file \(listed below\)\./);
    assert.deepEqual(await page.$$eval('#confirm .confirm-files li', (items) => items.map((li) => li.textContent)),
      ['Site Plan.dwg — referenced by host.dxf, host2.dxf'], 'the referenced file is listed under the headline with its drawings');
    assert.equal(await page.isVisible('#confirm-ack'), true);
    assert.equal((await page.textContent('#confirm-ack')).trim(),
      'I understand renaming this file will break 2 XREF references — I’ll re-link them in my CAD app, or Undo.',
      'two drawings reference the one file: two references break');
    assert.equal(await page.isDisabled('#confirm-yes'), true);
    await page.check('#confirm-ack-box');
    assert.equal(await page.isDisabled('#confirm-yes'), false);
  } finally {
    rmSync(root, { recursive: true, force: true });
    await app.close();
  }
});
