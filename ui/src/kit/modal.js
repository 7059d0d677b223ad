// The one modal helper. `open` remembers where the focus was and moves it into the dialog;
// Escape closes (or runs the dialog's own Escape); Tab and Shift+Tab cycle inside the panel;
// `close` gives the focus back. Every overlay made here counts as modal for the page-wide
// shortcuts while it is shown (`anyModalOpen`).
import { trapTab, restoreFocus, isTabKey } from './focus.js';

const overlays = new Set();
// The open modals, the newest last: only the newest answers Escape and keeps Tab, so a
// confirmation over the setup never lets the focus wander into the setup behind it.
const stack = [];

function topModal() {
  for (let i = stack.length - 1; i >= 0; i -= 1) if (!stack[i].overlay.hidden) return stack[i];
  return null;
}

export function anyModalOpen() {
  for (const overlay of overlays) if (overlay.isConnected && !overlay.hidden) return true;
  return false;
}

// overlay: the element shown and hidden. Options:
//   panel    where Tab is kept (default: the overlay)
//   focus    the element (or a function giving it) focused on open; open(target) overrides
//   onEscape what Escape and a click on the scrim do (default: close)
//   scrim    the element whose own clicks close (default: the overlay; null for none)
//   capture  listen before everything else and keep Escape from reaching other listeners,
//            for a dialog that floats above other modals
export function createModal(overlay, options = {}) {
  const { panel = overlay, focus = null, onEscape = null, capture = false } = options;
  const scrim = 'scrim' in options ? options.scrim : overlay;
  let previous = null;
  let listening = false;

  const dismiss = () => (onEscape ? onEscape() : modal.close());

  function onKey(event) {
    if (overlay.hidden || topModal() !== modal) return;
    if (event.key === 'Escape') {
      event.preventDefault();
      if (capture) event.stopPropagation();
      dismiss();
    } else if (isTabKey(event)) {
      trapTab(panel, event);
    }
  }

  const modal = {
    overlay,
    isOpen: () => !overlay.hidden,
    open(target) {
      if (overlay.hidden) {
        previous = document.activeElement;
        overlay.hidden = false;
      }
      if (stack.includes(modal)) stack.splice(stack.indexOf(modal), 1);
      stack.push(modal);
      if (!listening) {
        document.addEventListener('keydown', onKey, capture);
        listening = true;
      }
      const wanted = target !== undefined ? target : (typeof focus === 'function' ? focus() : focus);
      if (wanted && typeof wanted.focus === 'function') wanted.focus();
    },
    // returnFocus: false when the dialog is closed by something that moves the focus itself.
    close({ returnFocus = true } = {}) {
      const wasOpen = !overlay.hidden;
      overlay.hidden = true;
      if (stack.includes(modal)) stack.splice(stack.indexOf(modal), 1);
      if (listening) {
        document.removeEventListener('keydown', onKey, capture);
        listening = false;
      }
      if (wasOpen && returnFocus) restoreFocus(previous);
      previous = null;
      return wasOpen;
    },
  };

  overlays.add(overlay);
  if (scrim) {
    scrim.addEventListener('click', (event) => {
      if (event.target === scrim && !overlay.hidden) dismiss();
    });
  }
  return modal;
}
