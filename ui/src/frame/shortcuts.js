// The keyboard shortcut layer and the shortcuts sheet. The shown view answers its own
// shortcuts (Ctrl+Z, Ctrl+E) through its `shortcut` hook, so the layer knows no view's buttons.
import { $, el } from '../kit/dom.js';
import { createModal, anyModalOpen } from '../kit/modal.js';
import { railViews, viewHook, currentView } from '../core/registry.js';
import { focusViewHeading } from './shell.js';
import { focusLost } from '../kit/focus.js';

let sheet = null;

function isTyping(target) {
  if (!(target instanceof Element)) return false;
  if (target.isContentEditable) return true;
  const tag = target.tagName;
  if (tag === 'TEXTAREA' || tag === 'SELECT') return true;
  if (tag !== 'INPUT') return false;
  const type = (target.getAttribute('type') || 'text').toLowerCase();
  return !['checkbox', 'radio', 'button', 'submit', 'reset', 'range', 'color', 'file'].includes(type);
}

export function openShortcuts() { sheet.open(); }

function closeShortcuts() { sheet.close(); }

export function initShortcuts({ showView, chooseActiveFolder }) {
  const overlay = $('shortcuts-overlay');
  sheet = createModal(overlay, { focus: () => $('shortcuts-close') });
  // The sheet's "Navigate" list opens with one line per rail view, Ctrl+1 … in rail order.
  $('sc-views')?.prepend(...railViews().slice(0, 9).flatMap((view, i) => [
    el('dt', {}, view.label), el('dd', {}, el('kbd', {}, 'Ctrl'), ' ', el('kbd', {}, String(i + 1)))]));
  $('shortcuts-close').addEventListener('click', () => closeShortcuts());
  document.addEventListener('keydown', (event) => {
    const ctrl = event.ctrlKey || event.metaKey;
    const isSheetKey = (event.key === '?' && !ctrl) || (ctrl && event.key === '/');
    if (isSheetKey && !isTyping(event.target)) {
      if (sheet.isOpen()) {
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
    const railed = railViews();
    if (key.length === 1 && key >= '1' && key <= String(Math.min(9, railed.length))) {
      event.preventDefault();
      // The focus was in the view just hidden: it goes to the new view's heading, once the
      // view has built itself if this is its first showing.
      const name = railed[Number(key) - 1].key;
      const shown = showView(name);
      if (!focusViewHeading()) Promise.resolve(shown).then(() => { if (currentView() === name && focusLost()) focusViewHeading(); });
    } else if (key === 'o') {
      event.preventDefault();
      chooseActiveFolder();
    } else if (key === 'z' || key === 'e') {
      const answer = viewHook(currentView(), 'shortcut');
      if (answer && answer(key)) event.preventDefault();
    }
  });
}
