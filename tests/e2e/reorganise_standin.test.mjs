// The layout builder's live preview with a stand-in core that holds its replies.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, closeBrowser, holdReplies } from './page_fake_bridge.mjs';

after(closeBrowser);

test('a preview redrawn while the keyboard is on one of its folders keeps the focus there', async () => {
  const tree = [{ name: 'a.dwg', subpath: 'dwg' }, { name: 'b.pdf', subpath: 'pdf' }];
  // The first preview answers at once; every later one waits until the focus is in place.
  const later = holdReplies({ pass: 1 });
  const s = await openPage({
    handlers: {
      list_layouts: () => ({ active: '', layouts: [] }),
      preview_layout: later.wrap(() => tree),
    },
  });
  const { page } = s;
  try {
    await page.click('#tab-reorg');
    await page.click('#ro-empty-layout');
    await page.waitForFunction(() => document.querySelectorAll('#lo-preview .ro-disclosure').length === 2);
    await page.focus('#lo-preview .ro-disclosure:last-of-type');
    const focused = () => page.evaluate(() => (document.getElementById('lo-preview').contains(document.activeElement)
      ? document.activeElement.textContent : document.activeElement.tagName));
    const before = await focused();
    // An edit elsewhere (the fallback, typed by a script, so the focus stays) schedules a preview.
    await page.evaluate(() => {
      document.getElementById('lo-preview').firstElementChild.dataset.drawnBefore = '';
      const f = document.getElementById('lo-fallback');
      f.value = 'Elsewhere';
      f.dispatchEvent(new Event('input'));
    });
    await later.held();
    later.release();
    // However many previews the page asked for, one of them has redrawn the tree.
    await page.waitForFunction(() => !('drawnBefore' in document.getElementById('lo-preview').firstElementChild.dataset));
    assert.equal(await focused(), before, 'the same folder of the new tree');
  } finally {
    await s.close();
  }
});
