// Focus helpers shared by every dialog and view: the Tab trap of a modal, focus return, and
// whether a button can be pressed.

const FOCUSABLE = 'a[href], button:not([disabled]), input:not([disabled]), select:not([disabled]), '
  + 'textarea:not([disabled]), [tabindex]:not([tabindex="-1"])';

function isShown(node) {
  if (node.closest('[hidden]')) return false;
  const style = getComputedStyle(node);
  if (style.visibility === 'hidden' || style.display === 'none') return false;
  return node.getClientRects().length > 0;
}

function focusables(container) {
  return [...container.querySelectorAll(FOCUSABLE)].filter(isShown);
}

// Whether a key event is the Tab key, with or without Shift. WebKitGTK reports Shift+Tab (the
// X key ISO_Left_Tab) with the key "Unidentified", so the physical key and the key code count.
export function isTabKey(event) {
  return event.key === 'Tab' || event.code === 'Tab' || event.keyCode === 9;
}

export function trapTab(container, event) {
  if (!isTabKey(event)) return;
  const items = focusables(container);
  if (items.length === 0) { event.preventDefault(); return; }
  const first = items[0];
  const last = items[items.length - 1];
  const active = document.activeElement;
  if (event.shiftKey && (active === first || !container.contains(active))) {
    event.preventDefault();
    last.focus();
  } else if (!event.shiftKey && (active === last || !container.contains(active))) {
    event.preventDefault();
    first.focus();
  }
}

// Gives the focus to a heading, made focusable from script only, as the place to land when
// the control that had the focus is hidden or replaced, or the headline of an outcome.
// False when it could not take it. `preventScroll` keeps the page where it is.
export function focusHeading(heading, { preventScroll = false } = {}) {
  if (!heading || heading.closest('[hidden]')) return false;
  if (!heading.hasAttribute('tabindex')) heading.tabIndex = -1;
  heading.focus({ preventScroll });
  return document.activeElement === heading;
}

// Opens a panel just drawn at its heading: the panel comes into view from its top (one taller
// than the room it has shows its top, never its end), and the heading takes the focus without
// scrolling further. The focus on the heading reads it out and presses nothing on Enter.
// False when the heading could not take the focus.
export function openAtHeading(panel, heading) {
  const taken = focusHeading(heading, { preventScroll: true });
  panel.scrollIntoView({ block: 'nearest' });
  return taken;
}

// Whether the focus has nowhere useful to be: on the page itself, or on an element that is
// no longer in the page, is hidden or was disabled.
export function focusLost() {
  const active = document.activeElement;
  if (!active || active === document.body || active === document.documentElement) return true;
  if (!document.contains(active) || active.closest('[hidden]')) return true;
  return Boolean(active.disabled) || active.getClientRects().length === 0;
}

// Focus goes back where it was, if that element is still in the page.
export function restoreFocus(node) {
  if (node && typeof node.focus === 'function' && document.contains(node)) node.focus();
}

// A button is actionable when it exists, is rendered and is enabled.
export function isActionable(button) {
  if (!button || button.disabled) return false;
  if (button.closest('[hidden]')) return false;
  return button.getClientRects().length > 0;
}
