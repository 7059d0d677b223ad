// What the page's polite announcer speaks, for tests in Chromium through playwright-core.

// Records every sentence the announcer speaks into window.__spoken from now on; the function
// it returns reads them.
export async function recordAnnouncements(page) {
  await page.evaluate(() => {
    window.__spoken = [];
    new MutationObserver((mutations) => {
      const region = document.getElementById('sr-announcer');
      if (!region || !mutations.some((m) => region.contains(m.target))) return;
      if (region.textContent) window.__spoken.push(region.textContent);
    }).observe(document.body, { subtree: true, childList: true, characterData: true });
  });
  return () => page.evaluate(() => window.__spoken);
}
