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

export function trapTab(container, event) {
  if (event.key !== 'Tab') return;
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
