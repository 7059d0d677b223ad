// The page's polite announcer: one visually hidden live region, made on first use. The region
// is emptied first and filled on the next frame, so the same sentence twice is spoken twice.
let region = null;

export function srAnnounce(text) {
  if (!region) {
    region = document.createElement('div');
    region.className = 'sr-only';
    region.id = 'sr-announcer';
    region.setAttribute('role', 'status');
    region.setAttribute('aria-live', 'polite');
    document.body.append(region);
  }
  region.textContent = '';
  const value = String(text ?? '');
  requestAnimationFrame(() => { region.textContent = value; });
}
