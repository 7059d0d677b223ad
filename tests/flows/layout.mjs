// The page at an office laptop's window, 960×720, in both themes, for any view's flow: set the
// size, run a check in light then dark, and assert no control cuts its text short.
//
//   await at960(app);
//   await inEachTheme(app, async (theme) => {
//     await assertNothingCut(app, '#view-reorg', 'Reorganize');
//     await app.screenshot(`reorganise-960-${theme}`);
//   });
import assert from 'node:assert/strict';

export const WIDTH = 960;
export const HEIGHT = 720;

export async function at960(app) {
  await app.resize(WIDTH, HEIGHT);
  await app.waitFor((w) => window.innerWidth <= w, { args: [WIDTH], what: 'the window to take its size' });
}

// Runs `fn(theme)` with the page in the light theme, then the dark; leaves it light. The
// toggle pins the theme, so the machine's own preference does not decide what is checked.
export async function inEachTheme(app, fn) {
  for (const theme of ['light', 'dark']) {
    await setTheme(app, theme);
    await fn(theme);
  }
  await setTheme(app, 'light');
}

async function setTheme(app, theme) {
  await app.exec((t) => {
    if ((document.documentElement.dataset.theme === 'dark' ? 'dark' : 'light') !== t) document.getElementById('theme-toggle').click();
  }, theme);
  await app.waitFor((t) => (document.documentElement.dataset.theme === 'dark' ? 'dark' : 'light') === t, { args: [theme], what: `the ${theme} theme` });
}

// Every shown control under `css` whose text does not fit: an input or an element of text
// whose content is wider than its box, or a select whose chosen option is wider than it.
// Text cut on purpose with an ellipsis and its whole text as the tooltip (a long folder path)
// is fine. Runs in the page: it sees only its argument.
export function clippedIn(css) {
  const canvas = document.createElement('canvas').getContext('2d');
  const out = [];
  for (const root of document.querySelectorAll(css)) {
    for (const n of root.querySelectorAll('input[type="text"], input[type="number"], input[type="search"], select, span, b, label, button, p, div, a, li, summary, h1, h2, h3, td, th')) {
      if (n.closest('[hidden]') || n.getClientRects().length === 0) continue;
      const style = getComputedStyle(n);
      if (style.visibility === 'hidden' || style.opacity === '0') continue;
      if (style.textOverflow === 'ellipsis' && n.title && n.title.includes(n.textContent.replace(/…$/, ''))) continue;
      if (n.tagName === 'SELECT') {
        const option = n.options[n.selectedIndex];
        if (!option) continue;
        canvas.font = `${style.fontWeight} ${style.fontSize} ${style.fontFamily}`;
        // The page draws every drop-down's chevron inside its right padding.
        const room = n.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
        if (canvas.measureText(option.text).width > room) out.push(`select “${option.text}”`);
      } else if (n.scrollWidth > n.clientWidth + 1 && n.clientWidth > 0 && style.overflowX !== 'visible') {
        const id = n.id ? `#${n.id}` : '';
        out.push(`${n.tagName.toLowerCase()}${id}.${n.className} “${(n.value ?? n.textContent).slice(0, 40)}”`);
      } else if (n.tagName === 'INPUT' && n.scrollWidth > n.clientWidth + 1) {
        out.push(`input.${n.className} “${n.value}”`);
      }
    }
  }
  return out;
}

export async function assertNothingCut(app, css, what = css) {
  assert.deepEqual(await app.exec(clippedIn, css), [], `${what}: controls that cut their text short`);
}
