// The keyboard shortcut layer and the shortcuts sheet.
import { $ } from './dom.js';
import { trapTab, restoreFocus } from './focus.js';
import { VIEW_KEYS } from './views.js';

let previousFocus = null;

export function anyModalOpen() {
  return [...document.querySelectorAll('.onboard-overlay, .edit-overlay')].some((o) => !o.hidden);
}

function isTyping(target) {
  if (!(target instanceof Element)) return false;
  if (target.isContentEditable) return true;
  const tag = target.tagName;
  if (tag === 'TEXTAREA' || tag === 'SELECT') return true;
  if (tag !== 'INPUT') return false;
  const type = (target.getAttribute('type') || 'text').toLowerCase();
  return !['checkbox', 'radio', 'button', 'submit', 'reset', 'range', 'color', 'file'].includes(type);
}

// A button is actionable when it exists, is rendered and is enabled.
export function isActionable(button) {
  if (!button || button.disabled) return false;
  if (button.closest('[hidden]')) return false;
  return button.getClientRects().length > 0;
}

function onSheetKey(event) {
  if ($('shortcuts-overlay').hidden) return;
  if (event.key === 'Escape') {
    event.preventDefault();
    closeShortcuts();
  } else if (event.key === 'Tab') {
    trapTab($('shortcuts-overlay'), event);
  }
}

export function openShortcuts() {
  previousFocus = document.activeElement;
  $('shortcuts-overlay').hidden = false;
  document.addEventListener('keydown', onSheetKey);
  $('shortcuts-close').focus();
}

export function closeShortcuts() {
  if ($('shortcuts-overlay').hidden) return;
  $('shortcuts-overlay').hidden = true;
  document.removeEventListener('keydown', onSheetKey);
  restoreFocus(previousFocus);
}

export function initShortcuts({ showView, chooseActiveFolder }) {
  $('shortcuts-close').addEventListener('click', () => closeShortcuts());
  $('shortcuts-overlay').addEventListener('click', (event) => {
    if (event.target === $('shortcuts-overlay')) closeShortcuts();
  });
  document.addEventListener('keydown', (event) => {
    const ctrl = event.ctrlKey || event.metaKey;
    const isSheetKey = (event.key === '?' && !ctrl) || (ctrl && event.key === '/');
    if (isSheetKey && !isTyping(event.target)) {
      if (!$('shortcuts-overlay').hidden) {
        event.preventDefault();
        closeShortcuts();
      } else if (!anyModalOpen()) {
        event.preventDefault();
        openShortcuts();
      }
      return;
    }
    if (!ctrl || event.altKey) return;
    if (isTyping(event.target) || anyModalOpen()) return;
    const key = event.key.length === 1 ? event.key.toLowerCase() : event.key;
    if (key >= '1' && key <= '6' && key.length === 1) {
      event.preventDefault();
      showView(VIEW_KEYS[Number(key) - 1]);
    } else if (key === 'o') {
      event.preventDefault();
      chooseActiveFolder();
    } else if (key === 'z') {
      const undo = $('undo');
      const appliedUndo = $('applied-undo');
      const target = isActionable(undo) ? undo : (isActionable(appliedUndo) ? appliedUndo : null);
      if (target) {
        event.preventDefault();
        target.click();
      }
    } else if (key === 'e') {
      const exportButton = $('export-csv');
      if (isActionable(exportButton)) {
        event.preventDefault();
        exportButton.click();
      }
    }
  });
}
