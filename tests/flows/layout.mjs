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
      // Text for assistive technology only, drawn nowhere (the visually-hidden pattern).
      if (n.clientWidth <= 1 && n.clientHeight <= 1) continue;
      if (style.textOverflow === 'ellipsis' && n.title && n.title.includes(n.textContent.replace(/…$/, ''))) continue;
      if (n.tagName === 'SELECT') {
        const option = n.options[n.selectedIndex];
        if (!option) continue;
        canvas.font = `${style.fontWeight} ${style.fontSize} ${style.fontFamily}`;
        // The page draws every drop-down's chevron inside its right padding.
        const room = n.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight);
        if (canvas.measureText(option.text).width > room) out.push(`select “${option.text}”`);
        continue;
      }
      // A box is judged by the text it holds: its own, or a run of inline pieces (a name drawn
      // in coloured parts). A box of boxes is judged by its children, so an unseen select laid
      // over a face does not count as the face's text.
      const holdsText = [...n.childNodes].some((c) => c.nodeType === Node.TEXT_NODE && c.data.trim())
        || (n.children.length > 0 && n.textContent.trim() !== ''
          && [...n.children].every((c) => getComputedStyle(c).display.startsWith('inline') && !['SELECT', 'INPUT'].includes(c.tagName)));
      if (!holdsText && n.tagName !== 'INPUT' && n.tagName !== 'BUTTON') continue;
      if (n.scrollWidth > n.clientWidth + 1 && n.clientWidth > 0 && style.overflowX !== 'visible') {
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

// No shown box scrolls sideways: a scroller (or the page itself) whose content is wider than it
// gets a horizontal scrollbar, which at 960 px means something did not fit.
export async function assertNoSidewaysScroll(app) {
  const wide = await app.exec(() => [document.scrollingElement, ...document.querySelectorAll('body *')].filter((n) => {
    if (!n || n.getClientRects().length === 0 || n.closest('[hidden]')) return false;
    const x = getComputedStyle(n).overflowX;
    const scrolls = n === document.scrollingElement || x === 'auto' || x === 'scroll';
    return scrolls && n.scrollWidth > n.clientWidth + 1;
  }).map((n) => `${n.tagName.toLowerCase()}${n.id ? `#${n.id}` : ''}.${n.className} (${n.scrollWidth} > ${n.clientWidth})`));
  assert.deepEqual(wide, [], 'boxes that scroll sideways');
}
