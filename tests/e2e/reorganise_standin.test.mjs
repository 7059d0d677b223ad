// The layout builder's live preview with a stand-in core that holds its replies.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { openPage, closeBrowser } from './page_fake_bridge.mjs';

after(closeBrowser);

test('a preview redrawn while the keyboard is on one of its folders keeps the focus there', async () => {
  const held = [];
  let answered = 0;
  const s = await openPage({
    handlers: {
      list_layouts: () => ({ active: '', layouts: [] }),
      // The first preview answers at once; the next waits for the test.
      preview_layout: () => {
        answered += 1;
        return answered === 1 ? [{ name: 'a.dwg', subpath: 'dwg' }, { name: 'b.pdf', subpath: 'pdf' }]
          : new Promise((resolve) => held.push(resolve));
      },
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
      const f = document.getElementById('lo-fallback');
      f.value = 'Elsewhere';
      f.dispatchEvent(new Event('input'));
    });
    await page.waitForFunction(() => (window.__asked.preview_layout || 0) >= 2);
    held[0]([{ name: 'a.dwg', subpath: 'dwg' }, { name: 'b.pdf', subpath: 'pdf' }]);
    await s.replies('preview_layout');
    assert.equal(await focused(), before, 'the same folder of the new tree');
  } finally {
    await s.close();
  }
});
