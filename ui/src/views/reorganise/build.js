// The Reorganize view's markup, built once: the empty card, the header with the layout and
// rescan buttons, the caution, the Apply strip (the batch flow's confirm and result bars go
// under it once the view has made them), the working line, the tree head and the two trees.
// build hands back the nodes the other parts paint; `on` holds the handlers.
import { $, el, icon } from '../../kit/dom.js';
import { emptyFace } from '../../kit/empty_face.js';
import { HELD_BACK } from '../../kit/refusal_words.js';

export const RO_EMPTY_TITLE = 'Reorganize into a standard folder layout';
const CAUTION = 'Relocating a drawing can break reference links in files that point to it by path. Dravolint moves files on disk and never edits other CAD files’ contents, so it can’t auto-update those links. Preview every move, and use Undo if a move breaks a link.';

export function emptySub() {
  return el('span', {}, 'Choose a layout with ', el('b', {}, 'Edit layout…'),
    ', then preview the moves. You’ll approve every move before anything is touched, and every reorg is reversible — recorded in ',
    el('b', {}, 'History'), ', just like renames.');
}

// on: { emptyAction, editLayout, rescan, apply, selectAll(on), collapse }
export function build(on) {
  const body = $('reorg-body');
  if (!body) return null;
  const ui = {
    emptyGo: el('button', { type: 'button', className: 'btn primary', id: 'ro-empty-go', on: { click: on.emptyAction } }, 'Preview moves'),
    // The empty card's text sends the user to "Edit layout…", so the card offers it too.
    emptyLayout: el('button', { type: 'button', className: 'btn ghost', id: 'ro-empty-layout', on: { click: on.editLayout } }, 'Edit layout…'),
    sub: el('p', { className: 'ro-sub', id: 'ro-sub' }),
    editLayout: el('button', { type: 'button', className: 'btn ghost small', id: 'ro-edit-layout', on: { click: on.editLayout } }, 'Edit layout…'),
    apply: el('button', { type: 'button', className: 'btn primary small', id: 'ro-apply', on: { click: on.apply } }, 'Apply'),
    workingText: el('span', { id: 'ro-working-text' }),
    selectAll: el('input', { type: 'checkbox', id: 'ro-select-all', on: { change: (e) => on.selectAll(e.target.checked) } }),
    count: el('span', { className: 'ro-count', id: 'ro-count' }),
    collapse: el('button', { type: 'button', className: 'btn ghost small', id: 'ro-collapse', on: { click: on.collapse } }, 'Collapse all'),
    trees: el('div', { className: 'ro-trees', id: 'ro-trees' }),
  };
  const empty = emptyFace({
    id: 'ro-empty', icon: 'folders', title: RO_EMPTY_TITLE, sub: emptySub(), actions: [ui.emptyGo, ui.emptyLayout], help: 'reorgHelp',
  });
  Object.assign(ui, { emptyFace: empty, empty: empty.card });
  ui.actions = el('div', { className: 'ro-actions', id: 'ro-actions', hidden: true },
    ui.apply, el('span', { className: 'ro-note' }, 'Preview below. Nothing moves until you confirm.'));
  ui.working = el('div', { className: 'ro-working', id: 'ro-working', role: 'status', hidden: true },
    el('span', { className: 'spinner', aria: { hidden: 'true' } }), ui.workingText);
  ui.selectAllWrap = el('label', { className: 'ro-select-all', id: 'ro-select-all-wrap' }, ui.selectAll, ' Select all');
  ui.head = el('div', { className: 'ro-head', id: 'ro-head', hidden: true },
    ui.selectAllWrap, ui.count, ui.collapse,
    el('span', { className: 'ro-legend' },
      el('span', { className: 'ro-key is-arriving' }, 'moving'),
      el('span', { className: 'ro-key is-stay' }, 'in place'),
      el('span', { className: 'ro-key is-blocked' }, HELD_BACK)));
  ui.blockedNote = el('p', { className: 'ro-blocked-note', id: 'ro-blocked-note', hidden: true });
  ui.results = el('div', { className: 'ro-results', id: 'ro-results', hidden: true },
    el('div', { className: 'ro-header' },
      ui.sub,
      el('div', { className: 'ro-header-actions' }, ui.editLayout,
        el('button', { type: 'button', className: 'btn ghost small', id: 'ro-rescan', on: { click: on.rescan } }, 'Rescan'))),
    el('p', { className: 'ro-caution', id: 'ro-caution' }, el('b', {}, 'Moving files can break XREFs too.'), ` ${CAUTION}`),
    ui.actions, ui.working, ui.head, ui.blockedNote, ui.trees);
  body.replaceChildren(ui.empty, ui.results);
  return ui;
}
