// The References view against a stand-in core, for answers a real folder cannot stage at will.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, closeBrowser } from './page_fake_bridge.mjs';
import { expectPageState } from '../support/expect.mjs';

after(closeBrowser);

// A folder gone since it was chosen: mapping again cannot help, so the face says the folder
// is not found and its button chooses one.
test('a folder not found says so and offers to choose a folder, not another mapping', async () => {
  const picks = ['/jobs/gone', '/jobs/B'];
  const s = await openPage({
    handlers: {
      __dialog_open: () => picks.shift() ?? null,
      xref_graph: ({ path }) => { if (path === '/jobs/gone') throw `Folder not found: ${path}`; return { root: path, nodes: [], edges: [], hosts_scanned: 0 }; },
    },
  });
  const { page } = s;
  try {
    await page.click('#tab-xref');
    await page.click('#xr-empty .empty-actions button');
    await page.waitForFunction(() => document.getElementById('rail-folder-text').textContent === '/jobs/gone');
    // The folder chosen is mapped at once.
    await expectPageState(page, () => [document.getElementById('xr-empty-title').textContent, document.querySelector('#xr-empty .empty-actions button').textContent],
      ['Folder not found', 'Choose folder…'], { what: 'the face of a folder not found' });
    const mapped = s.calls.filter((c) => c.cmd === 'xref_graph').length;
    await page.click('#xr-empty .empty-actions button');
    await page.waitForFunction(() => document.getElementById('rail-folder-text').textContent === '/jobs/B');
    assert.equal(s.calls.filter((c) => c.cmd === 'xref_graph' && c.args.path === '/jobs/gone').length, mapped, 'the folder gone was not mapped again');
  } finally {
    await s.close();
  }
});
