// Reordering the rows of the field list and the clean-up list by their handles: dragged by the
// pointer, or moved by Up and Down on a focused handle. The row and its item of the form move
// together, so the list on screen is always the form's order.
import { srAnnounce } from '../../kit/announce.js';
import { moveItem } from './logic.js';
import { markDirty } from './messages.js';
import { state, publish } from './state.js';

// Puts `item` at index `to` of `items` and its row at the same place in `list`.
function place(items, list, item, to) {
  moveItem(items, items.indexOf(item), to);
  list.insertBefore(state.rows.get(item), state.rows.get(items[to + 1]) || null);
}

function reordered() {
  markDirty();
  publish('changed');
}

// items(): the form's list the rows stand for; it is read afresh, as a paint replaces it.
export function wireDropZone(list, items) {
  list.addEventListener('dragover', (event) => {
    const drag = state.dragging;
    if (!drag || drag.list !== list) return;
    event.preventDefault();
    const all = items();
    const rest = all.filter((item) => item !== drag.item);
    const before = rest.find((item) => {
      const box = state.rows.get(item).getBoundingClientRect();
      return box.top + box.height / 2 > event.clientY;
    });
    const to = before ? rest.indexOf(before) : rest.length;
    if (all.indexOf(drag.item) !== to) place(all, list, drag.item, to);
  });
  list.addEventListener('drop', (event) => { if (state.dragging) event.preventDefault(); });
}

// movedText(item, position, count): what is announced after a move by keys.
export function wireHandle(item, row, { list, items, movedText }) {
  const grip = row.querySelector('.rs-handle');
  grip.addEventListener('dragstart', (event) => {
    state.dragging = { item, list };
    row.classList.add('is-dragging');
    if (event.dataTransfer) {
      event.dataTransfer.effectAllowed = 'move';
      event.dataTransfer.setData('text/plain', '');
      event.dataTransfer.setDragImage(row, 12, 12);
    }
  });
  grip.addEventListener('dragend', () => {
    row.classList.remove('is-dragging');
    if (state.dragging && state.dragging.item === item) {
      state.dragging = null;
      reordered();
    }
  });
  grip.addEventListener('keydown', (event) => {
    if (event.key !== 'ArrowUp' && event.key !== 'ArrowDown') return;
    event.preventDefault();
    const all = items();
    const at = all.indexOf(item);
    const to = event.key === 'ArrowUp' ? at - 1 : at + 1;
    if (to < 0 || to >= all.length) return;
    place(all, list, item, to);
    grip.focus();
    reordered();
    srAnnounce(movedText(item, to + 1, all.length));
  });
}
